#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "bbm/EccGen.h"
#include "tests/bbm/CodecReference.h"

namespace {

using ref::Bytes;
using ref::SmartMediaByDefinition;

typedef std::array<u8, 3> Ecc;

Ecc raw(const std::vector<u8>& d) {
    Ecc e;
    EccHamming512(d.data(), e.data());
    return e;
}

Ecc gen3(std::vector<u8> d, bool inverted) {
    EccGen3(d.data(), inverted);
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

Ecc make512(std::vector<u8> d) {
    make_ecc_512(d.data());
    return {ecc_gen[0], ecc_gen[1], ecc_gen[2]};
}

std::vector<u8> noise(u32 seed) {
    std::vector<u8> d(512);
    for (u8& b : d) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<u8>(seed >> 16);
    }
    return d;
}

struct Vector {
    const char* what;
    std::vector<u8> data;
    Ecc raw, inverted, make512;
};

std::vector<u8> block_with(std::initializer_list<std::pair<int, u8>> bytes, u8 fill = 0) {
    std::vector<u8> d(512, fill);
    for (auto& b : bytes)
        d[b.first] = b.second;
    return d;
}

TEST(EccGen, KnownVectors) {
    const Vector vectors[] = {
        {"512 zero bytes", block_with({}), {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
        {"512 bytes 0xFF", block_with({}, 0xFF), {0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00}},
        {"byte 0 = 0x01", block_with({{0, 0x01}}), {0x55, 0x55, 0x55}, {0xAA, 0xAA, 0xAA}, {0x5A, 0x55, 0x55}},
        {"byte 511 = 0x80", block_with({{511, 0x80}}), {0xAA, 0xAA, 0xAA}, {0x55, 0x55, 0x55}, {0xA5, 0xAA, 0xAA}},
        {"abc", block_with({{0, 'a'}, {1, 'b'}, {2, 'c'}}), {0x03, 0x00, 0x3C}, {0xFC, 0xFF, 0xC3}, {0x03, 0x00, 0x3C}},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.what);
        EXPECT_EQ(gen3(v.data, false), v.raw);
        EXPECT_EQ(gen3(v.data, true), v.inverted);
        EXPECT_EQ(make512(v.data), v.make512);
        u8 out[3];
        std::vector<u8> copy = v.data;
        EccGen_S(copy.data(), out);
        EXPECT_EQ((Ecc{out[0], out[1], out[2]}), v.inverted);
    }
}

// Bit n of the 24 = LP(n) for n < 16, LP16/LP17 = byte 2 bits 0/1, CP(c) =
// byte 2 bit 2 + c.
void flip_lp(Ecc& e, u32 n) {
    if (n < 16)
        e[n / 8] ^= static_cast<u8>(1u << (n % 8));
    else
        e[2] ^= static_cast<u8>(1u << (n - 16));
}

TEST(EccGen, OneFlippedBitChangesExactlyItsTwelveParities) {
    const std::vector<u8> base = noise(7);
    const Ecc before = raw(base);
    for (u32 i = 0; i < 512; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            std::vector<u8> d = base;
            d[i] ^= static_cast<u8>(1u << j);
            Ecc expect = before;
            for (u32 k = 0; k < 9; ++k)
                flip_lp(expect, 2 * k + ((i >> k) & 1u));
            for (u32 c = 0; c < 3; ++c)
                expect[2] ^= static_cast<u8>(1u << (2 + 2 * c + ((j >> c) & 1u)));
            ASSERT_EQ(raw(d), expect) << "byte " << i << " bit " << j;
        }
    }
}

// The raw bytes by their definition, one bit at a time: each one bit at
// byte i, bit j flips LP(2k + bit k of i) for k = 0..8 and CP(2c + bit c of j).
Ecc raw_by_definition(const std::vector<u8>& d)
{
    Ecc e = {0, 0, 0};
    for (u32 i = 0; i < 512; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            if (!((d[i] >> j) & 1u))
                continue;
            for (u32 k = 0; k < 9; ++k)
                flip_lp(e, 2 * k + ((i >> k) & 1u));
            for (u32 c = 0; c < 3; ++c)
                e[2] ^= static_cast<u8>(1u << (2 + 2 * c + ((j >> c) & 1u)));
        }
    }
    return e;
}

TEST(EccGen, RawBytesAreTheirDefinitionOnRandomAndSingleBitSectors)
{
    for (u32 seed = 1; seed <= 50; ++seed) {
        const std::vector<u8> d = noise(seed * 977);
        ASSERT_EQ(raw(d), raw_by_definition(d)) << "seed " << seed;
    }
    std::vector<u8> d(512, 0);
    for (u32 i = 0; i < 512; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            d[i] = static_cast<u8>(1u << j);
            ASSERT_EQ(raw(d), raw_by_definition(d)) << "byte " << i << " bit " << j;
        }
        d[i] = 0;
    }
}

TEST(EccGen, ParitiesAreLinear) {
    const std::vector<u8> a = noise(1), b = noise(2);
    std::vector<u8> x(512);
    for (int i = 0; i < 512; ++i)
        x[i] = a[i] ^ b[i];
    const Ecc ea = raw(a), eb = raw(b), ex = raw(x);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(ex[n], ea[n] ^ eb[n]);
}

// --- the spare function for 16-bit buses ---

