// Where the image lands around bad blocks for the skip schemes, which pages
// stay erased, and which sockets fail.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bbm/BBMgr_Skip.h"
#include "tests/skip/SkipJob.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::BadLists;
using skip_test::JobResult;
using skip_test::SkipJobTest;

// Bad blocks that move every socket's data differently.
const BadLists kBad = {{{}, {1, 2}, {3, 10}, {5}}};
// Where logical blocks 0..7 land on each socket under the skip rule.
const u32 kSkipLanding[MAX_SOCKET_NUM][8] = {{0, 1, 2, 3, 4, 5, 6, 7},
                                             {0, 3, 4, 5, 6, 7, 8, 9},
                                             {0, 1, 2, 4, 5, 6, 7, 8},
                                             {0, 1, 2, 3, 4, 6, 7, 8}};

void ExpectSkipLanding(const JobResult& r, u32 blocks) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(r.landed[i].size(), blocks) << "socket " << i;
        for (u32 lb = 0; lb < blocks; ++lb)
            EXPECT_EQ(r.landed[i].at(kSkipLanding[i][lb]), lb) << "socket " << i << " block " << lb;
    }
}

TEST_F(SkipJobTest, SchemesUnderOtherNamesPlaceLikeSkipBadBlocks) {
    struct Case {
        u32 id;
        u32 count, full_count;  // NumBlocksProgGet with 8 image blocks and a whole device
        bool mlc;               // leaves pages of logical block 0 out (tested below)
    } cases[] = {{0x1, 8, 1004, false},    {0x17, 8, 1004, false}, {0x96, 8, 1004, false},
                 {0xC0, 8, 1004, false},   {0xFB, 8, 1004, false}, {0xF2, 9, 1005, false},
                 {0xB5, 8, 1004, false},   {0x116, 8, 1004, false}, {0x3C, 8, 1004, false},
                 {0x62, 8, 1004, true},    {0x8A, 8, 1004, true},  {0xB0, 8, 1004, true},
                 {0xBA, 8, 1004, true},    {0x8B, 8, 1004, false}, {0xFE, 8, 1004, false}};
    host.feature_set("Bad Block Marker Offset", 0);
    image_make(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
        BadBlockMgr* s = build(c.id, p);
        const JobResult r = program(s, kBad);
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(host.failed_dut_mask(), 0);
        ExpectSkipLanding(r, 8);
        EXPECT_EQ(r.left_out.empty(), !c.mlc);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        release();

        s = build(c.id);
        EXPECT_EQ(s->NumBlocksProgGet(), c.full_count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.full_count);
        release();
    }
}

TEST_F(SkipJobTest, TranslationBeyondTheDeviceIsError40) {
    // 20 bad blocks on socket index 2 and one block more than the room: the
    // ReedSolomon count reaches the device end there.
    BadLists bad;
    for (u32 b = 0; b < 20; ++b)
        bad[2].push_back(100 + b);
    const u32 ids[] = {0x17, 0xF2, 0x3C, 0xFE, 0x62};
    host.feature_set("Bad Block Marker Offset", 0);
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr* s = build(id);
        power_up(s, bad);
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(1003, phys);
        EXPECT_EQ(phys[2], 1023u);
        ExpectHostError([&] { s->BlockNumTranslate(1004, phys); }, 40);
        release();
    }
    EXPECT_EQ(host.errors().back().file, "BBMgr_Skip_MLC");
}

