// What the skip schemes answer on their own, outside a job: how many
// logical blocks they count, translations past the device, and the settings
// and geometries they refuse. Whole jobs are in PlacementJobTest.
#include <gtest/gtest.h>

#include <string>

#include "tests/skip/SkipScheme.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::BadLists;
using skip_test::SkipSchemeTest;

TEST_F(SkipSchemeTest, SchemesUnderOtherNamesCountLikeSkipBadBlocks)
{
    struct Case {
        u32 id;
        u32 count, full_count;  // NumBlocksProgGet with 8 image blocks and a whole device
    } cases[] = {{0x1, 8, 1004},  {0x17, 8, 1004}, {0x96, 8, 1004}, {0xC0, 8, 1004},
                 {0xFB, 8, 1004}, {0xF2, 9, 1005}, {0xB5, 8, 1004}, {0x116, 8, 1004},
                 {0x3C, 8, 1004}, {0x62, 8, 1004}, {0x8A, 8, 1004}, {0xB0, 8, 1004},
                 {0xBA, 8, 1004}, {0x8B, 8, 1004}, {0xFE, 8, 1004}};
    host.feature_set("Bad Block Marker Offset", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        release();

        s = build(c.id);
        EXPECT_EQ(s->NumBlocksProgGet(), c.full_count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.full_count);
        release();
    }
}

TEST_F(SkipSchemeTest, TranslationBeyondTheDeviceIsError40)
{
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

TEST_F(SkipSchemeTest, ProtectedAreaSchemesRefuseWhatTheyCannotHold)
{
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

TEST_F(SkipSchemeTest, PrivateAreaSettingIsChecked)
{
    BadBlockMgr* s = nullptr;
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

TEST_F(SkipSchemeTest, Block0OnlyKeepsTheHostsChoiceOfTheLastBlock)
{
    // The host's own selection of the last block stays; the image's blocks
    // are counted.
    host.block_maps_reset(1024, true);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
    BadBlockMgr* s = build(0xD1, p);
    EXPECT_TRUE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1023));
    EXPECT_EQ(s->NumBlocksProgGet(), 8u);
}

}  // namespace
