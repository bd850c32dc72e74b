// "MPF - Davinci": the in-place boot partitions, the kernel block and the
// descriptor signature through the scheme interface; a whole job on four
// devices with different bad blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/StrictMapFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

// "MPF - Davinci" in place: bad blocks 3 and 4 inside partition 1 [0, 9]
// stay on themselves and their pages reach no socket there.
TEST_F(StrictMapTest, DaVinciKeepsInPlaceBadBlocksOnThemselvesAndDropsTheirPages)
{
    // The images fill [0,9] and [10,19] to the last block, so a bad block there has nowhere to
    // move; [50,59] holds 8 image blocks and keeps two in reserve.
    PartitionsSet(host, {{0, 9, 10}, {10, 19, 10}, {50, 59, 8}});
    BadBlockMgr* s = build(kDaVinci);
    ASSERT_FALSE(power_up(s, {{{}, {3, 4}, {12, 52}, {}}}));
    EXPECT_TRUE(host.miscompares().empty());
    for (u32 k = 0; k < 20; ++k)
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            EXPECT_EQ(Phys(s, k, i), k) << k;
    // Skipping bad block 52 moves the rest of the image up by one on this socket: 52 lands on 53
    // and the last image block, 57, on 58, still inside End 59.
    EXPECT_EQ(Phys(s, 52, 2), 53u);
    EXPECT_EQ(Phys(s, 57, 2), 58u);

    std::vector<u8> image(60u * 64 * 2112, 0x00);
    ImagePageInfo w = {};
    // end_data_p points at the last byte of the image, not one past it.
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.num_blks = 60;
    host.current_op_set(3);
    struct Drop {
        u32 blk;
        std::vector<int> dropped;
    };
    // Blocks 12 and 52 are both bad on socket index 2. Block 12 stays on itself, so its page must
    // be dropped; block 52 is already mapped to 53, so its page must still arrive.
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
        // With one socket left out the sockets no longer share the same data, so the mode has to
        // leave GANG. The log counts devices down from 4 and prints the block in hex: block 12 on
        // socket index 2 reads "DUT 2 block#: c".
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
    // The partition number counts from 0 and the device number is 4 minus the socket index, here 4
    // - 3 = 1. Counting this one line lets other log lines stand beside it.
    EXPECT_TRUE(std::count(host.event_log().begin(), host.event_log().end(),
                           "Not enough good blocks in partition 1 on DUT1 \n") == 1);
    // Only socket index 3 is reported (1 << 3 = 0x8). Index 2 passes with block 7 as its single
    // good block, although the image has four blocks for that partition.
    ExpectFailReports(host.miscompares(), {0x8});
}

TEST_F(StrictMapTest, DaVinciInPlaceBadBlockAtOrAboveTheKernelBlockFailsThatSocket)
{
    host.feature_set("Kernel Block #", 6);
    // The kernel block lies in the middle of in-place partition [4,7], so the two bad blocks below
    // differ only in which side of it they are on.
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
    // The third byte matters only after 0xED and 0xAC: changing either of those lets the page
    // through even with 0x12 behind them. Operations 3 and 13 both refuse the bad third byte,
    // operation 0 does not.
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
    // Page 0 of block 1: 64 pages of 2112 bytes lie before it. The page requested below has to be
    // this one, or the bytes set here would not be seen.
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
            // An accepted page is handed out as a pointer into the image itself, not as a copy.
            EXPECT_EQ(data[0], d);
        }
    }
}

// DaVinci with the kernel block at 8: partitions 1 and 2 in place, 3 skips.
// Socket index 1 leaves block 2 unprogrammed, index 2 block 5, and skips
// block 9 in partition 3; index 3 has no good block in partition 2.
TEST_F(StrictMapJob, DaVinciWritesTheBootPartitionsInPlaceAndSkipsAboveTheKernel)
{
    host().feature_set("Kernel Block #", 8);
    PartitionsSet(host(), {{0, 3, 4}, {4, 7, 4}, {8, 13, 4}});
    // Bad blocks 2 and 5 lie below kernel block 8 and are tolerated in place. Block 9 uses one of
    // the two reserve blocks of [8,13].
    factory_bad({{{}, {2}, {5, 9}, {4, 5, 6, 7}}});
    window_make(0, 12);
    // The same three bytes that the signature test accepts, placed in page 0 of block 1.
    u8* descriptor = window_page_p(1, 0);
    descriptor[1] = 0xED;
    descriptor[2] = 0xAC;
    descriptor[3] = 0xA1;
    power_up(kDaVinci);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough good blocks in partition 1 on DUT1 \n"));
    EXPECT_TRUE(logged("SKT:2, Blocks mapped 9 --> 10"));
    EXPECT_EQ(program(), 0);
    // These lines come from fetching page data, so they can be expected only once program() has
    // run.
    EXPECT_TRUE(logged("Device bad block igored DUT 3 block#: 2"));
    EXPECT_TRUE(logged("Device bad block igored DUT 2 block#: 5"));
    EXPECT_EQ(verify(), 0);
    std::map<u32, u32> plain = Identity(0, 11);
    Landing landing = {{plain, plain, plain, {}}};
    // An in-place bad block leaves a hole and shifts nothing, while the skip at block 9 moves 9,
    // 10 and 11 up by one. The failed device at index 3 must receive nothing at all.
    landing[1].erase(2);
    landing[2].erase(5);
    landing[2][9] = 10;
    landing[2][10] = 11;
    landing[2][11] = 12;
    ExpectDevices(landing, 0x8, 16);
}

}  // namespace
