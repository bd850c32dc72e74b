// "Boot Rom": the relocation table whose reserve comes from the "RBA area"
// settings, counted down from the top or upward from its first block, with
// the boot ROM's check bytes on every table page.
#include <gtest/gtest.h>

#include <string>

#include "sim/SimHost.h"
#include "tests/schemes/soc/MonahansRelocJob.h"

namespace {

using namespace reloc_test;

// "Boot Rom": R from "RBA area: Number of blocks", the check bytes always.
TEST_F(RelocationJob, BootRomWithoutStartCountsDownFromTheTop)
{
    host().feature_set("RBA area: Number of blocks", 16);
    const BadLists bad = {{{}, {2}, {2, 1023}, {}}};
    factory_bad(bad);
    power_up(kBootRom);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    for (u32 b = 1000; b < 1024; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 1008) << b;
    window_make(0, 3);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const Entries tables[4] = {{}, {{2, 1023}}, {{2, 1022}, {1023, kNone}}, {}};
    for (int i = 0; i < 4; ++i) {
        Bytes want = TablePage(window_page(0, 63), 16, tables[i], false);
        BootRom(want, false, false);
        EXPECT_EQ(dev_page(i, 0, 63), want) << "DUT " << i;
        ExpectBlock(i, 2, i == 1 ? 1023 : i == 2 ? 1022 : 2);
    }
}

// Start 1000 with R = 24 on 1024 blocks: the reserve stays 1000..1023;
// counted upward, block 5 goes to 1001 past the bad 1000, whose entry is
// 0xFFFF. On x16 the check bytes cover the page as the bus carries it.
class BootRomStartJob : public RelocationJob, public ::testing::WithParamInterface<const char*> {};

TEST_P(BootRomStartJob, CountsUpFromTheReserve)
{
    geometry_use(kit_test::Geometry(GetParam()));
    const bool x16 = geo().bus_width == 16;
    host().feature_set("RBA area: Number of blocks", 24);
    host().feature_set("RBA area: Start block", 1000);
    host().feature_set("Reserved block direction", 0);
    const BadLists bad = {{{5, 1000}, {}, {1000}, {3, 5}}};
    factory_bad(bad);
    power_up(kBootRom);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    for (u32 b = 990; b < 1024; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 1000) << b;
    window_make(0, 6);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const Entries tables[4] = {
        {{5, 1001}, {1000, kNone}}, {}, {{1000, kNone}}, {{3, 1000}, {5, 1001}}};
    for (int i = 0; i < 4; ++i) {
        Bytes want = TablePage(window_page(0, 63), 24, tables[i], x16);
        BootRom(want, x16, false);
        EXPECT_EQ(dev_page(i, 0, 63), want) << "DUT " << i;
    }
    ExpectBlock(0, 5, 1001);
    ExpectBlock(3, 3, 1000);
    ExpectBlock(3, 5, 1001);
    ExpectBlock(3, 4, 4);
}

INSTANTIATE_TEST_SUITE_P(Buses, BootRomStartJob, ::testing::Values("H27U1G8F2BTR", "x16"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             return std::string(i.param[0] == 'x' ? "x16" : "x8");
                         });

}  // namespace
