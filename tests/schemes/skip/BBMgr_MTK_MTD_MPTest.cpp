// "MTK_MTD_MP": partitions from physical starts, shifted by every bad block
// below them.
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
using partition_test::PartitionDevice;
using partition_test::PartitionSchemeTest;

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
    const u32 want[MAX_SOCKET_NUM][4] = {// physical blocks of logical 7, 8, 9, 11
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

TEST_F(PartitionDevice, MtkPartitionsShiftWithEveryBadBlockBelowThem)
{
    // Image blocks 0-3 from block 0, 4-5 from block 8, 6-8 from block 16.
    const u32 starts[3][2] = {{0, 4}, {8, 2}, {16, 3}};
    for (u32 n = 0; n < 3; ++n) {
        const std::string base = "Partition " + std::to_string(n) + " ";
        host().feature_set(base + "Physical Start", starts[n][0] * kPages * 2048);
        host().feature_set(base + "Data Size", starts[n][1] * kPages * 2048);
    }
    job_start(0xD5, {{{}, {2}, {9}, {5, 17}}}, 9);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    const std::vector<u32> landing[MAX_SOCKET_NUM] = {{0, 1, 2, 3, 8, 9, 16, 17, 18},
                                                      {0, 1, 3, 4, 9, 10, 17, 18, 19},
                                                      {0, 1, 2, 3, 8, 10, 17, 18, 19},
                                                      {0, 1, 2, 3, 9, 10, 18, 19, 20}};
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        SCOPED_TRACE(dut);
        expect_landing(dut, landing[dut]);
        expect_rest_erased(dut, 30);
    }
}

}  // namespace
