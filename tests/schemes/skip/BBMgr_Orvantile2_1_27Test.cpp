// The later "Orvantile2" layout: regions of four blocks, the language copies
// and the tables relocated per socket with their ECC words.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "tests/schemes/skip/Orvantile2Scheme.h"

namespace {

using namespace orvantile2_test;

TEST_F(Orvantile2, LaterLayoutRegionsOfFourAndLanguageCopies)
{
    host.feature_set("Orvantile2 - language cnt", 4);
    image(2048);
    put(80, 0, 80 * kBB);  // to region 8 + 2
    put(84, 8, 85 * kBB);  // to region 9 + 2
    start(kLater, 140);
    bad({{{}, {65}, {}, {}}});

    // DUT 0: region 0 = 65, pairs from 66, runs of four at 80 and 84.
    // DUT 1 (65 bad): 66, pairs from 67, runs at 81 and 85.
    struct T {
        u32 blk;
        u32 p[2];
    };
    const T table[] = {{65, {65, 66}},   {66, {66, 67}},    {67, {67, 68}},    {79, {79, 80}},
                       {80, {80, 81}},   {83, {83, 84}},    {84, {84, 85}},    {87, {87, 88}},
                       {88, {128, 128}}, {129, {129, 129}}, {455, {455, 455}}, {456, {456, 456}}};
    for (const T& t : table)
        for (u32 i = 0; i < 2; ++i)
            EXPECT_EQ(phys(i, t.blk), t.p[i]) << "DUT " << i << " logical " << t.blk;

    std::map<u32, u32> slots = {{0, 1},    {1, 65},   {2, 66},   {22, 129}, {23, 129},
                                {24, 385}, {25, 385}, {26, 449}, {17, 81},  {18, 85},
                                {19, 85},  {20, 89},  {21, 89}};
    for (u32 i = 1; i <= 7; ++i) {
        slots[1 + 2 * i] = 65 + 2 * i;
        slots[2 + 2 * i] = 67 + 2 * i;
    }
    for (u32 c = 0; c < 4; ++c) {
        const u32 e = 456 + 398 * c;
        const u32 v[6] = {e, e + 2, e + 68, e + 68, e + 69, e + 398};
        for (u32 k = 0; k < 6; ++k)
            slots[100 + 6 * c + k] = v[k];
    }
    EXPECT_EQ(page_of(1, 0, 0), MgmtPage(slots, {65}));

    auto ecc = [](u32 word) {
        u8 b[4];
        PutBe32(b, word);
        return tools_calculate_ecc(b, 4);
    };
    // DUT 0: region 8 + 2 = 82, region 9 + 2 = 86; DUT 1: 83 and 87.
    const u32 to8[2] = {82, 83}, to9[2] = {86, 87};
    for (u32 i = 0; i < 2; ++i) {
        const u32 w80 = 80 * kBB + (to8[i] - 80) * kBB;
        const u32 w84 = 85 * kBB + (to9[i] - 85) * kBB;
        EXPECT_EQ(copy_of(i, 80), master(80, {{0, w80}})) << "DUT " << i;
        EXPECT_EQ(copy_of(i, 81), master(81, {{0, ecc(w80)}})) << "DUT " << i;
        EXPECT_EQ(copy_of(i, 84), master(84, {{8, w84}})) << "DUT " << i;
        EXPECT_EQ(copy_of(i, 85), master(85, {{8, ecc(w84)}})) << "DUT " << i;
    }
}

}  // namespace
