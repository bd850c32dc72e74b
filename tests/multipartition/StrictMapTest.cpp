// "MPF IECC" and "MPF - Davinci": the strict partition checks, the
// internal-ECC state, the mark array and the event-log tables through the
// scheme interface; whole jobs on four devices with different bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "schemes/multipartition/StrictPartitionMap.h"
#include "tests/multipartition/MapJob.h"
#include "tests/multipartition/MapSchemeTest.h"
#include "tests/multipartition/QmpSettings.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

const u32 kIecc = 0x101;
const u32 kDaVinci = 0x11C;

class StrictMapTest : public MapSchemeTest {
protected:
    std::vector<std::string> LogFrom(size_t first) const
    {
        return std::vector<std::string>(host.event_log().begin() + static_cast<long>(first),
                                        host.event_log().end());
    }
};

struct CheckCase {
    const char* what;
    std::vector<Part> parts;
    const char* text;  // null = accepted
};

TEST_F(StrictMapTest, PartitionTablesAreCheckedPartitionByPartition)
{
    const std::vector<CheckCase> cases = {
        {"contiguous", {{0, 9, 10}, {10, 19, 5}, {20, 1023, 0}}, nullptr},
        {"used after unused",
         {{0, 9, 5}, {kUnused, kUnused, 0}, {20, 29, 5}},
         "Partition overlap."},
        {"end beyond device", {{0, 1024, 5}}, "Partition End Address exceeds device size."},
        {"end at the last block", {{0, 1023, 5}}, nullptr},
        {"start above end", {{10, 5, 1}}, "Partition Start address exceeds end address."},
        {"length above span", {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"start on previous end", {{0, 9, 5}, {9, 19, 5}}, "Partition overlap."},
        {"start below previous end", {{10, 19, 5}, {0, 5, 5}}, "Partition overlap."},
        {"used without an end", {{5, kUnused, 0}}, "Partition End Address exceeds device size."},
    };
    for (u32 id : {kIecc, kDaVinci}) {
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (id == kIecc ? " IECC" : " DaVinci"));
            PartitionsSet(host, std::initializer_list<Part>());
            std::vector<Part> all = c.parts;
            all.resize(16, Part{kUnused, kUnused, 0});
            for (u32 n = 1; n <= 16; ++n) {
                const std::string base = "QMP Partition " + std::to_string(n) + " ";
                host.feature_set(base + "Start", all[n - 1].start);
                host.feature_set(base + "End", all[n - 1].end);
                host.feature_set(base + "Length", all[n - 1].length);
            }
            InitializeExpect(id, c.text);
        }
    }
}

TEST_F(StrictMapTest, BlockBeyondTheDeviceIsRefusedInTranslation)
{
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr* s = build(kIecc);
    ASSERT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    EXPECT_EQ(Phys(s, 1023, 0), 1023u);
    ExpectHostError([s] { Phys(s, 1024, 0); }, 552, "Wrong Block # Passed In");
}

TEST_F(StrictMapTest, InternalEccStateFollowsItsStartBlock)
{
    struct Case {
        bool set;
        u32 start, blk;
        int state;
    };
    const Case cases[] = {{true, 100, 99, 0}, {true, 100, 100, 15}, {true, 100, 1023, 15},
                          {true, 100, 0, 0},  {false, 0, 0, 15},    {false, 0, 1023, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blk);
        PartitionsSet(host, {{0, 9, 5}});
        if (c.set)
            host.feature_set("Internal ECC Starting Block #", c.start);
        BadBlockMgr* s = build(kIecc);
        EXPECT_EQ(s->QueryExpOnChipECCState(static_cast<int>(c.blk)), c.state);
        // "MPF - Davinci" expects no on-chip ECC anywhere.
        BadBlockMgr* d = build(kDaVinci);
        EXPECT_EQ(d->QueryExpOnChipECCState(static_cast<int>(c.blk)), 0);
        release();
        release();
        host.feature_erase("Internal ECC Starting Block #");
    }
}

