// "ZUM No Map style" and "ZUM No Map Config style": the boot area of blocks
// 0..511 with its reserve 480..511 on this device; bad user blocks replaced
// from the top of the area downward, no table written; the geometries both
// refuse.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/table/RbaJob.h"
#include "tests/schemes/table/ZumScheme.h"

namespace {

using namespace rba_test;
using zum_test::kZum;
using zum_test::kZumConfig;
using zum_test::ZumScheme;

class ZumJob : public RbaJob, public ::testing::WithParamInterface<u32> {};

TEST_P(ZumJob, BadUserBlocksTakeTheAreasTopGoodBlocks)
{
    // Socket 1: the worked example 10 -> 511; socket 2: 10, 20 and the bad
    // reserve block 511 give 10 -> 510, 20 -> 509; socket 3: a bad block
    // beyond the area is neither replaced nor counted.
    const BadLists bad = {{{}, {10}, {10, 20, 511}, {5, 600}}};
    const std::vector<std::pair<u32, u32>> repl[4] = {
        {}, {{10, 511}}, {{10, 510}, {20, 509}}, {{5, 511}}};
    factory_bad(bad);
    window_make(0, 22);
    power_up(GetParam());
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 480u);
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 479));
    for (u32 b : {480u, 511u, 512u, 1023u})
        EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 22; ++lb) {
            u32 pb = lb;
            for (const auto& r : repl[i])
                if (r.first == lb)
                    pb = r.second;
            ExpectBlock(i, lb, pb);
        }
        // No table anywhere: the unused reserve and the rest stay erased.
        for (u32 pb : {480u, 500u, 508u, 512u, 1023u})
            ExpectErased(i, pb);
    }
    EXPECT_TRUE(host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(Schemes, ZumJob, ::testing::Values(kZum, kZumConfig));

TEST_F(ZumScheme, GeometryNotInTheTableIsRefusedAtConstruction)
{
    for (u32 id : {kZum, kZumConfig}) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.pages_per_blk = 128;
        host.feature_set("Bad block handling type", id);
        bbm_test::ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 40,
                                  "Device with these parameters is not found in table");
    }
}

}  // namespace
