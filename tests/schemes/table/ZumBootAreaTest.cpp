// "ZUM No Map style" and "ZUM No Map Config style": the boot area of blocks
// 0..511 with its reserve 480..511 on this device; bad user blocks replaced
// from the top of the area downward, no table written.
#include <gtest/gtest.h>

#include <string>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;

const u32 kZum = 0x7F;
const u32 kZumConfig = 0xA9;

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

TEST_F(RbaJob, ConfigLimitsTheBadBlocksInsideTheArea)
{
    host().feature_set("# of Allowable Bad Blocks in Boot Area", 2);
    factory_bad({{{3, 4, 700}, {3, 4, 5}, {}, {}}});
    window_make(0, 8);
    power_up(kZumConfig);
    EXPECT_TRUE(logged("Too many bad blocks in Boot Storage Area of SKT3 (3 bad blks)"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_EQ(program(), 0);
    for (u32 pb = 0; pb < 8; ++pb)
        ExpectUntouched(1, pb);
    ExpectBlock(0, 3, 511);
    ExpectBlock(0, 4, 510);
}

class ZumScheme : public bbm_test::SchemeTest {};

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

// With more bad blocks allowed than the reserve holds: the plain style
// reports a socket listing more than the reserve, and a reserve that runs
// dry stops the job.
TEST_F(ZumScheme, ReserveLimits)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.blk_bad_max = 40;
    BadLists bad;
    for (u32 b = 100; b < 133; ++b)
        bad[1].push_back(b);
    BadBlockMgr* s = build(kZum, p);
    bbm_test::ExpectHostError([&] { power_up(s, bad); }, 40, "Too many bad blocks in Device");
    bool logged = false;
    for (const auto& l : host.event_log())
        logged = logged || l == "Too many bad blocks in SKT3 (33 bad blks)";
    EXPECT_TRUE(logged);
    release();

    // 31 bad user blocks and one bad reserve block: exactly enough.
    bad[1].assign({});
    for (u32 b = 100; b < 131; ++b)
        bad[1].push_back(b);
    bad[1].push_back(500);
    s = build(kZum, p);
    EXPECT_FALSE(power_up(s, bad));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[1], 511u);
    s->BlockNumTranslate(130, phys);
    EXPECT_EQ(phys[1], 480u);
    EXPECT_EQ(phys[0], 130u);
}

}  // namespace