TEST_F(SkipJobTest, ProtectedAreaFailsExactlyTheSocketWithABadBlockThere) {
    struct Case {
        u32 id;
        u32 start, count;  // required-good area settings (RGB only)
        BadLists bad;
        u8 failed;
        u32 address;      // of the failure report
        u32 landing_s1_lb3;
        const char* debug;  // the first refusal on the debug channel
    } cases[] = {
        // Galdruss: blocks 0 to 9. Block 3 fails socket index 1; block 10 is skipped.
        {0x58,
         0,
         0,
         {{{}, {3}, {10}, {}}},
         0x2,
         0x3000,
         0,
         "BBMgr_Skip_Galdruss::ReportBadBlock() ERROR:  badblk#3 found within the block#0~#9 "
         "is not allowed\n"},
        {0x58,
         0,
         0,
         {{{}, {9, 12}, {}, {}}},
         0x2,
         0x9000,
         0,
         "BBMgr_Skip_Galdruss::ReportBadBlock() ERROR:  badblk#9 found within the block#0~#9 "
         "is not allowed\n"},
        // RGB: blocks 100 to 109; 99 and 110 are listed and skipped.
        {0x5E,
         100,
         10,
         {{{}, {99, 110}, {105}, {109}}},
         0xC,
         105 * 4096,
         3,
         "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#105 found within the "
         "block#100~#109 is not allowed\n"},
    };
    image_make(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        host.feature_set("Required good block area: Start block", c.start);
        host.feature_set("Required good block area: Number of blocks", c.count);
        host.miscompares_clear();
        host.sockets_set(0xF);
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(4);
        BadBlockMgr* s = build(c.id, p);
        rt::debug_clear();
        const JobResult r = program(s, c.bad);
        EXPECT_NE(rt::debug_text().find(c.debug), std::string::npos) << rt::debug_text();
        EXPECT_FALSE(r.stopped);
        EXPECT_EQ(host.failed_dut_mask(), c.failed);
        ASSERT_FALSE(host.miscompares().empty());
        EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
        EXPECT_EQ(host.miscompares()[0].address, c.address);
        EXPECT_EQ(host.miscompares()[0].data, 1)
            << "a scheme's socket failure, as the others report it";
        // The user reads the same text in the event log.
        bool logged = false;
        for (const std::string& line : host.event_log())
            logged = logged || line == c.debug;
        EXPECT_TRUE(logged) << c.debug;
        // A block in the area counts as found but is not listed.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (c.failed & (1u << i)) {
                EXPECT_EQ(s->m_bad_blk_found[i], c.bad[i].size());
                EXPECT_LT(s->m_bad_blk_listed[i], c.bad[i].size());
            } else {
                EXPECT_EQ(s->m_bad_blk_listed[i], c.bad[i].size());
            }
        }
        if (!(c.failed & 0x2)) {
            EXPECT_EQ(r.landed[1].at(3), c.landing_s1_lb3);
        }
        release();
    }
}

TEST_F(SkipJobTest, ProtectedAreaSchemesRefuseWhatTheyCannotHold) {
    // RGB needs both settings; the three area schemes need 64 spare words.
    host.feature_set("Required good block area: Start block", 5);
    BadBlockMgr* s = build(0x5E, false);
    ExpectHostError([&] { s->Initialize(); }, 553,
                    "Missed Special Feature 'Required good block area: Number of blocks'");
    release();
    host.feature_erase("Required good block area: Start block");
    host.feature_set("Blocks of Private Area", 10);
    const u32 ids[] = {0x58, 0x5E, 0x6B};
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.page_size = 512;
        p.spare_size = 16;
        s = build(id, p, false);
        ExpectHostError([&] { s->Initialize(); }, 553,
                        "Only Large page devices supportted by this BBM now");
        release();
    }
}

TEST_F(SkipJobTest, PrivateAreaWritesAtMostItsBlocks) {
    host.feature_set("Blocks of Private Area", 5);
    image_make(8);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
    BadBlockMgr* s = build(0x6B, p);
    const JobResult r = program(s, kBad);
    // Five logical blocks on every socket; bad blocks push the last ones
    // beyond the area.
    ExpectSkipLanding(r, 5);
    EXPECT_EQ(r.landed[1].rbegin()->first, 6u);
    release();

    struct Case {
        bool given;
        u32 value;
        const char* error;
    } cases[] = {{true, 1004, nullptr},
                 {true, 1005, "the value of 'Blocks of Private Area' is over range!"},
                 {false, 0, "Missed Special Feature 'Blocks of Private Area'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.given)
            host.feature_set("Blocks of Private Area", c.value);
        else
            host.feature_erase("Blocks of Private Area");
        s = build(0x6B, false);
        if (c.error)
            ExpectHostError([&] { s->Initialize(); }, 553, c.error);
        else {
            s->Initialize();
            EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
        }
        release();
    }
}

TEST_F(SkipJobTest, Block0OnlyProgramsBlock0Alone) {
    image_make(8);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
    host.BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, 1023, 0);
    host.BlockSelectCommit();
    BadBlockMgr* s = build(0xD1, p);
    EXPECT_TRUE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 0));
    for (u32 b = 1; b < 1023; ++b)
        ASSERT_FALSE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    // The last block keeps the host's choice.
    EXPECT_FALSE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1023));
    const JobResult r = program(s, kBad);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(r.landed[i].size(), 1u);
        EXPECT_EQ(r.landed[i].at(0), 0u);
    }
    release();
    // The host's own selection of the last block stays.
    host.block_maps_reset(1024, true);
    s = build(0xD1, p);
    EXPECT_TRUE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1023));
    EXPECT_EQ(s->NumBlocksProgGet(), 8u);
}

