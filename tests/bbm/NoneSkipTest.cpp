/*
 * Checks how logical block numbers become physical ones on four sockets, under the skip rule and
 * under the scheme that moves nothing. A typical test builds a handler through the fixture,
 * announces new devices, reports bad blocks by socket mask and then compares the four translated
 * numbers. The announcement has to come before the reports, because the lists belong to the
 * devices now in the sockets. Other tests check block counts, host errors, the marker offset and
 * the destructor trace through the fixture's simulated host.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"

namespace {

using bbm_test::ExpectHostError;
using bbm_test::SchemeTest;

typedef std::array<u32, 4> Phys;

struct SkipCase {
    const char* what;
    std::vector<u32> bad[4];  // listed bad blocks per DUT index
    u32 start;
    u32 blk;
    Phys expect;
};

class SkipRule : public SchemeTest {
protected:
    // The notice must come first, since one handler serves all the cases and entries left from an
    // earlier one would shift the next. With block 0 still listed on DUT 0, the {2,3} case would
    // move block 1 to 4 there.
    void list(BadBlockMgr* s, const SkipCase& c) {
        s->NewDevicesNotify();
        for (int d = 0; d < 4; ++d)
            for (u32 b : c.bad[d])
                s->ReportBadBlock(static_cast<u16>(1u << d), b);
    }
};

TEST_F(SkipRule, ImageBlocksLandOnEachSocketsGoodBlocks) {
    // Expected values follow one walk: take the listed blocks from the start upward in ascending
    // order and add one to the number for each entry not above it. For {5,6,8} and block 5, entry
    // 5 gives 6, entry 6 gives 7, and 8 lies above, so the result is 7. With start 10, {5,11} and
    // block 12, entry 5 is ignored and 11 gives 13.
    const SkipCase cases[] = {
        {"no bad blocks", {}, 0, 517, {517, 517, 517, 517}},
        {"{0}: 0 -> 1", {{0}, {}, {}, {}}, 0, 0, {1, 0, 0, 0}},
        {"{2,3}: 1 stays", {{2, 3}, {2, 3}, {2, 3}, {2, 3}}, 0, 1, {1, 1, 1, 1}},
        {"{2,3}: 2 -> 4", {{2, 3}, {2, 3}, {2, 3}, {2, 3}}, 0, 2, {4, 4, 4, 4}},
        {"{2,3}: 3 -> 5", {{2, 3}, {2, 3}, {2, 3}, {2, 3}}, 0, 3, {5, 5, 5, 5}},
        {"{0,1} on DUT 0 only", {{0, 1}, {}, {}, {}}, 0, 0, {2, 0, 0, 0}},
        {"start 10, {5,11}: 12 -> 13", {{5, 11}, {}, {}, {}}, 10, 12, {13, 12, 12, 12}},
        {"an entry at the start is skipped", {{10}, {}, {}, {}}, 10, 10, {11, 10, 10, 10}},
        {"below the start: unmoved", {{3}, {}, {}, {}}, 10, 4, {4, 4, 4, 4}},
        {"bad block at the end of a run", {{5, 6, 8}, {}, {}, {7}}, 0, 5, {7, 5, 5, 5}},
        {"entries in any order", {{9, 4, 5}, {}, {}, {}}, 0, 6, {8, 6, 6, 6}},
        {"each socket its own", {{1}, {0, 1, 2}, {}, {1, 2, 3, 4}}, 0, 1, {2, 4, 1, 5}},
    };
    BadBlockMgr* s = build(0x1);
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.what);
        list(s, c);
        Phys viaSkip{}, viaBase{};
        static_cast<BBMgr_Skip*>(s)->BlockNumTranslate(c.blk, viaSkip.data(), c.start);
        s->BlockNumTranslate_Skip(c.blk, viaBase.data(), c.start);
        EXPECT_EQ(viaSkip, c.expect);
        EXPECT_EQ(viaBase, c.expect);
        // The two-argument form takes no start block, so it is comparable only where the case
        // starts at 0.
        if (c.start == 0) {
            Phys viaTable{};
            s->BlockNumTranslate(c.blk, viaTable.data());
            EXPECT_EQ(viaTable, c.expect);
        }
    }
}

TEST_F(SkipRule, ResultsBeyondTheDevice) {
    BadBlockMgr* s = build(0x1);
    // Block 1020 passes four bad blocks on DUT 2 and ends at 1024, one past the last block of the
    // device.
    SkipCase c = {"", {{}, {}, {1020, 1021, 1022, 1023}, {}}, 0, 1020, {}};
    list(s, c);
    active(0xB);  // DUT 2 not in the job
    Phys phys{};
    // The base rule reports only for sockets in the job.
    s->BlockNumTranslate_Skip(1020, phys.data(), 0);
    EXPECT_EQ(phys, (Phys{1020, 1020, 1024, 1020}));
    active(0xF);
    ExpectHostError([&] { s->BlockNumTranslate_Skip(1020, phys.data(), 0); }, 40);
    EXPECT_EQ(host.errors().back().file, "BadBlockMgr");
    // The skip scheme reports for every socket.
    active(0xB);
    ExpectHostError([&] { s->BlockNumTranslate(1020, phys.data()); }, 40);
    EXPECT_EQ(host.errors().back().file, "BBMgr_Skip");
    EXPECT_FALSE(host.errors().back().has_message);

    // Near the top of the 32-bit range the walk does not wrap back into
    // the device.
    c = {"", {{0xFFFFFFFF, 0, 1}, {}, {}, {}}, 0, 0xFFFFFFFF, {}};
    list(s, c);
    // Adding one here would wrap the number to 0, which looks like a block inside the device.
    // Staying at 0xFFFFFFFF keeps it out of range, so the translation that follows still reports
    // error 40.
    s->SkipRuleApply(0xFFFFFFFF, phys.data(), 0);
    EXPECT_EQ(phys[0], 0xFFFFFFFFu);
    ExpectHostError([&] { s->BlockNumTranslate(0xFFFFFFFF, phys.data()); }, 40);
}

TEST_F(SchemeTest, BlockCountsLeaveRoomForTheAllowedBadBlocks) {
    BadBlockMgr* none = build(0x0);
    EXPECT_EQ(none->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(none->NumBlocksReadGet(), 1024u);
    release();
    BadBlockMgr* skip = build(0x1);
    // 1024 blocks less the 20 allowed bad ones leave 1004. The image of 10 blocks further down is
    // smaller than that and sets the count itself.
    EXPECT_EQ(skip->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(skip->NumBlocksReadGet(), 1004u);
    release();

    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.img_blocks = 10;
    skip = build(0x1, p);
    EXPECT_EQ(skip->NumBlocksProgGet(), 10u);
    release();
    p.img_blocks = 2000;
    none = build(0x0, p);
    // An image of 2000 blocks is cut to the device's 1024 for programming, while the read count
    // keeps 2000.
    EXPECT_EQ(none->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(none->NumBlocksReadGet(), 2000u);
}

// With the most bad blocks a socket may keep, every logical block below the
// count still lands inside the device, once, on a good block.
TEST_F(SkipRule, FullListStillFitsTheImage) {
    BadBlockMgr* s = build(0x1);
    SkipCase c = {"", {{}, {}, {}, {}}, 0, 0, {}};
    for (u32 i = 0; i < 20; ++i) {
        c.bad[0].push_back(1004 + i);   // all at the end
        c.bad[1].push_back(i);          // all at the start (block 0 fails the socket)
        c.bad[2].push_back(3 + 50 * i); // spread
    }
    list(s, c);
    for (int d = 0; d < 3; ++d) {
        std::vector<bool> used(1024, false);
        // Bad blocks are marked as used beforehand, so the single lookup below catches both a hit
        // on a bad block and two logical blocks sharing a physical one.
        for (u32 b : c.bad[d])
            used[b] = true;
        // 1004 logical blocks and 20 bad ones fill the device exactly: on DUT 1, block 1003 has to
        // land on 1023.
        for (u32 blk = 0; blk < s->NumBlocksProgGet(); ++blk) {
            Phys phys{};
            s->BlockNumTranslate(blk, phys.data());
            // Has to precede the lookup in used, which holds 1024 entries and is indexed without a
            // bounds check.
            ASSERT_LT(phys[d], 1024u) << "DUT " << d << " block " << blk;
            ASSERT_FALSE(used[phys[d]]) << "DUT " << d << " block " << blk << " -> " << phys[d];
            used[phys[d]] = true;
        }
    }
}

TEST_F(SchemeTest, NoneWritesBlockForBlockAndFailsNoSocket) {
    BadBlockMgr* s = build(0x0);
    s->NewDevicesNotify();
    for (u32 b = 0; b < 30; ++b)
        s->ReportBadBlock(0xF, b);
    Phys phys{};
    s->BlockNumTranslate(5, phys.data());
    EXPECT_EQ(phys, (Phys{5, 5, 5, 5}));
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.miscompares().empty());
    // Thirty reports leave 21 listed entries, one above the limit of 20, and still no socket
    // fails.
    EXPECT_EQ(s->m_bad_blk_listed[0], 21u);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
}

TEST_F(SchemeTest, NoneTakesTheMarkOffsetSetting) {
    host.feature_set("Bad Block Marker Offset", 1);
    EXPECT_EQ(build(0x0)->GetBadBlockMarkOffset(), 48u);
    release();
    host.feature_set("Bad Block Marker Offset", 2);
    EXPECT_EQ(build(0x0)->GetBadBlockMarkOffset(), 0u);
    release();

    // Offset 48 on another page size: refused, and the pool slot given back.
    host.feature_set("Bad Block Marker Offset", 1);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.page_size = 512;
    p.spare_size = 16;
    // build is bypassed because Construct itself raises the error, so the handler type that build
    // would set is set here.
    host.feature_set("Bad block handling type", 0);
    ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 553,
                    "Invalid setting for \"BB Marker Offset\"");
    EXPECT_EQ(host.errors().back().file, "BBMgr_None");
    EXPECT_EQ(pPSCurPtrNum, 0u);
}

TEST_F(SchemeTest, RenamedSkipSchemesBehaveAsSkip) {
    for (u32 id : {0xB5u, 0x116u}) {
        BadBlockMgr* s = build(id);
        ASSERT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
        s->NewDevicesNotify();
        s->ReportBadBlock(0x1, 2);
        Phys phys{};
        s->BlockNumTranslate(2, phys.data());
        EXPECT_EQ(phys, (Phys{3, 2, 2, 2}));
        EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
        // Drops earlier debug text so that only the destructor lines remain, derived class first.
        rt::debug_clear();
        release();
        EXPECT_EQ(rt::debug_text(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    }
}

}  // namespace