typedef std::array<u8, 16> Spare;

Spare spare16(const std::vector<u8>& d)
{
    Spare s;
    EccGen16Spare(d.data(), s.data());
    return s;
}

// All 0xFF but for the six ECC bytes given.
Spare spare_with(Ecc odd, Ecc even)
{
    Spare s;
    s.fill(0xFF);
    for (int n = 0; n < 3; ++n) {
        s[8 + n] = odd[n];
        s[11 + n] = even[n];
    }
    return s;
}

TEST(EccGen16, ColumnParityTableIsThePublishedOne)
{
    const u8* t = YaffsColumnParityTable();
    const u8 first[8] = {0x00, 0x55, 0x59, 0x0C, 0x65, 0x30, 0x3C, 0x69};
    for (int b = 0; b < 8; ++b)
        EXPECT_EQ(t[b], first[b]) << b;
    // Every entry by its definition: bit 0 the byte's parity, bit 2 + 2c + s
    // the parity of the bits whose number has bit c equal to s.
    for (u32 b = 0; b < 256; ++b) {
        u32 want = 0;
        for (u32 j = 0; j < 8; ++j) {
            if (!((b >> j) & 1u))
                continue;
            want ^= 1u;
            for (u32 c = 0; c < 3; ++c)
                want ^= 1u << (2 + 2 * c + ((j >> c) & 1u));
        }
        ASSERT_EQ(t[b], want) << b;
    }
}

TEST(EccGen16, KnownVectors)
{
    const Ecc erased = {0xFF, 0xFF, 0xFF};
    struct Case {
        const char* what;
        std::vector<u8> data;
        Spare spare;
    } cases[] = {
        {"256 words 0xFFFF", block_with({}, 0xFF), spare_with(erased, erased)},
        {"256 words 0", block_with({}), spare_with(erased, erased)},
        // Word 0 = 0x0001: bit 0, the even stream's byte 0 = 0x01.
        {"byte 0 = 0x01", block_with({{0, 0x01}}), spare_with(erased, {0xAA, 0xAA, 0xAB})},
        // Word 0 = 0x0002: bit 1, the odd stream's byte 0 = 0x01.
        {"byte 0 = 0x02", block_with({{0, 0x02}}), spare_with({0xAA, 0xAA, 0xAB}, erased)},
        // The first byte is the low half: byte 1 = 0x01 is bit 8 of word 0,
        // bit 4 of the even stream's byte 0.
        {"byte 1 = 0x01", block_with({{1, 0x01}}), spare_with(erased, {0xAA, 0xAA, 0x6B})},
        // Word 255 = 0x8000: bit 15, bit 7 of the odd stream's byte 255.
        {"byte 511 = 0x80", block_with({{511, 0x80}}), spare_with({0x55, 0x55, 0x57}, erased)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(spare16(c.data), c.spare);
    }
}

// A flipped bit of word w, bit n changes, in the ECC of stream n % 2 only,
// LP(2k + bit k of w) for k = 0..7 and CP(2c + bit c of n / 2) for c = 0..2.
TEST(EccGen16, OneFlippedBitChangesItsElevenParitiesInItsStream)
{
    const std::vector<u8> base = noise(11);
    const Spare before = spare16(base);
    for (u32 i = 0; i < 512; ++i) {
        for (u32 j = 0; j < 8; ++j) {
            std::vector<u8> d = base;
            d[i] ^= static_cast<u8>(1u << j);
            const u32 w = i / 2, n = j + 8 * (i % 2);
            Spare expect = before;
            u8* e = &expect[n % 2 ? 8 : 11];
            for (u32 k = 0; k < 8; ++k) {
                const u32 lp = 2 * k + ((w >> k) & 1u);
                e[lp / 8] ^= static_cast<u8>(1u << (lp % 8));
            }
            for (u32 c = 0; c < 3; ++c)
                e[2] ^= static_cast<u8>(1u << (2 + 2 * c + (((n / 2) >> c) & 1u)));
            ASSERT_EQ(spare16(d), expect) << "byte " << i << " bit " << j;
        }
    }
}

TEST(SmartMediaEcc, AgreesWithTheDefinition)
{
    Bytes ff(256, 0xFF);
    u8 e0, e1, e2;
    SmartMediaEcc21(ff.data(), &e0, &e1, &e2);
    EXPECT_EQ(Bytes({e0, e1, e2}), ref::Hex("FF FF FF"));
    for (u32 seed = 1; seed <= 12; ++seed) {
        Bytes d = ref::Random(256, seed);
        if (seed <= 8) {
            d.assign(256, 0x00);
            d[seed * 31] = static_cast<u8>(1u << (seed - 1));  // one bit
        }
        SmartMediaEcc21(d.data(), &e0, &e1, &e2);
        const Bytes want = SmartMediaByDefinition(d.data());
        EXPECT_EQ(Bytes({e1, e0, e2}), want) << "seed " << seed;
    }
    // The interleave of the even (a) and odd (b) line parities.
    u8 o0, o1;
    trans_result(0x0F, 0xF0, &o0, &o1);
    EXPECT_EQ(o0, 0xAA);  // LP15, LP13, .. from b's high bits
    EXPECT_EQ(o1, 0x55);  // LP6, LP4, .. from a's low bits
}

}  // namespace