TEST_F(SkipJobTest, CheckImageEccKeepsBlock0InPlace) {
    image_make(4);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(4);
    BadBlockMgr* s = build(0xFE, p);
    EXPECT_TRUE(s->NeedBBMStyleErase());
    // Block 0 bad on socket index 1 fails no socket: logical 0 stays on
    // physical 0 everywhere, and the skip rule counts block 0 as bad for
    // the rest (logical 1 on physical 2, past block 1).
    const JobResult r = program(s, {{{}, {0, 4}, {3}, {}}});
    EXPECT_EQ(host.failed_dut_mask(), 0x0);
    EXPECT_TRUE(host.miscompares().empty());
    for (const std::string& line : host.event_log())
        EXPECT_EQ(line.find("Block 0 is bad"), std::string::npos) << line;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(r.landed[i].at(0), 0u) << i;
    EXPECT_EQ(r.landed[1].at(2), 1u);
    EXPECT_EQ(r.landed[1].at(5), 3u);
    EXPECT_EQ(r.landed[2].at(4), 3u);
    // The translation itself does not look at the lists for block 0.
    u32 phys[MAX_SOCKET_NUM];
    static_cast<BBMgr_Skip*>(s)->BlockNumTranslate(0, phys, 7);
    EXPECT_EQ(phys[1], 0u);
    s->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[1], 2u);
}

TEST_F(SkipJobTest, MlcSchemesLeaveTheirPagesErased) {
    std::set<std::pair<u32, u32>> mlc, mlc2;
    for (u32 pg : {2, 3, 4, 5})
        mlc.emplace(0, pg);
    for (u32 pg = 4; pg <= 9; ++pg)
        mlc2.emplace(0, pg);
    struct Case {
        u32 id;
        const std::set<std::pair<u32, u32>>* left_out;
    } cases[] = {{0x62, &mlc}, {0x8A, &mlc2}, {0xB0, &mlc2}, {0xBA, &mlc2}};
    image_make(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(3);
        BadBlockMgr* s = build(c.id, p);
        const JobResult r = program(s, kBad);
        EXPECT_EQ(r.left_out, *c.left_out);
        // Read stores every page at its image position.
        u8* dst = nullptr;
        s->PageDataGetRead(0, 4, dst, m_window);
        EXPECT_EQ(dst, image_page(0, 4));
        release();
    }
}

TEST_F(SkipJobTest, Mlc3LeavesBlankPagesErasedInProgramRunsOnly) {
    image_make(2);
    std::memset(image_page(0, 1), 0xFF, kPageBytes);
    std::memset(image_page(1, 7), 0xFF, kPageBytes);
    std::memset(image_page(1, 8), 0xFF, kPageBytes);
    image_page(1, 8)[kPageBytes - 1] = 0xFE;  // the last spare byte differs
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(2);
    BadBlockMgr* s = build(0x8B, p);
    JobResult r = program(s, kBad, 3);
    const std::set<std::pair<u32, u32>> blank = {{0, 1}, {1, 7}};
    EXPECT_EQ(r.left_out, blank);
    EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);
    for (int op : {10, 13}) {
        r = program(s, kBad, op);
        EXPECT_TRUE(r.left_out.empty()) << op;
    }
}

}  // namespace
