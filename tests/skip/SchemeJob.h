// Real jobs of the skip schemes on the simulated programmer (the engine's
// job fixture: the module loaded with the simulated host and four
// H27U1G8F2BTR devices), with the scheme chosen by its ID.
#ifndef TESTS_SKIP_SCHEME_JOB_H
#define TESTS_SKIP_SCHEME_JOB_H

#include "tests/engine/EngineJob.h"

namespace skip_test {

class SchemeJob : public engine_test::EngineJob {
protected:
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;

    // Initialize with the scheme, then the power-up with its bad-block scan.
    void power_up(u32 scheme) {
        start(scheme);
        if (m_alg)
            m_alg->PowerUp();
    }
    BadBlockMgr* scheme() { return m_engine->SchemeGet(); }

    int program() {
        host().current_op_set(3);
        return paging().Program(m_window);
    }
    int verify() {
        host().current_op_set(13);
        return paging().Verify(m_window);
    }
    int read() {
        host().current_op_set(6);
        return paging().Read(m_window);
    }
};

}  // namespace skip_test

#endif
