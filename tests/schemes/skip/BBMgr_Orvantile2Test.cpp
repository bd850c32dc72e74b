// The first "Orvantile2" layout: the management page of each socket byte for
// byte, the range translation, and the address tables relocated per socket
// with their ECC words.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "tests/schemes/skip/Orvantile2Scheme.h"

namespace {

using namespace orvantile2_test;

// First layout: slots from slot 0, the region starts 0-7 and the copies'
// pair starts; the rest follows from the device size.
std::map<u32, u32> FirstSlots(u32 slot0, const std::array<u32, 8>& r,
                              const std::array<u32, 6>& pairs)
{
    std::map<u32, u32> m = {{0, slot0}, {1, 65},   {19, 193},  {20, 193}, {21, 449},
                            {22, 449},  {23, 513}, {24, 1718}, {25, 2048}};
    for (u32 i = 0; i < 7; ++i) {
        m[2 + 2 * i] = r[i];
        m[3 + 2 * i] = r[i] + 2;
    }
    m[16] = r[7];
    m[17] = m[18] = r[7] + 3;
    for (u32 c = 0; c < 3; ++c) {
        const u32 e = 524 + 398 * c;
        m[100 + 6 * c] = pairs[2 * c];
        m[101 + 6 * c] = pairs[2 * c + 1];
        m[102 + 6 * c] = e + 68;
        m[103 + 6 * c] = e + 68;
        m[104 + 6 * c] = e + 69;
        m[105 + 6 * c] = e + 398;
    }
    return m;
}

TEST_F(Orvantile2, FirstLayoutPagesTranslationAndTablesPerSocket)
{
    image(1390);
    // Copy 0's first table (image block 524) and its ECC block 526; the
    // table at +68 (592); the region table of block 79.
    put(524, 0, 532 * kBB + 0x10);         // moves on DUT 2 (block 530 bad)
    put(524, 4, 66 * kBB);                 // logical 66 lands on 68 on DUT 1
    put(524, 8, 1 * kBB + 4);              // logical 1 lands on 2 on DUT 3
    put(524, 12, 5000 * kBB);              // beyond the device: left alone
    put(524, kBlockBytes - 4, 525 * kBB);  // in the last spare area: 525 -> 527 on DUT 3
    put(592, 100, 600 * kBB);              // lands on 600 everywhere
    put(79, 64, 79 * kBB + 8);             // to region 7 + 2 on each socket
    start(kFirst, 100);
    bad({{{}, {66}, {70, 530}, {1, 525}}});

    const std::array<u32, 6> pairs = {524, 526, 922, 924, 1320, 1322};
    const std::array<u32, 6> pairs3 = {526, 528, 922, 924, 1320, 1322};
    const Bytes want[4] = {
        MgmtPage(FirstSlots(1, {65, 67, 69, 71, 73, 75, 77, 79}, pairs), {}),
        MgmtPage(FirstSlots(1, {67, 69, 71, 73, 75, 77, 79, 81}, pairs), {66}),
        MgmtPage(FirstSlots(1, {65, 67, 71, 73, 75, 77, 79, 81}, pairs), {70, 530}),
        MgmtPage(FirstSlots(2, {65, 67, 69, 71, 73, 75, 77, 79}, pairs3), {1, 525}),
    };
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(page_of(i, 0, 0), want[i]) << "DUT " << i << " block 0";
        EXPECT_EQ(page_of(i, 65, 0), want[i]) << "DUT " << i << " block 65";
    }

    // Logical block -> physical block per DUT.
    struct T {
        u32 blk;
        u32 p[4];
    };
    const T table[] = {
        {0, {0, 0, 0, 0}},
        {1, {1, 1, 1, 2}},
        {64, {64, 64, 64, 64}},
        {65, {65, 67, 65, 65}},
        {66, {66, 68, 66, 66}},
        {69, {69, 71, 71, 69}},
        {70, {70, 72, 72, 70}},
        {79, {79, 81, 81, 79}},
        {81, {81, 83, 83, 81}},
        {82, {192, 192, 192, 192}},
        {192, {192, 192, 192, 192}},
        {193, {193, 193, 193, 193}},
        {523, {523, 523, 523, 523}},
        {524, {524, 524, 524, 526}},
        {525, {525, 525, 525, 527}},
        {526, {526, 526, 526, 528}},
        {528, {528, 528, 528, 530}},
        {532, {532, 532, 533, 534}},
        {591, {591, 591, 591, 591}},
        {592, {592, 592, 592, 592}},
        {922, {922, 922, 922, 922}},
        {1718, {1718, 1718, 1718, 1718}},
        {2047, {2047, 2047, 2047, 2047}},
    };
    for (const T& t : table)
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(phys(i, t.blk), t.p[i]) << "DUT " << i << " logical " << t.blk;

    auto ecc = [](u32 word) {
        u8 b[4];
        PutBe32(b, word);
        return tools_calculate_ecc(b, 4);
    };
    const u32 last = kBlockBytes - 4;
    // Block 524 and its ECC block 526 per socket.
    const std::map<u32, u32> t524[4] = {
        {},
        {{4, 68 * kBB}},
        {{0, 533 * kBB + 0x10}},
        {{0, 534 * kBB + 0x10}, {8, 2 * kBB + 4}, {last, 527 * kBB}},
    };
    for (u32 i = 0; i < 4; ++i) {
        std::map<u32, u32> e;
        for (const auto& w : t524[i])
            e[w.first] = ecc(w.second);
        std::map<u32, u32> words = t524[i];
        EXPECT_EQ(copy_of(i, 524), master(524, words)) << "DUT " << i << " block 524";
        EXPECT_EQ(copy_of(i, 526), master(526, e)) << "DUT " << i << " block 526";
        EXPECT_EQ(copy_of(i, 592), master(592, {})) << "DUT " << i << " block 592";
        // Block 79's address moves to region 7 + 2: 81 or 83.
        const u32 to = i == 0 || i == 3 ? 81 : 83;
        const u32 moved = 79 * kBB + 8 + (to - 79) * kBB;
        EXPECT_EQ(copy_of(i, 79), master(79, {{64, moved}})) << "DUT " << i << " block 79";
        EXPECT_EQ(copy_of(i, 80), master(80, {{64, ecc(moved)}})) << "DUT " << i << " block 80";
    }
    EXPECT_TRUE(host.block_selected(1, 65));
}

}  // namespace
