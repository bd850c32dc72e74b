// The flash bad-block table's codes: the known vectors, the Reed-Solomon
// sector code against the table-driven register division it is described
// by, the BCH code against long division by its published generator, the
// two-bit table against the published two-bit convention, and both sector
// orders.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes/table/FlashBbtCodecs.h"
#include "tests/bbm/CodecReference.h"
#include "tests/kit/FlashBbtReference.h"

namespace {

using ref::Bytes;
using ref::Hex;
using table_test::Rs9ByRegisters;

Bytes Rs9(const Bytes& sector, bool full = false)
{
    Bytes code(RS9_CODE_BYTES);
    Rs9SectorCode(sector.data(), code.data(), full);
    return code;
}

Bytes TableSector(const char* sig)
{
    Bytes s(519, 0xFF);
    std::memcpy(&s[512], sig, 4);
    s[516] = 0x01;
    return s;
}

TEST(FlashBbtCodes, ReedSolomonSectorVectors)
{
    struct Case {
        const char* name;
        Bytes sector;
        bool full;
        const char* code;
    } cases[] = {
        {"519 x 0x00", Bytes(519, 0x00), false, "0F BD B0 78 C0 40 41 B5 28"},
        {"519 x 0xFF (erased)", Bytes(519, 0xFF), false, "FF FF FF FF FF FF FF FF FF"},
        {"main table, no bad blocks", TableSector("Bbt0"), false, "C8 7C A1 AC F5 D9 62 B7 EB"},
        {"mirror, no bad blocks", TableSector("1tbB"), false, "C8 2B 8B C6 30 9A EB 9B 35"},
        {"full last symbol, 520 x 0x00", Bytes(520, 0x00), true, "22 96 87 C2 5A 61 92 9D 04"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Rs9(c.sector, c.full), Hex(c.code)) << c.name;
    // The longer last symbol changes nothing while byte 519 is erased.
    Bytes s = ref::Random(520, 7);
    s[519] = 0xFF;
    EXPECT_EQ(Rs9(s, true), Rs9(s));
}

TEST(FlashBbtCodes, ReedSolomonAgreesWithTheRegisterDivision)
{
    for (u32 seed = 1; seed <= 20; ++seed) {
        const Bytes s = ref::Random(519, seed);
        EXPECT_EQ(Rs9(s), Rs9ByRegisters(s)) << "seed " << seed;
    }
    // calc_ecc leaves out[0..6] alone and writes the code after them.
    const Bytes s = ref::Random(519, 99);
    Bytes out(16, 0x5A);
    EXPECT_EQ(calc_ecc(s.data(), out.data()), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 7), Bytes(7, 0x5A));
    EXPECT_EQ(Bytes(out.begin() + 7, out.end()), Rs9ByRegisters(s));
}

TEST(FlashBbtCodes, BchVectorsAndLongDivisionByThePublishedGenerator)
{
    const u64 published = 0x1381A10BDA2D8Full;
    const std::vector<u32> g = ref::ConjugateClosureGenerator({13, 0x2E91}, {1, 3, 5, 7});
    ASSERT_EQ(g.size(), 53u);
    for (u32 k = 0; k < 53; ++k)
        EXPECT_EQ(g[k], (published >> k) & 1u) << "x^" << k;
    struct Case {
        Bytes data;
        const char* code;
    } cases[] = {
        {Bytes(512, 0xFF), "E6 AB A8 AE 6F 98 90 00"},
        {Bytes(512, 0x00), "00 00 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        Bytes code(8, 0x77);
        EXPECT_EQ(BCH_4bits_m13(c.data.data(), code.data(), 512, 8), 0);
        EXPECT_EQ(code, Hex(c.code));
    }
    for (u32 seed = 1; seed <= 8; ++seed) {
        const Bytes d = ref::Random(512, seed);
        Bytes code(8);
        BCH_4bits_m13(d.data(), code.data(), 512, 8);
        EXPECT_EQ(code, table_test::Bch4ByDivision(d.data())) << "seed " << seed;
    }
    Bytes code(8, 0x77);
    EXPECT_EQ(BCH_4bits_m13(Bytes(512).data(), code.data(), 511, 8), -1);
    EXPECT_EQ(BCH_4bits_m13(Bytes(512).data(), code.data(), 512, 7), -1);
    EXPECT_EQ(code, Bytes(8, 0x77));
}

// The published two-bit table convention (as boot loaders and Linux MTD
// read it): block b's two bits at byte b >> 2, shift (b & 3) << 1; 3 good,
// 0 bad.
u32 PublishedBits(const Bytes& t, u32 b)
{
    return (t[b >> 2] >> ((b & 3) << 1)) & 3u;
}

TEST(FlashBbtCodes, TwoBitTableFollowsThePublishedConvention)
{
    struct Case {
        std::vector<u32> bad;
        const char* first_bytes;
    } cases[] = {
        {{5, 6, 7}, "FF 03 FF FF"},
        {{9}, "FF FF F3 FF"},
        {{5, 7, 15, 1021}, "FF 33 FF 3F"},
        {{0, 3, 4}, "3C FC FF FF"},
    };
    for (const Case& c : cases) {
        Bytes t(256, 0xFF);
        for (u32 b : c.bad)
            FlashBbtMarkBad(t.data(), 256, b);
        EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), Hex(c.first_bytes));
        for (u32 b = 0; b < 1024; ++b) {
            const bool bad = std::find(c.bad.begin(), c.bad.end(), b) != c.bad.end();
            ASSERT_EQ(PublishedBits(t, b), bad ? 0u : 3u) << "block " << b;
            ASSERT_EQ(FlashBbtBlockBad(t.data(), b), bad) << "block " << b;
        }
    }
    Bytes t(256, 0xFF);
    FlashBbtMarkBad(t.data(), 256, 1024);  // beyond the table: nothing
    EXPECT_EQ(t, Bytes(256, 0xFF));
    EXPECT_EQ(FlashBbtBytes(1024), 256u);
    EXPECT_EQ(FlashBbtBytes(1023), 256u);
    EXPECT_EQ(FlashBbtBytes(1025), 257u);
    t[0] = 0xBD;  // codes 01 and 10 are not bad
    EXPECT_FALSE(FlashBbtBlockBad(t.data(), 0));
    EXPECT_FALSE(FlashBbtBlockBad(t.data(), 3));
    EXPECT_EQ(FlashBbtSignature(ref::Ascii("Bbt0").data()), 1);
    EXPECT_EQ(FlashBbtSignature(ref::Ascii("1tbB").data()), 2);
    EXPECT_EQ(FlashBbtSignature(ref::Ascii("Bbt1").data()), 0);
}

