// "Braxlow Q520 0.4": the first partition written in place and the block-7
// rule through the scheme interface, and whole jobs on four devices with
// different bad blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/V21MapFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

TEST_F(V21MapTest, BraxlowWritesItsFirstPartitionInPlaceAndFailsASocketWithBlock7Bad)
{
    V21Set(host, 0, {{0, 7, 8}, {8, 15, 4}, {kUnused, kUnused, 0}, {16, 23, 4}});
    BadBlockMgr* s = build(kBraxlow);
    host.event_log_clear();
    // Socket index 1: bad blocks 2 and 7 (both in place); index 2: 9.
    ASSERT_FALSE(power_up(s, {{{}, {2, 7}, {9}, {}}}));
    for (u32 k = 0; k < 8; ++k)
        EXPECT_EQ(Phys(s, k, 1), k == 2 || k == 7 ? NO : k) << k;
    // End_0 is mapped like the other blocks of its data range.
    EXPECT_EQ(Phys(s, 7, 0), 7u);
    EXPECT_EQ(Phys(s, 9, 2), 10u);
    EXPECT_EQ(Phys(s, 16, 2), 16u);
    // Once per later used partition.
    EXPECT_EQ(host.event_log(),
              (std::vector<std::string>{"Block#7 is bad on DUT3 \n", "Block#7 is bad on DUT3 \n"}));
    ExpectFailReports(host.miscompares(), {0x2, 0x2});
}

// Braxlow: partition 0 [0,3] in place, [4,9] and [10,13] skip. Socket index
// 1 leaves block 2 unprogrammed, index 2 has block 7 bad and fails, index 3
// skips 5 and 11.
class BraxlowJob : public MapJob {};

TEST_F(BraxlowJob, FirstPartitionInPlaceOnEachDevice)
{
    V21Set(host(), 0, {{0, 3, 4}, {4, 9, 3}, {10, 13, 2}});
    factory_bad({{{}, {2}, {7}, {5, 11}}});
    window_make(0, 12);
    power_up(kBraxlow);
    ASSERT_EQ(host().failed_dut_mask(), 0x4);
    EXPECT_TRUE(logged("Block#7 is bad on DUT2 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const std::map<u32, u32> plain = {{0, 0}, {1, 1}, {2, 2},   {3, 3},  {4, 4},
                                      {5, 5}, {6, 6}, {10, 10}, {11, 11}};
    Landing landing = {{plain, plain, {}, plain}};
    landing[1].erase(2);
    landing[3][5] = 6;
    landing[3][6] = 7;
    landing[3][11] = 12;
    ExpectDevices(landing, 0x4, 16);
}

// An in-place first partition [0,3] with 6 data blocks: logical blocks 4 and
// 5 lie beyond its End on every device, so no socket passes without them.
TEST_F(BraxlowJob, FirstPartitionLongerThanItsSpanFailsEverySocket)
{
    V21Set(host(), 0, {{0, 3, 6}, {6, 9, 2}});
    factory_bad({{{}, {2}, {}, {8}}});
    // With no socket left the power-up stops.
    ExpectHostError([&] { power_up(kBraxlow); }, 553,
                    "unexpected number or position of bad blocks see eventlog");
    EXPECT_EQ(host().failed_dut_mask(), 0xF);
    for (int dut = 1; dut <= 4; ++dut)
        EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT" + std::to_string(dut) + " \n"))
            << dut;
    ExpectFailReports(host().miscompares(), {0x1, 0x2, 0x4, 0x8});
}

}  // namespace
