// Real jobs of the skip schemes on the simulated programmer (the scheme
// kit's job fixture on the H27U1G8F2BTR: the module loaded with the
// simulated host and four devices), with the scheme chosen by its ID and
// the invariants of every scheme checked on each job.
#ifndef TESTS_KIT_SCHEME_JOB_H
#define TESTS_KIT_SCHEME_JOB_H

#include "tests/kit/GeometryJob.h"

namespace skip_test {

class SchemeJob : public kit_test::GeometryJob {
protected:
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;
};

}  // namespace skip_test

#endif