TEST(FlashBbtCodes, SectorOrdersPlaceEveryByteAndComeBack)
{
    struct Case {
        u32 chunk;  // spare bytes per sector
    } cases[] = {{16}, {8}};
    for (const Case& c : cases) {
        Bytes logical(2112);
        for (u32 k = 0; k < 2112; ++k)
            logical[k] = static_cast<u8>(k * 13 + (k >> 8));
        Bytes page = logical;
        ASSERT_TRUE(SectorOrderFromLogical(page.data(), 2048, 64, 4, 512, c.chunk));
        const u32 step = 512 + c.chunk;
        for (u32 i = 0; i < 4; ++i) {
            for (u32 k = 0; k < 512; ++k)
                ASSERT_EQ(page[i * step + k], logical[512 * i + k]) << "sector " << i;
            for (u32 k = 0; k < c.chunk; ++k)
                ASSERT_EQ(page[i * step + 512 + k], logical[2048 + c.chunk * i + k]);
        }
        for (u32 k = 4 * step; k < 2112; ++k)
            ASSERT_EQ(page[k], logical[2048 + 4 * c.chunk + (k - 4 * step)]);
        ASSERT_TRUE(SectorOrderToLogical(page.data(), 2048, 64, 4, 512, c.chunk));
        EXPECT_EQ(page, logical);
    }
    Bytes page(2112, 0x11);
    EXPECT_FALSE(SectorOrderFromLogical(page.data(), 2048, 64, 4, 512, 17));
    EXPECT_FALSE(SectorOrderFromLogical(page.data(), 4096, 128, 4, 512, 16));
    EXPECT_EQ(page, Bytes(2112, 0x11));
}

}  // namespace
