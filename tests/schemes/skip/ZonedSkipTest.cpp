// Zones of 1024 physical blocks holding 1000 logical blocks each.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/SkipScheme.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::BadLists;
using skip_test::SkipSchemeTest;

// The two ids differ in zone 0: kZoned puts logical 0 to 1000 there, 1001 blocks, so its zone 1
// starts at logical 1001, while kZoned2 starts zone 1 at logical 1000.
const u32 kZoned = 0x15;
const u32 kZoned2 = 0x36;

// Skipping restarts at each zone's first physical block. For kZoned, logical 1007 is the seventh
// block of zone 1 and lands on 1024 + 6 = 1030; a socket with 1030 or 1024 bad moves on to 1031,
// while a bad block 3 or 1 in zone 0 shifts nothing there.
TEST_F(SkipSchemeTest, ZonedSchemesPlaceBlocksInTheirZone)
{
    struct Case {
        u32 id;
        u32 dev_blocks;
        BadLists bad;
        // One expected block per socket index, in the order of the lists in bad.
        u32 logical, physical[MAX_SOCKET_NUM];
    } cases[] = {
        {kZoned, 1024, {}, 1000, {1000, 1000, 1000, 1000}},
        {kZoned, 2048, {}, 1001, {1024, 1024, 1024, 1024}},
        {kZoned, 2048, {}, 2000, {2023, 2023, 2023, 2023}},
        // Bad blocks of zone 0 do not move zone 1.
        {kZoned, 2048, {{{3, 1030}, {}, {1024}, {1}}}, 5, {6, 5, 5, 6}},
        {kZoned, 2048, {{{3, 1030}, {}, {1024}, {1}}}, 1001, {1024, 1024, 1025, 1024}},
        {kZoned, 2048, {{{3, 1030}, {}, {1024}, {1}}}, 1007, {1031, 1030, 1031, 1030}},
        {kZoned2, 2048, {}, 999, {999, 999, 999, 999}},
        {kZoned2, 2048, {}, 1000, {1024, 1024, 1024, 1024}},
        {kZoned2, 2048, {{{3, 1030}, {998}, {}, {}}}, 999, {1000, 1000, 999, 999}},
        {kZoned2, 2048, {{{3, 1030}, {}, {}, {}}}, 1006, {1031, 1030, 1030, 1030}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << std::dec
                                        << " logical " << c.logical);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = c.dev_blocks;
        p.img_blocks = c.dev_blocks;
        BadBlockMgr* s = build(c.id, p);
        host.sockets_set(0xF);
        ASSERT_FALSE(power_up(s, c.bad));
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(c.logical, phys);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            EXPECT_EQ(phys[i], c.physical[i]) << "socket " << i;
        release();
    }
}

// The count is the sum over the zones, 1001 + 1000 = 2001 for kZoned on 2048 blocks, unless the
// image is shorter: 6 image blocks give 6.
TEST_F(SkipSchemeTest, ZonedSchemesCountTheirLogicalBlocks)
{
    struct Case {
        u32 id, dev_blocks, img_blocks, count;
    } cases[] = {{kZoned, 1024, 1024, 1001}, {kZoned2, 1024, 1024, 1000},
                 {kZoned, 2048, 2048, 2001}, {kZoned2, 2048, 2048, 2000},
                 {kZoned, 1024, 6, 6}};
    for (const Case& c : cases) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = c.dev_blocks;
        p.img_blocks = c.img_blocks;
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        release();
    }
    for (u32 id : {kZoned, kZoned2}) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        // 1000 blocks do not fill a zone of 1024, so Initialize must raise host error 553 for both
        // ids.
        p.dev_blocks = 1000;
        BadBlockMgr* s = build(id, p, false);
        ExpectHostError([&] { s->Initialize(); }, 553,
                        "Device does not contain the correct number of blocks for this method");
        release();
    }
}

TEST_F(SkipSchemeTest, ZoneWithTooManyBadBlocksFailsItsSocket)
{
    // A 2048-block device whose base limit lets a zone overfill.
    struct Case {
        u32 id;
        u32 zone0_bad;  // bad blocks in zone 0 of socket index 0
        // With 24 bad blocks a zone still has 1000 good ones, so kZoned2 passes at 24 and fails at
        // 25; kZoned passes at 22 and fails at 23.
        bool fails;
    } cases[] = {{kZoned, 22, false}, {kZoned, 23, true}, {kZoned2, 24, false},
                 {kZoned2, 25, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << std::dec << " "
                                        << c.zone0_bad);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = 2048;
        // 40 is above every count in the table, so the zone's own limit is what fails the socket.
        p.blk_bad_max = 40;
        BadBlockMgr* s = build(c.id, p);
        host.sockets_set(0xF);
        // Cleared for each case, since a failing one must leave exactly one line in the log.
        host.event_log_clear();
        BadLists bad;
        for (u32 b = 0; b < c.zone0_bad; ++b)
            bad[0].push_back(500 + b);
        // One bad block in each zone keeps socket index 1 within the limits; it must stay out of
        // the failed mask.
        bad[1] = {1, 1500};
        // The result is false even when a socket fails; the failure shows only in the mask and the
        // log.
        EXPECT_FALSE(power_up(s, bad));
        EXPECT_EQ(host.failed_dut_mask(), c.fails ? 0x1 : 0x0);
        if (c.fails) {
            ASSERT_EQ(host.event_log().size(), 1u);
            EXPECT_EQ(host.event_log()[0], "Too many bad blocks in DUT1 (Zone 0: " +
                                               std::to_string(c.zone0_bad) + " blks)");
        }
        release();
    }
}

}  // namespace