TEST_F(StrictMapTest, TableStyleWithTheLastFourBlocksAsTablePages)
{
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr* s = build(kIecc);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    for (int i = 0; i < 5; ++i) {
        int blk = -1, page = -1;
        EXPECT_EQ(s->BB_TableQueryPage(i, blk, page), i < 4 ? 1 : 0) << i;
        if (i < 4) {
            EXPECT_EQ(blk, 1020 + i);
            EXPECT_EQ(page, 0);
        }
    }
    BadBlockMgr* d = build(kDaVinci);
    EXPECT_EQ(d->BB_QueryStyle(), BBMARK_TABLE);
    int blk = -1, page = -1;
    EXPECT_EQ(d->BB_TableQueryPage(0, blk, page), 0);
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
        host.feature_set("Special BB Mark Valid", c.valid);
        host.feature_set("Bad Block Marker Offset", c.offset);
        host.feature_set("Bad Block Mark Masks", c.masks);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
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
    host.feature_set("Bad Block Marker Offset", 63);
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
    PartitionsSet(host, {{0, 9, 8}, {10, 19, 9}});
    BadBlockMgr* s = build(kIecc);
    active(0x7);
    const size_t before = host.event_log().size();
    ASSERT_FALSE(power_up(s, {{{}, {2, 3}, {15, 19}, {12}}}));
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

// "MPF - Davinci" in place: bad blocks 3 and 4 inside partition 1 [0, 9]
// stay on themselves and their pages reach no socket there.
TEST_F(StrictMapTest, DaVinciKeepsInPlaceBadBlocksOnThemselvesAndDropsTheirPages)
{
    PartitionsSet(host, {{0, 9, 10}, {10, 19, 10}, {50, 59, 8}});
    BadBlockMgr* s = build(kDaVinci);
    ASSERT_FALSE(power_up(s, {{{}, {3, 4}, {12, 52}, {}}}));
    EXPECT_TRUE(host.miscompares().empty());
    for (u32 k = 0; k < 20; ++k)
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            EXPECT_EQ(Phys(s, k, i), k) << k;
    EXPECT_EQ(Phys(s, 52, 2), 53u);
    EXPECT_EQ(Phys(s, 57, 2), 58u);

    std::vector<u8> image(60u * 64 * 2112, 0x00);
    ImagePageInfo w = {};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.num_blks = 60;
    host.current_op_set(3);
    struct Drop {
        u32 blk;
        std::vector<int> dropped;
    };
    for (const Drop& d : std::vector<Drop>{{3, {1}}, {4, {1}}, {5, {}}, {12, {2}}, {52, {}}}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        host.event_log_clear();
        s->PageDataGet(d.blk, 0, mode, data, w);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const bool dropped =
                std::find(d.dropped.begin(), d.dropped.end(), i) != d.dropped.end();
            EXPECT_EQ(data[i] == nullptr, dropped) << "block " << d.blk << " socket " << i;
        }
        if (!d.dropped.empty()) {
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
            char line[64];
            std::snprintf(line, sizeof line, "Device bad block igored DUT %x block#: %x",
                          4 - d.dropped[0], d.blk);
            EXPECT_EQ(host.event_log(), std::vector<std::string>{line});
        }
    }
}

TEST_F(StrictMapTest, DaVinciInPlacePartitionFailsASocketOnlyWithoutAnyGoodBlock)
{
    PartitionsSet(host, {{0, 3, 4}, {4, 7, 4}, {8, 15, 4}});
    BadBlockMgr* s = build(kDaVinci);
    host.event_log_clear();
    // Socket index 3: all of partition 2 bad; socket index 2: three of four.
    ASSERT_FALSE(power_up(s, {{{}, {}, {4, 5, 6}, {4, 5, 6, 7}}}));
    EXPECT_TRUE(std::count(host.event_log().begin(), host.event_log().end(),
                           "Not enough good blocks in partition 1 on DUT1 \n") == 1);
    ExpectFailReports(host.miscompares(), {0x8});
}

TEST_F(StrictMapTest, DaVinciInPlaceBadBlockAtOrAboveTheKernelBlockFailsThatSocket)
{
    host.feature_set("Kernel Block #", 6);
    PartitionsSet(host, {{0, 3, 4}, {4, 7, 4}, {8, 15, 4}});
    BadBlockMgr* s = build(kDaVinci);
    host.event_log_clear();
    // Block 5 lies below the kernel block, 6 does not.
    ASSERT_FALSE(power_up(s, {{{}, {5}, {6}, {}}}));
    EXPECT_TRUE(std::count(host.event_log().begin(), host.event_log().end(),
                           "Bad block 6 of in-place partition 1 at or above the kernel block on "
                           "DUT2 \n") == 1);
    ExpectFailReports(host.miscompares(), {0x4});
}

