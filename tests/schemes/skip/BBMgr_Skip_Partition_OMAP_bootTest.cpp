// "Skip with Partition style" (0x78): the OMAP boot partition's blocks hold
// copies of the image's first block, the last one kept in reserve, on the
// scheme and on the devices.
#include <gtest/gtest.h>

#include <string>

#include "sim/SimHost.h"
#include "tests/schemes/skip/PartitionDevice.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace {

using partition_test::BadLists;
using partition_test::Devices;
using partition_test::Logged;
using partition_test::PartitionDevice;

TEST_F(PartitionDevice, OmapBootPartitionHoldsCopiesOfTheFirstBlock)
{
    partition_test::SmpSet(host(), {{0, 3, 64}, {4, 9, 3 * 64}});
    window(10);
    host().BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, 1, 0);  // selected again
    host().BlockSelectCommit();
    BadBlockMgr* s = build(0x78);
    EXPECT_FALSE(s->HasSpecialBBmark());
    for (u32 b = 0; b < 12; ++b) {
        const bool sel = b <= 2 || (b >= 4 && b <= 6);
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), sel) << b;
    }

    const BadLists bad = {{{}, {1}, {1, 2}, {5}}};
    const Devices dev = program(bad);
    EXPECT_EQ(host().failed_dut_mask(), 0x4);
    EXPECT_TRUE(Logged(host(), "Not enough blocks in partition 0 on DUT2 \n"));
    const u32 boot[][3] = {{0, 1, 2}, {0, 2, 3}, {0, 0, 0}, {0, 1, 2}};
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        for (u32 b : boot[i])
            EXPECT_EQ(dev[i].at(b), 0u) << "block " << b;
        expect_in_partition(dev, bad, i, 4, 3, 4, 9);
        EXPECT_EQ(dev[i].size(), 6u);
    }
}

TEST_F(PartitionDevice, OmapBootCopiesOnTheDevices)
{
    // The OMAP boot partition [0,3] holds copies of image block 0 on three
    // good blocks; then [4,9] with 4 blocks and [10,13] with 2.
    host().feature_set("SMP Partition Number", 3);
    const u32 parts[3][3] = {{0, 3, 1}, {4, 9, 4}, {10, 13, 2}};
    for (u32 j = 0; j < 3; ++j) {
        const std::string base = "SMP Partition " + std::to_string(j + 1) + " ";
        host().feature_set(base + "Start", parts[j][0] * kPages);
        host().feature_set(base + "End", parts[j][1] * kPages);
        host().feature_set(base + "Length", parts[j][2] * kPages);
    }
    job_start(0x78, {{{1}, {}, {5, 6}, {11}}}, 14);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        SCOPED_TRACE(dut);
        expect_partition(dut, 0, 3, 0, 3, 0);
        expect_partition(dut, 4, 4, 4, 9);
        expect_partition(dut, 10, 2, 10, 13);
        expect_rest_erased(dut, 20);
    }
}

}  // namespace
