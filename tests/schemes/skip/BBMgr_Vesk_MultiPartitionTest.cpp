// "Vesk MultiPartition": partitions that skip from their own starts, and a
// power-up with no socket left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/schemes/skip/PartitionDevice.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace {

using partition_test::BadLists;
using partition_test::Devices;
using partition_test::ExpectFailed;
using partition_test::Logged;
using partition_test::PartitionDevice;
using partition_test::PartitionSchemeTest;

TEST_F(PartitionDevice, VeskPartitionsSkipFromTheirOwnStarts)
{
    // Boot code [0,5] with blocks 4 and 5 in reserve, tokens [6,15] with
    // 13 to 15 in reserve, the OS image from 16.
    host().feature_set("VMP: BootCode Parition MaxBB", 2);
    host().feature_set("VMP: Tokens Parition MaxBB", 3);
    host().feature_set("VMP: Tokens Parition Physical Block starts", 6);
    host().feature_set("VMP: OS Image Parition Physical Block starts", 16);
    window(24);
    BadBlockMgr* s = build(0x5D);
    for (u32 b = 0; b < 24; ++b) {
        const bool reserve = b == 4 || b == 5 || (b >= 13 && b <= 15);
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), !reserve) << b;
    }

    const BadLists bad = {{{17, 1023}, {1, 7}, {3, 4, 5}, {10, 11, 12, 13}}};
    const Devices dev = program(bad);
    EXPECT_TRUE(Logged(host(), "There are too many bad blocks#3 in bootcode partition on DUT2 \n"));
    EXPECT_TRUE(Logged(host(), "There are too many bad blocks#4 in tokens partition on DUT3 \n"));
    ExpectFailed(host(), {0x4, 0x8});
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        expect_in_partition(dev, bad, i, 0, 4, 0, 5);
        expect_in_partition(dev, bad, i, 6, 7, 6, 15);
        expect_in_partition(dev, bad, i, 16, 8, 16, 1023);
        EXPECT_EQ(dev[i].size(), 19u);
    }
    EXPECT_TRUE(dev[2].empty());
    EXPECT_TRUE(dev[3].empty());

    // A reserve block only gets a harmless target: the highest block that
    // is good on every socket.
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(14, phys);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(phys[i], 1022u);
}

TEST_F(PartitionSchemeTest, VeskNoSocketLeftStopsThePowerUp)
{
    host.feature_set("VMP: BootCode Parition MaxBB", 1);
    host.feature_set("VMP: Tokens Parition MaxBB", 1);
    host.feature_set("VMP: Tokens Parition Physical Block starts", 4);
    host.feature_set("VMP: OS Image Parition Physical Block starts", 8);
    host.sockets_set(0x1);
    BadBlockMgr* s = build(0x5D);
    EXPECT_TRUE(power_up(s, {{{1, 2}, {}, {}, {}}}));
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_FALSE(host.miscompares()[0].left);
}

TEST_F(PartitionDevice, VeskPartitionsOnTheDevices)
{
    // Boot code [0,5] (reserve 4-5), tokens [6,11] (reserve 10-11), OS
    // from 12; DUT 3 has too many bad blocks in its tokens partition.
    host().feature_set("VMP: BootCode Parition MaxBB", 2);
    host().feature_set("VMP: Tokens Parition MaxBB", 2);
    host().feature_set("VMP: Tokens Parition Physical Block starts", 6);
    host().feature_set("VMP: OS Image Parition Physical Block starts", 12);
    job_start(0x5D, {{{}, {1, 7}, {3, 13}, {6, 8, 9}}}, 16);
    EXPECT_TRUE(logged("There are too many bad blocks#3 in tokens partition on DUT3 \n"));
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    for (int dut = 0; dut < 3; ++dut) {
        SCOPED_TRACE(dut);
        expect_partition(dut, 0, 4, 0, 5);
        expect_partition(dut, 6, 4, 6, 11);
        expect_partition(dut, 12, 4, 12, 1023);
        expect_rest_erased(dut, 30);
    }
    expect_rest_erased(3, 30);
}

}  // namespace
