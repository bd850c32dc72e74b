// The Corvane skip type: the fixed boot and file-system partitions, the
// file-system length and its bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/schemes/skip/PartitionDevice.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace {

using bbm_test::ExpectHostError;
using partition_test::BadLists;
using partition_test::Devices;
using partition_test::ExpectFailed;
using partition_test::Logged;
using partition_test::PartitionDevice;
using partition_test::PartitionSchemeTest;

TEST_F(PartitionDevice, CorvaneBootAndFileSystemPartitions)
{
    // Four boot blocks on blocks 0-7, then a file system of 12 blocks from 8.
    host().feature_set("Corvane FileSystem Partition Length", 12);
    window(16);
    build(0xCB);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 16) << b;

    const BadLists bad = {{{}, {2}, {8}, {1, 2, 3, 5, 6}}};
    const Devices dev = program(bad);
    EXPECT_TRUE(Logged(host(), "Not enough blocks in partition 0 on skt 1 \n"));
    ExpectFailed(host(), {0x8});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect_in_partition(dev, bad, i, 0, 4, 0, 7);
        expect_in_partition(dev, bad, i, 4, 12, 8, 1023);
        EXPECT_EQ(dev[i].size(), 16u);
    }
    EXPECT_TRUE(dev[3].empty());
}

TEST_F(PartitionSchemeTest, CorvaneFileSystemLengthAndItsBadBlocks)
{
    BadBlockMgr* s = nullptr;
    // Without the setting the file system holds the device less the bad
    // block allowance; a shorter one with fewer than 20 spare blocks bounds
    // its bad blocks by them.
    struct Case {
        bool given;
        u32 length;
        u32 selected;
    } cases[] = {{false, 0, 1000}, {true, 1000, 1004}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        if (c.given)
            host.feature_set("Corvane FileSystem Partition Length", c.length);
        else
            host.feature_erase("Corvane FileSystem Partition Length");
        host.block_maps_reset(1024, false);
        build(0xCB);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < c.selected)
                << b;
        release();
    }
    host.sockets_set(0xF);
    host.miscompares_clear();
    host.feature_set("Corvane FileSystem Partition Length", 1000);
    s = build(0xCB);
    BadLists many;
    for (u32 b = 0; b < 17; ++b)
        many[1].push_back(100 + b);
    EXPECT_FALSE(power_up(s, many));
    EXPECT_TRUE(Logged(host, "Not enough blocks in partition 1 on skt 3 \n"));
    ExpectFailed(host, {0x2});
}

}  // namespace
