// "Skip with Specail Bad Block Mark": the mark array it hands the engine from
// words 0 and 5 and the offset, what it refuses, and the masks on a 16-bit
// device in a whole job.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "tests/kit/SchemeJob.h"
#include "tests/kit/SkipScheme.h"
#include "tests/schemes/skip/SkipJob.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::MarkCodes;
using skip_test::SchemeJob;
using skip_test::SkipSchemeTest;
using Mark = sim::NandDevice::MarkByte;

TEST_F(SkipSchemeTest, SpecialMarkArrayTakesWords0And5AndTheOffset)
{
    struct Case {
        u8 width;
        bool masks_given;
        u32 offset, masks;
        std::map<u32, u16> codes;
    } cases[] = {
        {8, false, 0, 0, {{0, 3}, {5, 3}, {31, 15}}},
        {8, false, 5, 0, {{0, 3}, {5, 3}, {31, 15}}},
        {8, true, 2, 1, {{0, 3}, {2, 3}, {5, 3}, {31, 15}}},  // masks mean nothing on x8
        {8, false, 30, 0, {{0, 3}, {5, 3}, {30, 3}, {31, 15}}},
        {8, false, 31, 0, {{0, 3}, {5, 3}, {31, 15}}},
        {16, false, 7, 0, {{0, 1}, {5, 1}, {7, 1}, {31, 15}}},
        {16, true, 7, 1, {{0, 3}, {5, 3}, {7, 3}, {31, 15}}},
        {16, true, 7, 2, {{0, 5}, {5, 5}, {7, 5}, {31, 15}}},
        {16, false, 2, 0, {{0, 1}, {5, 1}, {31, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x" << int(c.width) << " offset " << c.offset);
        host.feature_set("Bad Block Marker Offset", c.offset);
        if (c.masks_given)
            host.feature_set("Bad Block Mark Masks", c.masks);
        else
            host.feature_erase("Bad Block Mark Masks");
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        BadBlockMgr* s = build(0x3C, p);
        EXPECT_TRUE(s->HasSpecialBBmark());
        ASSERT_NE(s->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(MarkCodes(s->GetSpecialBBmark(), 32), c.codes);
        // A second Initialize keeps the array it has.
        u16* codes = s->GetSpecialBBmark();
        s->Initialize();
        EXPECT_EQ(s->GetSpecialBBmark(), codes);
        release();
    }
    EXPECT_EQ(host.allocations_live(), 0u);
}

TEST_F(SkipSchemeTest, SpecialMarkArrayRefusesWhatWouldLeaveMarksUnread)
{
    struct Case {
        u8 width;
        bool offset_given;
        u32 offset, masks;
        const char* error;
    } cases[] = {
        {8, false, 0, 0, "Missing parameter: Bad Block Marker Offset"},
        {8, true, 32, 0, "Invalid setting for \"Bad Block Marker Offset\""},
        {16, true, 0xFFFFFFFF, 0, "Invalid setting for \"Bad Block Marker Offset\""},
        {16, true, 7, 3, "Invalid setting for \"Bad Block Mark Masks\""},
        {32, true, 7, 0, "device data width specified niether 16 nor 8!?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        if (c.offset_given)
            host.feature_set("Bad Block Marker Offset", c.offset);
        else
            host.feature_erase("Bad Block Marker Offset");
        host.feature_set("Bad Block Mark Masks", c.masks);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        BadBlockMgr* s = build(0x3C, p, false);
        ExpectHostError([&] { s->Initialize(); }, 553, c.error);
        EXPECT_EQ(host.errors().back().file, "BBMgr_Skip_BBMark");
        EXPECT_EQ(s->GetSpecialBBmark(), nullptr);
        release();
    }
    EXPECT_EQ(host.allocations_live(), 0u);
}

// On a 16-bit device the masks setting picks which byte of words 0, 5 and
// the offset word carries the mark.
TEST_F(SchemeJob, SpecialMarkMasksOnA16BitDevice)
{
    struct Case {
        u32 masks;
        u8 bad;  // DUTs on which block 10 counts bad
    } cases[] = {{0, 0x3}, {1, 0x2}, {2, 0x1}};
    sim::NandParams x16;
    x16.geo.bus_width = 16;
    // The device definition turned into a 16-bit one for this test only.
    struct WidthGuard {
        DEVPARMS& parms;
        u8 width;
        ~WidthGuard() { parms.data_width = width; }
    } guard{HYN_H27U1G8F2BTR_J207_TSOP48_DevParms,
            HYN_H27U1G8F2BTR_J207_TSOP48_DevParms.data_width};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            prog().socket_fill(i, x16);
        // Words are sent high byte first: spare byte 2w is the high byte of
        // spare word w. DUT 0 marks the high bytes of words 0, 5 and 7,
        // DUT 1 their low bytes.
        dev(0).mark_bad(10, {Mark{0, 0, 0x00}, Mark{0, 10, 0x00}, Mark{0, 14, 0x00}});
        dev(1).mark_bad(10, {Mark{0, 1, 0x00}, Mark{0, 11, 0x00}, Mark{0, 15, 0x00}});
        host().feature_set("Bad Block Marker Offset", 7);
        host().feature_set("Bad Block Mark Masks", c.masks);
        guard.parms.data_width = 16;
        power_up(0x3C);
        const u8* info = m_engine->PrimaryBadBlockInfoGet();
        EXPECT_EQ(info[10], c.bad);
        u32 others = 0;
        for (u32 b = 0; b < 1024; ++b)
            others += b != 10 && info[b] != 0;
        EXPECT_EQ(others, 0u);
        EXPECT_TRUE(host().miscompares().empty());
        m_alg->PowerDown();
        m_module.destroy();
        m_module.unload();
    }
}

}  // namespace
