// Jobs of the engine on the simulated programmer: the module loaded and
// handed the simulated host, four H27U1G8F2BTR devices in the sockets, and a
// recording scheme that tests can steer.
#ifndef TESTS_ENGINE_ENGINE_JOB_H
#define TESTS_ENGINE_ENGINE_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "FlashAlg"
#include "bbm/BBMgr_Skip.h"
#include "engine/StdNand.h"
#include "platform/Mpc850.h"
#include "platform/Runtime.h"
#include "sim/Bench.h"
#include "sim/Module.h"

namespace engine_test {

// ID of the recording scheme; outside the scheme list.
constexpr u32 kRecorderId = 0x7F0;

// What the recording scheme does and saw. One scheme lives per module load.
struct RecorderState {
    std::vector<std::string> calls;  // notifications in order
    // GetBlocksToMarkBad: the answer, the lists per DUT, the pages to write
    // and the byte put at spare byte 0 of the page written.
    int mark_answer = 2;
    std::array<std::vector<u32>, MAX_SOCKET_NUM> mark_lists;
    int mark_pages = 2;
    u8 mark_byte = 0x00;
    // Special mark array (empty = none).
    std::vector<u16> special;
    // Table style: the one table page, what each socket returned for it
    // (first words), and the per-block masks the scheme then answers.
    int style = 0;
    u32 table_blk = 0, table_page = 0;
    std::array<std::vector<u16>, MAX_SOCKET_NUM> table_seen;
    std::vector<u8> table_info;  // empty = BB_GetBadBlockInfo answers false
    void clear() { *this = RecorderState(); }
};
RecorderState& recorder();

class EngineJob : public sim::Bench {
protected:
    void SetUp() override {
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2);
        rt::debug_clear();
        recorder().clear();
    }
    void TearDown() override {
        if (m_module.loaded()) {
            m_module.destroy();
            m_module.unload();
        }
    }

    // Loads the module with the host and runs Initialize with the scheme.
    void start(u32 scheme) {
        host().feature_set("Bad block handling type", scheme);
        m_alg = m_module.start(&host());
        ASSERT_NE(m_alg, nullptr);
        m_engine = static_cast<StdNand*>(m_module.flash_algorithm());
        m_alg->Initialize();
    }

    // Factory bad blocks per DUT.
    void factory_bad(const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : bad[i])
                dev(i).mark_bad(b);
    }

    bool logged(const std::string& line) {
        for (const auto& l : host().event_log())
            if (l == line)
                return true;
        return false;
    }

    // Host calls recorded with the given prefix, in order.
    std::vector<std::string> calls_of(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& c : host().calls())
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }

    sim::Module m_module;
    ZelAlgorithm* m_alg = nullptr;
    StdNand* m_engine = nullptr;
};

}  // namespace engine_test

#endif
