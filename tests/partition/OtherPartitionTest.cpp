// The partition schemes with fixed or physical partition starts: "Vesk
// MultiPartition", the fixed boot and file-system partitions of
// "Mixed style Multiple Partition" (0xCB) and "MTK_MTD_MP".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/partition/PartitionDevice.h"
#include "tests/partition/PartitionScheme.h"

namespace {

using bbm_test::ExpectHostError;
using partition_test::BadLists;
using partition_test::Devices;
using partition_test::PartitionDevice;
using partition_test::PartitionSchemeTest;

bool Logged(const sim::SimHost& host, const std::string& line) {
    const auto& log = host.event_log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

void ExpectFailed(const sim::SimHost& host, std::initializer_list<u8> masks) {
    ASSERT_EQ(host.miscompares().size(), masks.size());
    size_t n = 0;
    for (u8 m : masks) {
        const sim::MisCompareReport& r = host.miscompares()[n++];
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.dut_mask, m);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1);
    }
}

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

TEST_F(PartitionDevice, MtkPartitionsFromPhysicalStarts)
{
    // Partition 0: 8 blocks at block 0; 1: 2 blocks at block 16; 2: no
    // physical start, one block of data that still takes its image place;
    // 3: one and a half blocks (cut to one) at block 24.
    host().feature_set("Partition 0 Physical Start", 0);
    host().feature_set("Partition 0 Data Size", 0x100000);
    host().feature_set("Partition 1 Physical Start", 0x200000);
    host().feature_set("Partition 1 Data Size", 0x40000);
    host().feature_set("Partition 2 Data Size", 0x20000);
    host().feature_set("Partition 3 Physical Start", 0x300000);
    host().feature_set("Partition 3 Data Size", 0x30000);
    window(13);
    host().event_log_clear();
    BadBlockMgr* s = build(0xD5);
    const char* lines[] = {
        "Partition #0: PhyStartBlock#0, DataStartBlock#0, DataBlocks#8\n",
        "Partition #1: PhyStartBlock#16, DataStartBlock#8, DataBlocks#2\n",
        "Partition #3: PhyStartBlock#24, DataStartBlock#11, DataBlocks#1\n",
        "Please note data blocks should be continuously allocated, NO padding data!!!!\n",
        "Please note FW >= 5.35.00 required!!!!\n"};
    // The scheme's own lines follow the engine's line that names it.
    const std::vector<std::string>& log = host().event_log();
    const auto named = std::find(log.begin(), log.end(), "Bad blocking scheme = MTK_MTD_MP");
    ASSERT_NE(named, log.end());
    ASSERT_GE(log.end() - named, 6);
    EXPECT_EQ(std::vector<std::string>(named + 1, named + 6),
              std::vector<std::string>(std::begin(lines), std::end(lines)));
    for (u32 b = 0; b < 13; ++b) {
        const bool used = b < 10 || b == 11;
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), used) << b;
    }

    // The skip counts from block 0: a bad block of the first partition also
    // moves the later ones.
    const BadLists bad = {{{}, {3}, {20}, {16, 17}}};
    const Devices dev = program(bad);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    const u32 want[MAX_SOCKET_NUM][4] = {  // physical blocks of logical 7, 8, 9, 11
        {7, 16, 17, 24},
        {8, 17, 18, 25},
        {7, 16, 17, 25},
        {7, 18, 19, 26}};
    const u32 logical[] = {7, 8, 9, 11};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_EQ(dev[i].size(), 11u) << "socket " << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(dev[i].at(want[i][k]), logical[k]) << "socket " << i;
    }
    u32 phys[MAX_SOCKET_NUM];
    ExpectHostError([&] { s->BlockNumTranslate(10, phys); }, 40);
    EXPECT_EQ(host().errors().back().file, "BBMgr_MTK_MTD_MP");
}

}  // namespace
