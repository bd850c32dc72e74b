// "MPF IECC": translation beyond the device, the mark array and the
// event-log tables through the scheme interface; a whole job on four
// devices with different bad blocks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "schemes/multipartition/StrictPartitionMap.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/StrictMapFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

TEST_F(StrictMapTest, BlockBeyondTheDeviceIsRefusedInTranslation)
{
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr* s = build(kIecc);
    ASSERT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    // Blocks outside every partition translate to themselves, so the last block of the device is
    // still valid and 1024 is the first one refused.
    EXPECT_EQ(Phys(s, 1023, 0), 1023u);
    ExpectHostError([s] { Phys(s, 1024, 0); }, 552, "Wrong Block # Passed In");
}

TEST_F(StrictMapTest, MarkArrayOfSixtyFourEntries)
{
    struct Case {
        const char* what;
        u8 width;
        u32 mainBytes, spareBytes;
        u32 valid, offset, masks;
        std::vector<std::pair<u32, u16>> codes;  // all others 0, entry 63 = 15
    };
    // Without a valid offset, x8 expects its code at entry 0 for 2048-byte pages and at entry 5
    // for 512-byte pages; x16 adds entry 5 to entry 0 for the small page. A valid offset adds an
    // entry and replaces none. In the x16 rows the masks setting changes the code in every marked
    // entry: 1 for masks 0, 3 for masks 1, 5 for masks 2.
    const std::vector<Case> cases = {
        {"x8 2048", 8, 2048, 64, 0, 0, 0, {{0, 3}}},
        {"x8 512", 8, 512, 16, 0, 0, 0, {{5, 3}}},
        {"x8 2048 offset 10", 8, 2048, 64, 1, 10, 0, {{0, 3}, {10, 3}}},
        {"x8 offset given but not valid", 8, 2048, 64, 0, 10, 0, {{0, 3}}},
        {"x16 2048", 16, 2048, 64, 0, 0, 0, {{0, 1}}},
        {"x16 512", 16, 512, 16, 0, 0, 0, {{0, 1}, {5, 1}}},
        {"x16 offset 7", 16, 2048, 64, 1, 7, 0, {{0, 1}, {7, 1}}},
        {"x16 masks 1", 16, 512, 16, 1, 7, 1, {{0, 3}, {5, 3}, {7, 3}}},
        {"x16 masks 2", 16, 512, 16, 1, 7, 2, {{0, 5}, {5, 5}, {7, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PartitionsSet(host, {{0, 9, 5}});
        // All three settings are written for every case, because the host is shared and a value
        // from the case before would otherwise carry over.
        host.feature_set("Special BB Mark Valid", c.valid);
        host.feature_set("Bad Block Marker Offset", c.offset);
        host.feature_set("Bad Block Mark Masks", c.masks);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        // Page and spare sizes are passed in bus-width units: 2048 bytes on x16 become 2048 * 8 /
        // 16 = 1024 words, and 64 spare bytes become 32.
        p.page_size = c.mainBytes * 8 / c.width;
        p.spare_size = c.spareBytes * 8 / c.width;
        BadBlockMgr* s = build(kIecc, p);
        ASSERT_TRUE(s->HasSpecialBBmark());
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& e : c.codes)
            want[e.first] = e.second;
        EXPECT_EQ(std::vector<u16>(s->GetSpecialBBmark(), s->GetSpecialBBmark() + 64), want);
        release();
    }
    // An offset on the end code or past it would run off the array.
    host.feature_set("Special BB Mark Valid", 1);
    // Entry 63 holds the end code 15, so 63 is the lowest offset that collides with it.
    host.feature_set("Bad Block Marker Offset", 63);
    // Passing false leaves Initialize() to the test, so its error can be caught below.
    BadBlockMgr* s = build(kIecc, false);
    ExpectHostError([s] { s->Initialize(); }, 553,
                    "Invalid setting for \"Bad Block Marker Offset\"");
}

TEST_F(StrictMapTest, NoPartitionLeavesEveryBlockOnItself)
{
    PartitionsSet(host, std::initializer_list<Part>());
    BadBlockMgr* s = build(kIecc);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_FALSE(Selected(b)) << b;
    EXPECT_EQ(static_cast<StrictPartitionMap*>(s)->m_part_used, 0u);
    // All four sockets are active, yet no partition table is expected in the log, since there is
    // no partition to list. Each bad block still gets its line, although it maps to itself.
    active(0xF);
    const size_t before = host.event_log().size();
    ASSERT_FALSE(power_up(s, {{{}, {7}, {}, {3, 900}}}));
    for (u32 b : {0u, 3u, 7u, 900u, 1023u})
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            EXPECT_EQ(Phys(s, b, i), b);
    EXPECT_EQ(LogFrom(before), (std::vector<std::string>{"SKT:1, Blocks mapped 3 --> 3",
                                                         "SKT:1, Blocks mapped 900 --> 900",
                                                         "SKT:3, Blocks mapped 7 --> 7"}));
}

// Partitions [0,9] with 8 image blocks and [10,19] with 10: socket index 1
// has bad blocks 2 and 3, socket index 2 bad block 15 (no reserve in
// partition 2) and socket index 3 bad block 12.
TEST_F(StrictMapTest, PartitionTableAndMappedBlocksAreLoggedAfterEachReading)
{
    // [0,9] has a reserve of two and [10,19] a reserve of one. Bad blocks 2 and 3 just fit on
    // socket index 1, while 15 and 19 leave socket index 2 with eight good blocks for nine image
    // blocks.
    PartitionsSet(host, {{0, 9, 8}, {10, 19, 9}});
    BadBlockMgr* s = build(kIecc);
    // The mask limits the partition tables to socket indices 0 to 2, logged as Skt 4, 3 and 2. The
    // mapped-block lines ignore it: index 3 still appears as SKT:1.
    active(0x7);
    const size_t before = host.event_log().size();
    ASSERT_FALSE(power_up(s, {{{}, {2, 3}, {15, 19}, {12}}}));
    // The order is fixed: the failure first, then one table per active socket from the highest
    // index down, then the mapped blocks. A failed socket keeps its table and its lines, and "-1"
    // marks a block with no good block left in its partition.
    EXPECT_EQ(LogFrom(before), (std::vector<std::string>{
                                   "Not enough blocks in partition 1 on DUT2 \n",
                                   "Skt P StartB EndB Size BB",
                                   "  2 0    0    9    8    0",
                                   "  2 1   10   19    9    2",
                                   "Skt P StartB EndB Size BB",
                                   "  3 0    0    9    8    2",
                                   "  3 1   10   19    9    0",
                                   "Skt P StartB EndB Size BB",
                                   "  4 0    0    9    8    0",
                                   "  4 1   10   19    9    0",
                                   "SKT:1, Blocks mapped 12 --> 13",
                                   "SKT:2, Blocks mapped 15 --> 16",
                                   "SKT:2, Blocks mapped 19 --> -1",
                                   "SKT:3, Blocks mapped 2 --> 4",
                                   "SKT:3, Blocks mapped 3 --> 5",
                               }));
    // Partition 1 on socket index 1: 0, 1, then 4..9; 8 and 9 find nothing.
    const u32 want1[10] = {0, 1, 4, 5, 6, 7, 8, 9, NO, NO};
    for (u32 k = 0; k < 10; ++k)
        EXPECT_EQ(Phys(s, k, 1), want1[k]) << k;
    EXPECT_EQ(Phys(s, 20, 1), 20u);
    ExpectFailReports(host.miscompares(), {0x4});
}

// Partitions [0,4] with 3 image blocks, [5,9] with 4 and [10,13] with 2;
// socket index 3 has two bad blocks in partition 2 (reserve one).
TEST_F(StrictMapJob, IeccPartitionsSkipTheirOwnBadBlocksOnEachDevice)
{
    PartitionsSet(host(), {{0, 4, 3}, {5, 9, 4}, {10, 13, 2}});
    host().feature_set("Internal ECC Starting Block #", 100);
    // Index 1 takes the single reserve block of [5,9], and index 2 both reserve blocks of [10,13],
    // so each still passes. Index 3 has two bad blocks in [5,9] and runs one short.
    factory_bad({{{}, {1, 6}, {10, 11}, {6, 7}}});
    window_make(0, 12);
    power_up(kIecc);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 1 on DUT1 \n"));
    EXPECT_TRUE(logged("SKT:3, Blocks mapped 1 --> 2"));
    for (u32 b = 0; b < 1024; ++b) {
        // Selection goes by logical image block and is the same for all devices. Reserve blocks
        // such as 3 and 9 stay unselected, although index 1 has data written to them.
        const bool image = b <= 2 || (b >= 5 && b <= 8) || (b >= 10 && b <= 11);
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), image) << b;
    }
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    std::map<u32, u32> plain = {{0, 0}, {1, 1}, {2, 2},   {5, 5},  {6, 6},
                                {7, 7}, {8, 8}, {10, 10}, {11, 11}};
    Landing landing = {{plain, plain, plain, {}}};
    // Each partition shifts on its own: block 1 moves 1 and 2 up by one, then 5 starts again on
    // itself before bad block 6 moves 6 to 8. On index 2 both bad blocks come first, so 10 and 11
    // move by two.
    landing[1][1] = 2;
    landing[1][2] = 3;
    landing[1][6] = 7;
    landing[1][7] = 8;
    landing[1][8] = 9;
    landing[2][10] = 12;
    landing[2][11] = 13;
    ExpectDevices(landing, 0x8, 20);
}

}  // namespace