TEST_F(StrictMapTest, DaVinciDescriptorSignatureIsCheckedOnImageData)
{
    struct Case {
        u8 b1, b2, b3;
        int op;
        bool refused;
    };
    const Case cases[] = {{0xED, 0xAC, 0xA1, 3, false}, {0xED, 0xAC, 0x12, 3, true},
                          {0xED, 0xAC, 0x12, 13, true}, {0x00, 0xAC, 0x12, 3, false},
                          {0xED, 0x00, 0x12, 3, false}, {0xED, 0xAC, 0x12, 0, false}};
    PartitionsSet(host, {{0, 9, 10}});
    BadBlockMgr* s = build(kDaVinci);
    ASSERT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    std::vector<u8> image(2u * 64 * 2112, 0x00);
    ImagePageInfo w = {};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.num_blks = 2;
    u8* d = &image[64 * 2112];
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.b1) << " " << int(c.b2) << " "
                                        << int(c.b3) << " op " << std::dec << c.op);
        d[1] = c.b1;
        d[2] = c.b2;
        d[3] = c.b3;
        d[4] = 0x5C;
        host.current_op_set(c.op);
        host.event_log_clear();
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        if (c.refused) {
            ExpectHostError([&] { s->PageDataGet(1, 0, mode, data, w); }, 552,
                            "Signature missing in image.");
            char line[64];
            std::snprintf(line, sizeof line,
                          "Image does not have proper Signature- %2X %2X %2X %2X!", c.b1, c.b2,
                          c.b3, 0x5C);
            EXPECT_EQ(host.event_log(), std::vector<std::string>{line});
        } else {
            s->PageDataGet(1, 0, mode, data, w);
            EXPECT_EQ(data[0], d);
        }
    }
}

class StrictMapJob : public MapJob {};

// Partitions [0,4] with 3 image blocks, [5,9] with 4 and [10,13] with 2;
// socket index 3 has two bad blocks in partition 2 (reserve one).
TEST_F(StrictMapJob, IeccPartitionsSkipTheirOwnBadBlocksOnEachDevice)
{
    PartitionsSet(host(), {{0, 4, 3}, {5, 9, 4}, {10, 13, 2}});
    host().feature_set("Internal ECC Starting Block #", 100);
    factory_bad({{{}, {1, 6}, {10, 11}, {6, 7}}});
    window_make(0, 12);
    power_up(kIecc);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 1 on DUT1 \n"));
    EXPECT_TRUE(logged("SKT:3, Blocks mapped 1 --> 2"));
    for (u32 b = 0; b < 1024; ++b) {
        const bool image = b <= 2 || (b >= 5 && b <= 8) || (b >= 10 && b <= 11);
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), image) << b;
    }
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    std::map<u32, u32> plain = {{0, 0}, {1, 1}, {2, 2},   {5, 5},  {6, 6},
                                {7, 7}, {8, 8}, {10, 10}, {11, 11}};
    Landing landing = {{plain, plain, plain, {}}};
    landing[1][1] = 2;
    landing[1][2] = 3;
    landing[1][6] = 7;
    landing[1][7] = 8;
    landing[1][8] = 9;
    landing[2][10] = 12;
    landing[2][11] = 13;
    ExpectDevices(landing, 0x8, 20);
}

// DaVinci with the kernel block at 8: partitions 1 and 2 in place, 3 skips.
// Socket index 1 leaves block 2 unprogrammed, index 2 block 5, and skips
// block 9 in partition 3; index 3 has no good block in partition 2.
TEST_F(StrictMapJob, DaVinciWritesTheBootPartitionsInPlaceAndSkipsAboveTheKernel)
{
    host().feature_set("Kernel Block #", 8);
    PartitionsSet(host(), {{0, 3, 4}, {4, 7, 4}, {8, 13, 4}});
    factory_bad({{{}, {2}, {5, 9}, {4, 5, 6, 7}}});
    window_make(0, 12);
    u8* descriptor = window_page_p(1, 0);
    descriptor[1] = 0xED;
    descriptor[2] = 0xAC;
    descriptor[3] = 0xA1;
    power_up(kDaVinci);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough good blocks in partition 1 on DUT1 \n"));
    EXPECT_TRUE(logged("SKT:2, Blocks mapped 9 --> 10"));
    EXPECT_EQ(program(), 0);
    EXPECT_TRUE(logged("Device bad block igored DUT 3 block#: 2"));
    EXPECT_TRUE(logged("Device bad block igored DUT 2 block#: 5"));
    EXPECT_EQ(verify(), 0);
    std::map<u32, u32> plain = Identity(0, 11);
    Landing landing = {{plain, plain, plain, {}}};
    landing[1].erase(2);
    landing[2].erase(5);
    landing[2][9] = 10;
    landing[2][10] = 11;
    landing[2][11] = 12;
    ExpectDevices(landing, 0x8, 16);
}

}  // namespace
