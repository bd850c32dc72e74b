// Jobs of the engine under a skip scheme whose answers to the engine's
// questions a test sets: writes into bad blocks, the blank check, erase,
// the bit-error budget and the data it hands the engine. Four H27U1G8F2BTR
// devices with different bad blocks.
#ifndef TESTS_SCHEMEHOOKS_KNOB_SCHEME_H
#define TESTS_SCHEMEHOOKS_KNOB_SCHEME_H

#include <string>
#include <vector>

#include "tests/engine/EngineJob.h"

namespace hooks_test {

// ID of the scheme; outside the scheme list.
constexpr u32 kKnobId = 0x7F8;

struct Knobs {
    bool fill_zeros = false;         // FillBadBlocksWithZeros
    bool erase_before_fill = false;  // EraseBadBlockBeforeFillWithZeros
    bool mark_pattern = false;       // NeedBadBlockMarkPattern
    bool scheme_erase = false;       // NeedBBMStyleErase
    bool disturb = false;            // BBMDisturbBlankCheck
    // PageDataGet: logical block with no page for anybody, and logical
    // block where DUT `null_dut` alone gets none (per-socket buffers);
    // -1 = none.
    int gang_null_blk = -1;
    int dut_null_blk = -1;
    int null_dut = -1;
    // Logical block whose pages come from the scheme's own copy of the
    // image page instead of the window; -1 = none.
    int copy_blk = -1;
    // Logical block with its own allowances; -1 answers for every block.
    int budget_blk = -1;
    int per_sector = -1;               // ErrorBitsAllowedPerSector
    int per_block = -1;                // TotallyErrorBitsAllowedInBlock
    std::vector<std::string> reports;  // ReportBadBlock calls, "mask:block"
};
Knobs& knobs();

constexpr u32 kBlocks = 4;
constexpr u32 kPageBytes = 2112;
// Under skip placement, with these factory bad blocks, logical blocks 0-3
// land on:
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{1}, {2}, {}, {1, 3}}};
const u32 kLanded[MAX_SOCKET_NUM][kBlocks] = {
    {0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 3}, {0, 2, 4, 5}};

class KnobJob : public engine_test::EngineJob {
protected:
    void SetUp() override
    {
        EngineJob::SetUp();
        knobs() = Knobs();
    }
    // A fresh programmer of the FPGA kind, factory bad blocks, the module
    // loaded with the scheme (the knob scheme unless said) and powered up.
    void power_up(sim::FpgaKind kind = sim::FpgaKind::standard(), u32 scheme = kKnobId,
                  const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad = kBad)
    {
        if (m_module.loaded()) {
            m_module.destroy();
            m_module.unload();
        }
        rebuild(kind);
        factory_bad(bad);
        image_make(kBlocks);
        for (const auto& f : m_features)
            host().feature_set(f.first, f.second);
        start(scheme);
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }
    std::vector<std::pair<std::string, u32>> m_features;
};

}  // namespace hooks_test

#endif
