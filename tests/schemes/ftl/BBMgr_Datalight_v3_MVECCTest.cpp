// Whole jobs of the FlashFX 3.0 scheme with Marvell ECC on the simulated
// programmer: the sequential map on four devices with different bad blocks,
// both block-map pages byte for byte with their six-byte sector codes, and
// what stayed erased in the reserve.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/soc/MonahansEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxJob.h"

namespace flashfx_test {
namespace {

using bbm_test::ExpectHostError;
using kit_test::BadLists;

const BadLists kSeqBad = {{{}, {5, 1023}, {7, 1000, 1022}, {5, 1019}}};
const Layouts kSeqLayouts = {{
    {1022, {}, {{0, kBmp}, {1, kBmp}}},
    {1021, {{5, 1020}}, {{0, kBad}, {1, kBmp}, {2, kBmp}, {3, kRepl | 5}}},
    // 1022 bad leaves good 1023 out of the pair; reserve block 1000 needs
    // no replacement.
    {1020, {{7, 1019}}, {{0, kBad}, {1, kBad}, {2, kBmp}, {3, kBmp}, {4, kRepl | 7}}},
    // The walk ends at the last replacement: 1019's entry stays free.
    {1022, {{5, 1021}}, {{0, kBmp}, {1, kBmp}, {2, kRepl | 5}}},
}};

TEST_F(FlashFxJob, MarvellEccMapAndSixByteSectorCodes)
{
    factory_bad(kSeqBad);
    power_up(0x8E);
    ASSERT_TRUE(host().miscompares().empty());
    ImageWindow(4, 4, kSeqLayouts);
    BmpWindow(1000, kSeqLayouts, [&](int i, u32 copy) {
        Bytes p = BmpPage(geo(), kHeader1024, kSeqLayouts[i].entries, copy);
        for (u32 j = 0; j < 4; ++j)
            EXPECT_EQ(ECC_Monahans_6BYTE(&p[512 * j], &p[2048 + 40 + 6 * j], 1), 0);
        return p;
    });
    // A blank sector's code is six zero bytes: the map's free tail.
    const Bytes p = dev_page(0, 1022, 0);
    EXPECT_EQ(Bytes(p.begin() + 2048 + 58, p.end()), Bytes(6, 0x00));
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ReserveUntouched(i, 1000, kSeqLayouts[i]);
}

// A bad block at the RBA start (1000) takes its turn in the walk: the bad
// reserve blocks its candidate meets are entered as not usable, though 1000
// itself gets no entry; reserve blocks the walk never reaches stay
// undescribed. By hand, the pair in 1023/1022 and one candidate per bad
// block from 1021 down.
const BadLists kStartBad = {
    {{7}, {5, 1000, 1019, 1020}, {1, 2, 3, 4, 5, 6, 7, 8, 1000, 1013}, {1000, 1021}}};
Layouts StartLayouts()
{
    Layouts at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = {1022, {}, {{0, kBmp}, {1, kBmp}}};
    at[0].replaced = {{7, 1021}};
    at[0].entries[2] = kRepl | 7;
    // 1000's candidate is 1020, then 1019: both bad.
    at[1].replaced = {{5, 1021}};
    at[1].entries[2] = kRepl | 5;
    at[1].entries[3] = at[1].entries[4] = kBad;
    // Blocks 1-8 go to 1021-1014; 1000's candidate is 1013, bad.
    for (u32 b = 1; b <= 8; ++b) {
        at[2].replaced[b] = 1022 - b;
        at[2].entries[1 + b] = kRepl | b;
    }
    at[2].entries[10] = kBad;
    // No image block is bad: 1000's candidate 1021 is.
    at[3].entries[2] = kBad;
    return at;
}

TEST_F(FlashFxJob, MarvellEccWalkGivesTheRbaStartBlockItsTurn)
{
    factory_bad(kStartBad);
    power_up(0x8E);
    ASSERT_TRUE(host().miscompares().empty());
    const Layouts at = StartLayouts();
    ImageWindow(0, 9, at);
    BmpWindow(1000, at, [&](int i, u32 copy) {
        Bytes p = BmpPage(geo(), kHeader1024, at[i].entries, copy);
        for (u32 j = 0; j < 4; ++j)
            ECC_Monahans_6BYTE(&p[512 * j], &p[2048 + 40 + 6 * j], 1);
        return p;
    });
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ReserveUntouched(i, 1000, at[i]);
}

TEST_F(FlashFxJob, MarvellEccOnASixteenBitBusExchangesTheCodeBytes)
{
    geometry_use(kit_test::Geometry("x16"));
    power_up(0x8E);
    window_make(1000, 2);
    ASSERT_EQ(program(), 0);
    Bytes want = BmpPage(geo(), kHeader1024, {{0, kBmp}, {1, kBmp}}, 0);
    for (u32 j = 0; j < 4; ++j) {
        u8 e[6];
        ECC_Monahans_6BYTE(&want[512 * j], e, 2);
        for (u32 b = 0; b < 6; ++b)
            want[2048 + 40 + 6 * j + b] = e[b ^ 1u];
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev_page(i, 1022, 0), want) << "DUT " << i;
}

// A 16-byte spare cannot hold the code of a sector at byte 40.
TEST_F(FlashFxJob, MarvellEccRefusesASpareTooSmallForItsCodes)
{
    geometry_use(kit_test::Geometry("Small512"));
    ExpectHostError([&] { start(0x8E); }, 552, "Spare area too small for the sector ECC");
}

}  // namespace
}  // namespace flashfx_test
