// "BroadCom XOR Remapping": the XOR window of this device and of one twice
// its size, the window that leaves the device, and a whole job on four
// devices with different bad blocks.
#include <gtest/gtest.h>

#include <map>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;
using engine_test::Report;
using namespace qmp_test;

TEST_F(PartitionMapTest, XorWindowOfThisDeviceAndOfOneTwiceItsSize)
{
    struct Case {
        u32 blocks;
        u32 mask;
    } cases[] = {{1024, 0x3E0}, {2048, 0x7E0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        host.block_maps_reset(c.blocks);
        PartitionsSet(host, {{0, c.blocks - 1, c.blocks - 24}});
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = c.blocks;
        p.img_blocks = c.blocks;
        BadBlockMgr* s = build(0x56, p);
        for (u32 b = 0; b < c.blocks; ++b)
            ASSERT_EQ(Selected(b), b < c.blocks - 24) << b;
        // Socket 1: physical block 0 ^ mask, the remapped block 0, is bad.
        // Socket 2: physical 31 and mask (remapped mask ^ 31 and 0), listed
        // in physical order, which is not the remapped one.
        ASSERT_FALSE(power_up(s, {{{}, {c.mask}, {31, c.mask}, {}}}));
        const u32 r31 = 31 ^ c.mask;
        for (u32 k = 0; k < c.blocks; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(Phys(s, k, 0), k ^ c.mask);
            ASSERT_EQ(Phys(s, k, 1), k + 1 < c.blocks ? (k + 1) ^ c.mask : NO);
            const u32 r2 = k + 1 < r31 ? k + 1 : k + 2;
            ASSERT_EQ(Phys(s, k, 2), r2 < c.blocks ? r2 ^ c.mask : NO);
        }
        if (c.blocks == 1024) {
            EXPECT_EQ(Phys(s, 0, 0), 992u);
            EXPECT_EQ(Phys(s, 31, 0), 1023u);
            EXPECT_EQ(Phys(s, 32, 0), 960u);
            EXPECT_EQ(Phys(s, 1023, 0), 31u);
        }
        release();
    }
}

TEST_F(PartitionMapTest, XorWindowThatLeavesTheDeviceIsRefused)
{
    // 512 blocks of 128 KiB: the window puts remapped 0 at physical 992.
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.dev_blocks = 512;
    BadBlockMgr* s = build(0x56, p, false);
    ExpectHostError([&] { s->Initialize(); }, 553, "Invalid setting for \"QMP Partition 1 Start\"");
}

// The XOR-remapped map on this device: remapped block k is physical block
// k XOR 0x3E0, and each socket skips its bad blocks in the remapped
// numbering. Partitions [0,3] with 2 image blocks and [30,35] with 4.
TEST_F(MultiPartitionJob, XorRemappedPartitionsLandOnTheirWindowOnEachDevice)
{
    PartitionsSet(host(), {{0, 3, 2}, {30, 35, 4}});
    // Remapped: DUT 1 has block 0 bad, DUT 2 blocks 31 and 33, DUT 3 blocks
    // 1, 2 and 3 (more than the first partition's reserve of two).
    factory_bad({{{}, {992}, {1023, 961}, {993, 994, 995}}});
    power_up(0x56);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT1 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_FALSE(scheme()->HasSpecialBBmark());
    // The selection is in the settings' numbering.
    for (u32 b = 0; b < 1024; ++b) {
        const bool image = b <= 1 || (b >= 30 && b <= 33);
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), image) << b;
    }

    image_make(34);
    const std::map<u32, u32> plain = {{0, 992},   {1, 993},  {30, 1022},
                                      {31, 1023}, {32, 960}, {33, 961}};
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> landing = {{plain, plain, plain, {}}};
    landing[1][0] = 993;   // remapped 1
    landing[1][1] = 994;   // remapped 2
    landing[2][31] = 960;  // remapped 32
    landing[2][32] = 962;  // remapped 34
    landing[2][33] = 963;  // remapped 35
    ProgramAndExpect(landing, 0x8, 40);
}

}  // namespace
