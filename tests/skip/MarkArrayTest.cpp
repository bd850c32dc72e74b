// The special bad-block mark arrays the skip schemes hand the engine.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/skip/SkipScheme.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::SkipSchemeTest;

// The codes of an array other than "ignore": entry -> code, up to and
// including the end code.
std::map<u32, u16> MarkCodes(const u16* codes, u32 limit) {
    std::map<u32, u16> m;
    for (u32 n = 0; n < limit; ++n) {
        if (codes[n] != 0)
            m[n] = codes[n];
        if (codes[n] == 15)
            break;
    }
    return m;
}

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

TEST_F(SkipSchemeTest, FixedMarkArraysOfTheProtectedAndRenamedSchemes)
{
    struct Case {
        u32 id;
        u8 width;
        bool special;  // judged by the engine with the array
        u32 entries;
        std::map<u32, u16> codes;
    } cases[] = {
        {0x58, 8, false, 64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}},
        {0x58, 16, false, 64, {{0, 1}, {63, 15}}},
        {0x5E, 8, false, 64, {{5, 3}, {63, 15}}},
        {0x5E, 16, false, 64, {{0, 1}, {63, 15}}},
        {0x96, 8, true, 64, {{5, 3}, {63, 15}}},
    };
    host.feature_set("Required good block area: Start block", 0);
    host.feature_set("Required good block area: Number of blocks", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << " x" << std::dec
                                        << int(c.width));
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->HasSpecialBBmark(), c.special);
        ASSERT_NE(s->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(MarkCodes(s->GetSpecialBBmark(), c.entries), c.codes);
        release();
    }
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.bus_width = 16;
    BadBlockMgr* s = build(0x96, p, false);
    ExpectHostError([&] { s->Initialize(); }, 553, "device data width specified niether 16 nor 8!?");
    release();
    EXPECT_EQ(host.allocations_live(), 0u);
}

TEST_F(SkipSchemeTest, NoMemoryForAMarkArrayIsReported)
{
    host.feature_set("Bad Block Marker Offset", 7);
    const u32 ids[] = {0x3C, 0x58, 0x96};
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr* s = build(id, false);
        // The base lists come from the heap; the array is the only host
        // memory Initialize asks for.
        host.malloc_refuse_after(0);
        ExpectHostError([&] { s->Initialize(); }, 553, "No memory for the bad block mark array");
        host.malloc_allow();
        release();
    }
}

}  // namespace
