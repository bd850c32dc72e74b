// "Monahans_FX41_MIX" on the simulated programmer: the first six blocks
// through the relocation table, the blocks after them in the FlashFX area
// as that scheme's own device moved by six, the block-map pages with the
// FlashFX spare tag, and the image the composite refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbm/SchemeKit.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"

namespace {

using kit_test::BadLists;
using kit_test::Bytes;

const u32 kMix = 0xEC;

class CompositeJob : public kit_test::GeometryJob {};

// M = 6, R = 5: the relocation reserve is 1019..1023, the FlashFX area
// blocks 6..1018 (1013 blocks of its own). Bad blocks of the FlashFX area
// stay outside the window here, so its window blocks land on their own
// numbers.
TEST_F(CompositeJob, EachBlockGoesToItsInnerScheme)
{
    host().feature_set("MON: Number of Reserved blocks", 5);
    const BadLists bad = {{{}, {2}, {500, 1018}, {3, 500}}};
    factory_bad(bad);
    power_up(kMix);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    EXPECT_TRUE(logged(
        "Monahans Managed Area takes #6 blocks(in the front of the chip) and reserved #5 blocks "
        "for BB(at the end of the chip)\n"));
    EXPECT_TRUE(logged("Bad blocking scheme = Monahans BBM"));
    EXPECT_TRUE(logged("Bad blocking scheme = Datalight FlashFX Pro 4.1"));
    const u32 maps = scheme()->NumBlocksProgGet() - 2;  // the block-map blocks: maps, maps + 1
    ASSERT_GT(maps, 8u);
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, maps));
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, maps + 1));
    for (u32 b = 1019; b < 1024; ++b)
        EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(5), 0);
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(6), 15);

    window_make(0, 8);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    // The relocation table lists every bad block of the socket, the
    // FlashFX area's too, with replacements from 1023 down.
    const std::vector<std::vector<u32>> tables = {
        {}, {2, 1023}, {500, 1023, 1018, 1022}, {3, 1023, 500, 1022}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        const Bytes t = dev_page(i, 0, 63);
        EXPECT_EQ(t[0], 0x4E);
        EXPECT_EQ(t[1], 0x52);
        EXPECT_EQ(t[2], tables[i].size() / 2);
        for (size_t k = 0; k < tables[i].size(); ++k)
            EXPECT_EQ(t[4 + 2 * k] | t[5 + 2 * k] << 8, tables[i][k]) << "field " << k;
        for (u32 lb = 0; lb < 8; ++lb) {
            u32 pb = lb;
            if ((i == 1 && lb == 2) || (i == 3 && lb == 3))
                pb = 1023;
            for (u32 pg = 0; pg < 63; pg += 31)
                EXPECT_EQ(dev_page(i, pb, pg), window_page(lb, pg))
                    << "logical " << lb << " page " << pg;
        }
    }

    // The block-map pages: the area's highest free pair below the reserve
    // (DUT 2: 1016 and 1017, 1018 being bad), page 0 tagged at spare 0; the
    // other pages are image data.
    window_make(maps, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const Bytes tag = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    for (int i = 0; i < 4; ++i) {
        const u32 top = i == 2 ? 1017 : 1018;
        for (u32 k = 0; k < 2; ++k) {
            const u32 b = top - 1 + k;
            const Bytes p = dev_page(i, b, 0);
            EXPECT_EQ(Bytes(p.begin() + 2048, p.begin() + 2056), tag)
                << "DUT " << i << " block " << b;
            EXPECT_EQ(dev_page(i, b, 1), window_page(maps + k, 1)) << "DUT " << i << " block " << b;
        }
    }
}

// The FlashFX area's reserve is 23 blocks, two of them the block-map pair:
// with 22 bad blocks in the area the FlashFX scheme fails socket index 3,
// which then has no block anywhere in the area (not one just below it,
// the area start added to "no block"), while the other sockets keep theirs.
TEST_F(CompositeJob, ASocketTheFlashFxSchemeFailsHasNoBlockInTheArea)
{
    host().feature_set("MON: Number of Reserved blocks", 5);
    BadLists bad;
    for (u32 b = 100; b < 122; ++b)
        bad[3].push_back(b);
    factory_bad(bad);
    power_up(kMix);
    EXPECT_EQ(host().failed_dut_mask() & 0x8, 0x8);
    const u32 top = scheme()->NumBlocksProgGet();
    for (u32 b : {6u, 7u, 100u, 500u, top - 2, top - 1}) {
        u32 phys[MAX_SOCKET_NUM];
        scheme()->BlockNumTranslate(b, phys);
        EXPECT_EQ(phys[3], SocketBlockMap::NO_BLOCK) << b;
        EXPECT_LT(phys[0], 1019u) << b;
        EXPECT_GE(phys[0], 6u) << b;
    }
}

class CompositeSettings : public bbm_test::SchemeTest {};

TEST_F(CompositeSettings, RefusedLayouts)
{
    // Without the reserve setting the composite takes M - 1 and the inner
    // relocation scheme asks for the setting.
    BadBlockMgr* s = build(kMix, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553,
                              "Missed Special Feature 'MON: Number of Reserved blocks'");
    const std::vector<std::string>& log = host.event_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "Monahans Managed Area takes #6 blocks(in the front of the chip) and "
                        "reserved #5 blocks for "
                        "BB(at the end of the chip)\n"),
              log.end());
    release();

    host.feature_set("MON: Number of Reserved blocks", 5);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.img_blocks = 11;
    s = build(kMix, p, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553,
                              "Image blks do not exceed the Monahans and reserved blks");
    release();

    p = params();
    p.page_size = 4096;
    p.spare_size = 128;
    s = build(kMix, p, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553,
                              "Only 2048 page devices supportted by this BBM now");
    release();
}

}  // namespace
