// The i.MX51 controller's BCH spare code (t = 8 over 524 bytes, t = 4 over
// 520): the generators rebuilt from the field and their roots against the
// texts the controller's code is given, the code bytes against division one
// bit at a time, and the vectors of the format.
#include <gtest/gtest.h>

#include <string>

#include "schemes/soc/Mx51Bch.h"
#include "tests/bbm/CodecReference.h"

namespace {

using ref::Bytes;
using ref::Hex;

const ref::Field kField{13, 0x201B};

struct Code {
    u32 t;
    u32 chunk;
    u32 ecc_bytes;
    const char* text;  // character k = coefficient of x^k
    void (*encode)(const u8*, u8*);
    const BchEncoder& (*engine)();
};

const Code kCodes[] = {
    {8, 524, 14,
     "110001001101111100100011101000111000001011100001110010000011000011011110000001110010100010011"
     "111101010001",
     ECC_Skip_MX51_14BYTE, Bch13T8},
    {4, 520, 8, "11010101011000011101010111000010000011000100101000101", ECC_Skip_iMX51_8BYTE,
     Bch13T4},
};

std::vector<u8> Generator(u32 t)
{
    std::vector<u32> odd;
    for (u32 i = 1; i < 2 * t; i += 2)
        odd.push_back(i);
    std::vector<u8> g;
    for (u32 c : ref::ConjugateClosureGenerator(kField, odd))
        g.push_back(static_cast<u8>(c & 1u));
    return g;
}

Bytes Encode(const Code& c, const Bytes& chunk)
{
    Bytes e(16, 0xEE);
    c.encode(chunk.data(), e.data());
    e.resize(c.t == 8 ? 16 : 8);
    return e;
}

// The controller's description step by step: words low byte first, bit 15
// first, inverted; the parity high first, padded with zeros to whole words,
// inverted, words stored low byte first.
Bytes ByDescription(const Code& c, const Bytes& chunk)
{
    std::vector<u8> bits;
    for (u32 i = 0; i < c.chunk; i += 2) {
        const u32 w = chunk[i] | chunk[i + 1] << 8;
        for (int b = 15; b >= 0; --b)
            bits.push_back(static_cast<u8>(((w >> b) & 1u) ^ 1u));
    }
    const std::vector<u8> g = Generator(c.t);
    const std::vector<u8> r = ref::DivideBits(g, bits);
    std::vector<u8> out_bits;
    for (size_t j = r.size(); j-- > 0;)
        out_bits.push_back(r[j]);
    while (out_bits.size() % 16)
        out_bits.push_back(0);
    Bytes out;
    for (size_t w = 0; w < out_bits.size(); w += 16) {
        u32 v = 0;
        for (u32 b = 0; b < 16; ++b)
            v |= static_cast<u32>(out_bits[w + b] ^ 1u) << (15 - b);
        out.push_back(static_cast<u8>(v));
        out.push_back(static_cast<u8>(v >> 8));
    }
    return out;
}

TEST(Mx51Bch, GeneratorsRebuiltFromTheFieldAreTheTextsAndTheEngines)
{
    for (const Code& c : kCodes) {
        const std::vector<u8> g = Generator(c.t);
        ASSERT_EQ(g.size(), std::string(c.text).size()) << "t = " << c.t;
        for (u32 k = 0; k < g.size(); ++k) {
            EXPECT_EQ(g[k], c.text[k] - '0') << "t = " << c.t << " x^" << k;
            EXPECT_EQ(c.engine().GeneratorBit(k), g[k] != 0) << "t = " << c.t << " x^" << k;
        }
        EXPECT_EQ(c.engine().ParityBits(), 13 * c.t);
    }
    // The same generators as numbers, bit k = coefficient of x^k.
    const std::vector<u8> g4 = Generator(4);
    const u64 n4 = 0x14523043AB86ABull;
    for (u32 k = 0; k < 64; ++k)
        EXPECT_EQ(k < g4.size() && g4[k], ((n4 >> k) & 1u) != 0) << "x^" << k;
    const Bytes n8 = Hex("01 15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23");
    const std::vector<u8> g8 = Generator(8);
    for (u32 k = 0; k < 8 * n8.size(); ++k)
        EXPECT_EQ(k < g8.size() && g8[k], ((n8[n8.size() - 1 - k / 8] >> (k % 8)) & 1u) != 0)
            << "x^" << k;
}

TEST(Mx51Bch, Vectors)
{
    const struct {
        u32 code;  // index into kCodes
        const char* what;
        Bytes chunk;
        Bytes expected;
    } vectors[] = {
        {0, "524 x 00", ref::Fill(524, 0x00),
         Hex("34 C6 10 DA 92 29 EC 4C 8F FE A0 EC FF 1D 00 00")},
        {0, "524 x FF", ref::Fill(524, 0xFF),
         Hex("FF FF FF FF FF FF FF FF FF FF FF FF FF FF 00 00")},
        {0, "byte 0 = 01", Bytes(1, 0x01), Hex("07 AF E4 BD 0D A1 A4 6F 9F 6D 1F 2F FF 51 00 00")},
        {1, "520 x 00", ref::Fill(520, 0x00), Hex("FB 9B 27 E6 89 1E FF CF")},
        {1, "520 x FF", ref::Fill(520, 0xFF), Hex("FF FF FF FF FF FF FF FF")},
        {1, "byte 0 = 01", Bytes(1, 0x01), Hex("33 3D 5F 81 16 95 FF 7F")},
    };
    for (const auto& v : vectors) {
        const Code& c = kCodes[v.code];
        Bytes chunk = v.chunk;
        chunk.resize(c.chunk, 0x00);
        EXPECT_EQ(Encode(c, chunk), v.expected) << "t = " << c.t << ", " << v.what;
    }
}

TEST(Mx51Bch, CodeBytesEqualTheControllersDescriptionOnRandomData)
{
    for (const Code& c : kCodes) {
        for (u32 seed = 1; seed <= 3; ++seed) {
            const Bytes chunk = ref::Random(c.chunk, seed * 65537u);
            Bytes got = Encode(c, chunk);
            got.resize(c.ecc_bytes);
            EXPECT_EQ(got, ByDescription(c, chunk)) << "t = " << c.t << " seed " << seed;
        }
    }
}

}  // namespace
