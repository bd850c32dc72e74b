// The BCH encoders: the published vectors bit for bit, and that recomputing
// the parity tells any pattern of up to t flipped bits from a clean codeword.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "bbm/BchEcc.h"
#include "tests/bbm/CodecReference.h"

namespace {

using ref::Bytes;
using ref::Hex;
using ref::Vector;

// M(x) * x^n mod g(x), one bit at a time from the generator's coefficients;
// the parity left-aligned in whole bytes as the encoder gives it.
Bytes ReferenceParity(const BchEncoder& code, const Bytes& msg)
{
    const u32 n = code.ParityBits();
    std::vector<u8> r(n, 0);  // r[i] = coefficient of x^i
    for (u8 byte : msg) {
        for (int b = 7; b >= 0; --b) {
            const u8 in = static_cast<u8>((byte >> b) & 1);
            const u8 fb = static_cast<u8>(r[n - 1] ^ in);
            for (u32 i = n - 1; i > 0; --i)
                r[i] = static_cast<u8>(r[i - 1] ^ (fb & code.GeneratorBit(i)));
            r[0] = static_cast<u8>(fb & code.GeneratorBit(0));
        }
    }
    Bytes out(code.ParityBytes(), 0);
    for (u32 i = 0; i < n; ++i) {
        const u32 pos = n - 1 - i;  // bit position from the top
        if (r[i])
            out[pos / 8] |= static_cast<u8>(0x80 >> (pos % 8));
    }
    return out;
}

TEST(BchEncoderTest, GeneratorOfTheT8CodeIsThePublishedOne)
{
    // 0x115F914E07B0C138741C5C4FB23, bit i = coefficient of x^i.
    const char* hex = "115F914E07B0C138741C5C4FB23";
    const BchEncoder& code = Bch13T8();
    ASSERT_EQ(code.ParityBits(), 104u);
    for (u32 i = 0; i < 105; ++i) {
        const char c = hex[26 - i / 4];
        const int nibble = c <= '9' ? c - '0' : c - 'A' + 10;
        EXPECT_EQ(code.GeneratorBit(i), ((nibble >> (i % 4)) & 1) != 0) << "x^" << i;
    }
    EXPECT_FALSE(code.GeneratorBit(105));
}

TEST(BchEncoderTest, TableDivisionMatchesBitSerialDivision)
{
    // Degree 104 (whole bytes) and 52 (parity left-aligned in 7 bytes).
    const BchEncoder t4(13, 0x201B, 4);
    ASSERT_EQ(t4.ParityBits(), 52u);
    // The word-wise engine over registers of one to eight words and the
    // byte steps below four bytes: GF(2^14), GF(2^15), GF(2^9), GF(2^10),
    // GF(2^16) with t = 16 (32 bytes) and GF(2^5) with t = 2 (10 bits).
    const BchEncoder m14(14, 0x402B, 8), m15(15, 0x8003, 8), m9(9, 0x211, 4), m10(10, 0x409, 4),
        m16(16, 0x1100B, 16), m5(5, 0x25, 2);
    ASSERT_EQ(m5.ParityBits(), 10u);
    std::mt19937 rng(7);
    for (const BchEncoder* code : {&Bch13T8(), &t4, &m14, &m15, &m9, &m10, &m16, &m5}) {
        // Whole message words, and one to three bytes past them.
        for (u32 len : {512u, 513u, 514u, 515u, 3u, 1u}) {
            Bytes msg(len);
            for (u8& b : msg)
                b = static_cast<u8>(rng());
            Bytes got(code->ParityBytes()), bytewise(code->ParityBytes());
            code->Encode(msg.data(), len, got.data());
            code->EncodeBytewise(msg.data(), len, bytewise.data());
            const Bytes want = ReferenceParity(*code, msg);
            EXPECT_EQ(got, want) << "degree " << code->ParityBits() << " length " << len;
            EXPECT_EQ(bytewise, want) << "degree " << code->ParityBits() << " length " << len;
        }
    }
}

TEST(BchEccTest, PublishedVectors)
{
    Bytes one(512, 0);
    one[511] = 0x01;
    const Vector cases[] = {
        {"all 0xFF", Bytes(512, 0xFF), Hex("10 AE D1 F6 12 6C 65 3D 68 86 1A DB 4A")},
        {"x^0 only", one, Hex("15 F9 14 E0 7B 0C 13 87 41 C5 C4 FB 23")},
        {"all zero", Bytes(512, 0), Bytes(13, 0)},
    };
    for (const Vector& v : cases) {
        Bytes ecc(13, 0xEE);
        EXPECT_EQ(bch_ecc(v.input.data(), 512, ecc.data(), 13, 8), 0) << v.name;
        EXPECT_EQ(ecc, v.parity) << v.name;
    }
}

TEST(BchEccTest, RefusesLengthsAndCodesItDoesNotCompute)
{
    const Bytes data(600, 0xFF);
    struct { int len, ecc_bytes, t; } bad[] = {{511, 13, 8}, {513, 13, 8}, {513, 14, 8}, {512, 13, 4}};
    for (const auto& c : bad) {
        Bytes ecc(16, 0xEE);
        EXPECT_EQ(bch_ecc(data.data(), c.len, ecc.data(), c.ecc_bytes, c.t), -1)
            << c.len << "/" << c.ecc_bytes << "/" << c.t;
        EXPECT_EQ(ecc, Bytes(16, 0xEE)) << "written although refused";
    }
}

TEST(Ecc13BBchTest, PublishedVectors)
{
    Bytes one(515, 0);
    one[512] = 0x01;
    const Vector cases[] = {
        {"all 0xFF", Bytes(515, 0xFF), Hex("C5 27 B4 B1 FF F9 D5 AA 7B F6 F9 83 43")},
        {"spare byte 0 = 01", one, Hex("DE BE D3 47 6F 94 78 71 A8 FE FE B0 78")},
        {"all zero", Bytes(515, 0), Bytes(13, 0)},
    };
    for (const Vector& v : cases) {
        Bytes ecc(13, 0xEE);
        EXPECT_EQ(Ecc_13B_BCH(v.input.data(), ecc.data(), 515), 0) << v.name;
        EXPECT_EQ(ecc, v.parity) << v.name;
    }
    Bytes ecc(13, 0xEE);
    EXPECT_EQ(Ecc_13B_BCH(one.data(), ecc.data(), 512), -1);
    EXPECT_EQ(ecc, Bytes(13, 0xEE));
}

// A codeword (message then parity) with 1..t bits flipped anywhere: the
// parity recomputed over the received message never equals the received
// parity.
template <class Encode>
void ExpectFlipsDetected(u32 msg_len, Encode encode)
{
    std::mt19937 rng(msg_len);
    for (int weight = 1; weight <= 8; ++weight) {
        for (int trial = 0; trial < 40; ++trial) {
            Bytes word(msg_len + 13);
            for (u32 k = 0; k < msg_len; ++k)
                word[k] = static_cast<u8>(rng());
            encode(word.data(), &word[msg_len]);
            std::vector<u32> flipped;
            while (flipped.size() < static_cast<size_t>(weight)) {
                const u32 bit = rng() % (8 * (msg_len + 13));
                bool again = false;
                for (u32 f : flipped)
                    again = again || f == bit;
                if (!again)
                    flipped.push_back(bit);
            }
            for (u32 bit : flipped)
                word[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
            u8 again[13];
            encode(word.data(), again);
            EXPECT_NE(Bytes(again, again + 13), Bytes(word.begin() + msg_len, word.end()))
                << weight << " flipped bits, trial " << trial;
        }
    }
}

TEST(BchEccTest, UpToEightFlippedBitsAreDetected)
{
    ExpectFlipsDetected(512, [](const u8* m, u8* ecc) { bch_ecc(m, 512, ecc, 13, 8); });
}

TEST(Ecc13BBchTest, UpToEightFlippedBitsAreDetected)
{
    ExpectFlipsDetected(515, [](const u8* m, u8* ecc) { Ecc_13B_BCH(m, ecc, 515); });
}

}  // namespace
