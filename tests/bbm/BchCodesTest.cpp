// The binary BCH codes of the PocketMory spare, the ICERA spare and the UBI
// header page: each generator rebuilt here from its field and roots, the
// engine's byte steps against division one bit at a time, zero syndromes at
// every root, and the vectors the formats publish.
#include <gtest/gtest.h>

#include <functional>

#include "CodecReference.h"
#include "bbm/BchEcc.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/samsung/SamsungSectorEcc.h"

namespace {

using ref::Bytes;
using ref::Hex;

// One code as its format stores it.
struct BchCode {
    const char* name;
    // Degree m of the field GF(2^m) and its polynomial, bit i being the coefficient of x^i.
    ref::Field field;
    std::vector<u32> roots;  // the 2t consecutive roots' exponents
    // Number of parity bits. Four errors cost 4 * m bits, so 52 for m = 13 and 56 for m = 14;
    // PocketMory has 53 because its root at exponent 0 adds the factor x + 1.
    u32 degree;
    u32 message_bytes;                                         // of the random messages
    bool msb_first;                                            // bit order of the message stream
    std::function<Bytes(const Bytes&)> encode;                 // the codec, as stored
    // Undoes the storage order and drops the padding, so that the codes can be compared in one
    // form.
    std::function<std::vector<u8>(const Bytes&)> parity_bits;  // stored -> highest degree first
    const BchEncoder& (*engine)();
};

// The stored parity is whole bytes, so the bits past n are padding: 53 bits in 7 bytes leave 3.
std::vector<u8> FirstBits(const Bytes& b, size_t n, bool msb_first)
{
    std::vector<u8> bits = ref::BitsOf(b, msb_first);
    bits.resize(n);
    return bits;
}

std::vector<BchCode> Codes()
{
    // The order matters: other tests take PocketMory as Codes()[0] and ICERA as Codes()[1].
    return {
        {"PocketMory",
         {13, 0x201B},
         {0, 1, 2, 3, 4, 5, 6, 7},
         53,
         512,
         true,
         [](const Bytes& m) {
             Bytes p(7);
             enc_reg(static_cast<u32>(m.size()), m.data(), p.data());
             return p;
         },
         [](const Bytes& p) { return FirstBits(p, 53, true); },
         PocketMoryBch},
        {"ICERA",
         {13, 0x25AF},
         {1, 2, 3, 4, 5, 6, 7, 8},
         52,
         528,
         false,
         [](const Bytes& m) {
             Bytes p(8, 0xEE);
             EXPECT_EQ(IceraFragmentBch(m.data(), static_cast<u32>(m.size()), p.data()), 0);
             return p;
         },
         [](const Bytes& p) { return FirstBits(p, 52, false); },
         IceraBch},
        {"UBI",
         {14, 0x5803},
         {1, 2, 3, 4, 5, 6, 7, 8},
         56,
         521,
         true,
         [](const Bytes& m) {
             Bytes p(7);
             // The numbers fit together: 521 bytes are 4168 message bits, and 4224 - 4168 = 56
             // parity bits fill the 7 bytes.
             EXPECT_EQ(CalculateECC(m.data(), p.data(), 14, 4224, 4168, 4, 521, 7), 0);
             return p;
         },
         [](const Bytes& p) { return FirstBits(p, 56, true); },
         Bch14T4},
    };
}

std::vector<u8> RebuiltGenerator(const BchCode& c)
{
    std::vector<u8> g;
    // The product is computed in the big field, but a full set of conjugate roots must leave only
    // the coefficients 0 and 1. Anything else means a wrong field or root list.
    for (u32 coefficient : ref::ConjugateClosureGenerator(c.field, c.roots)) {
        EXPECT_LE(coefficient, 1u) << c.name << ": the generator is not binary";
        g.push_back(static_cast<u8>(coefficient & 1u));
    }
    return g;
}

TEST(BchCodes, GeneratorsRebuiltFromFieldAndRootsAreTheEnginesAndTheTextsConstants)
{
    for (const BchCode& c : Codes()) {
        const std::vector<u8> g = RebuiltGenerator(c);
        ASSERT_EQ(g.size(), c.degree + 1) << c.name;
        const BchEncoder& engine = c.engine();
        ASSERT_EQ(engine.ParityBits(), c.degree) << c.name;
        // Runs one step past the leading term, where the engine has to answer false; the test of i
        // keeps g from being read out of range.
        for (u32 i = 0; i <= c.degree + 1; ++i)
            EXPECT_EQ(engine.GeneratorBit(i), i <= c.degree && g[i] != 0) << c.name << " x^" << i;
    }
    // PocketMory: 0x3CF650C4FC8BFD, bit k the coefficient of x^k.
    const std::vector<u8> pocket = RebuiltGenerator(Codes()[0]);
    const u64 constant = 0x3CF650C4FC8BFDull;
    // Goes through all 64 bits, so that the constant is also shown to have nothing above its
    // leading term at bit 53.
    for (u32 k = 0; k < 64; ++k)
        EXPECT_EQ(k < pocket.size() && pocket[k], ((constant >> k) & 1u) != 0)
            << "PocketMory x^" << k;
    // ICERA: the reflected register constant, bit 51 - i the coefficient of
    // x^i, without the x^52 term.
    const std::vector<u8> icera = RebuiltGenerator(Codes()[1]);
    // The order is reversed: bit 51 holds the coefficient of x^0 and bit 0 that of x^51.
    const u64 reflected = 0x00097479ull << 32 | 0x8D860000ull;
    for (u32 i = 0; i < 52; ++i)
        EXPECT_EQ(icera[i] != 0, ((reflected >> (51 - i)) & 1u) != 0) << "ICERA x^" << i;
    EXPECT_EQ(reflected >> 52, 0u);
}

// The ICERA register as its format describes it, one stream bit per step.
Bytes IceraRegisterForm(const Bytes& data)
{
    const u64 g = 0x00097479ull << 32 | 0x8D860000ull;
    u64 v = 0;
    // The stream takes the lowest bit of each byte first.
    for (u8 u : ref::BitsOf(data, false)) {
        // In the reflected register the highest coefficient sits in bit 0, so the feedback is
        // taken there and the shift goes right.
        const u64 f = u ^ (v & 1u);
        v >>= 1;
        if (f)
            v ^= g;
    }
    Bytes out(8);
    // Lowest byte first. The register has 52 bits, so byte 6 uses only its low half and byte 7
    // stays 0.
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<u8>(v >> (8 * i));
    return out;
}

TEST(BchCodes, ByteStepsEqualTheBitSerialPolynomialDivisionOnRandomData)
{
    for (const BchCode& c : Codes()) {
        const std::vector<u8> g = RebuiltGenerator(c);
        for (u32 seed = 1; seed <= 3; ++seed) {
            const Bytes msg = ref::Random(c.message_bytes, seed * 7919u);
            const Bytes got = c.encode(msg);
            const std::vector<u8> r = ref::DivideBits(g, ref::BitsOf(msg, c.msb_first));
            std::vector<u8> want(c.degree);
            // r[i] belongs to x^i, whereas parity_bits gives the highest degree first, hence the
            // reversal.
            for (u32 j = 0; j < c.degree; ++j)
                want[j] = r[c.degree - 1 - j];
            EXPECT_EQ(c.parity_bits(got), want) << c.name << " seed " << seed;
        }
    }
    for (u32 seed = 1; seed <= 3; ++seed) {
        // Compares the eight raw bytes for both fragment lengths, padding included, which the
        // comparison through parity_bits leaves out.
        for (u32 len : {520u, 528u}) {
            const Bytes msg = ref::Random(len, seed);
            Bytes got(8);
            ASSERT_EQ(IceraFragmentBch(msg.data(), len, got.data()), 0);
            EXPECT_EQ(got, IceraRegisterForm(msg)) << len;
        }
    }
}

TEST(BchCodes, EveryCodewordVanishesAtEveryRoot)
{
    for (const BchCode& c : Codes()) {
        for (u32 seed = 11; seed <= 13; ++seed) {
            const Bytes msg = ref::Random(c.message_bytes, seed);
            std::vector<u8> word = ref::BitsOf(msg, c.msb_first);
            const std::vector<u8> parity = c.parity_bits(c.encode(msg));
            // Message followed by parity is the whole codeword, a multiple of the generator, and
            // so it is zero at each of the generator's roots.
            word.insert(word.end(), parity.begin(), parity.end());
            for (u32 e : c.roots)
                EXPECT_EQ(ref::EvaluateBits(c.field, word, e), 0u) << c.name << " alpha^" << e;
            // Flipping one bit adds a single power of x, and a power of alpha is never 0, so the
            // value at a root must change from 0.
            word[5] ^= 1;  // a corrupted word is no codeword
            EXPECT_NE(ref::EvaluateBits(c.field, word, c.roots[1]), 0u) << c.name;
        }
    }
}

TEST(BchCodes, EncoderWithTheRootAtOneAddsTheOverallParity)
{
    // Every codeword of the code with x + 1 in its generator has an even
    // number of ones.
    for (u32 seed = 1; seed <= 4; ++seed) {
        const Bytes msg = ref::Random(512, seed);
        Bytes parity(7);
        enc_reg(512, msg.data(), parity.data());
        // The value of a binary polynomial at x = 1 is the sum of its bits modulo 2. The 3 padding
        // bits are 0 and do not disturb the count.
        EXPECT_EQ((ref::Parities(msg) + ref::Parities(parity)) % 2, 0u);
    }
}

struct Vector {
    const char* what;
    Bytes input;
    Bytes expected;
};

TEST(BchCodes, PocketMoryVectors)
{
    const Vector vectors[] = {
        {"512 x 00", ref::Fill(512, 0x00), Hex("00 00 00 00 00 00 00")},
        {"512 x FF", ref::Fill(512, 0xFF), Hex("D7 EC 33 C6 69 53 80")},
        {"abc", ref::Ascii("abc"), Hex("86 94 10 26 25 40 C0")},
        {"byte 01: the low 53 coefficients of g", Hex("01"), Hex("E7 B2 86 27 E4 5F E8")},
    };
    for (const Vector& v : vectors) {
        Bytes got(7);
        enc_reg(static_cast<u32>(v.input.size()), v.input.data(), got.data());
        EXPECT_EQ(got, v.expected) << v.what;
    }
    Bytes t(7);
    // A single byte 01 leaves x^53 mod g, which is g without its leading term: 0x1CF650C4FC8BFD,
    // moved left by 3 bits to fill 7 bytes, is E7 B2 86 27 E4 5F E8.
    enc_mult(0x01, t.data());
    EXPECT_EQ(t, Hex("E7 B2 86 27 E4 5F E8"));
}

TEST(BchCodes, PocketMoryByteStepIsTheLinearMapOfThePolynomialForm)
{
    const std::vector<u8> g = RebuiltGenerator(Codes()[0]);
    Bytes basis[8];
    // The step is linear over XOR, so the results for the eight single bits determine the other
    // inputs. For f = 0x05 the result must be basis[0] ^ basis[2].
    for (int i = 0; i < 8; ++i) {
        basis[i].resize(7);
        enc_mult(static_cast<u8>(1u << i), basis[i].data());
    }
    for (u32 f = 0; f < 256; ++f) {
        Bytes t(7), combined(7, 0);
        enc_mult(static_cast<u8>(f), t.data());
        for (int i = 0; i < 8; ++i)
            if ((f >> i) & 1u)
                for (int k = 0; k < 7; ++k)
                    combined[k] ^= basis[i][k];
        EXPECT_EQ(t, combined) << f;
        const std::vector<u8> r = ref::DivideBits(g, ref::BitsOf(Bytes{static_cast<u8>(f)}, true));
        std::vector<u8> want(53);
        for (u32 j = 0; j < 53; ++j)
            want[j] = r[52 - j];
        EXPECT_EQ(FirstBits(t, 53, true), want) << f;
        // The 53 bits are left-aligned in 56, so the low 3 bits of the last byte must be 0.
        EXPECT_EQ(t[6] & 0x07, 0) << f;
    }
}

TEST(BchCodes, IceraFragmentVectors)
{
    const Vector vectors[] = {
        {"528 x FF", ref::Fill(528, 0xFF), Hex("F8 1F 48 9E F8 77 0C 00")},
        {"520 x FF", ref::Fill(520, 0xFF), Hex("B5 1F 3D 12 0A 4C 05 00")},
        {"528 x 00", ref::Fill(528, 0x00), Hex("00 00 00 00 00 00 00 00")},
    };
    for (const Vector& v : vectors) {
        // The 0xEE fill shows that all eight bytes are written, the zero padding included.
        Bytes got(8, 0xEE);
        ASSERT_EQ(IceraFragmentBch(v.input.data(), static_cast<u32>(v.input.size()), got.data()),
                  0);
        EXPECT_EQ(got, v.expected) << v.what;
    }
    // Longer than the code holds: refused, nothing written.
    const Bytes big = ref::Fill(1018, 0x5A);
    Bytes got(8, 0xEE);
    // A code over GF(2^13) has at most 8191 bits. 1018 bytes need 8144 + 52 = 8196, while 1017
    // need 8136 + 52 = 8188 and are still accepted.
    EXPECT_EQ(IceraFragmentBch(big.data(), 1018, got.data()), -1);
    EXPECT_EQ(got, ref::Fill(8, 0xEE));
    EXPECT_EQ(IceraFragmentBch(big.data(), 1017, got.data()), 0);
}

TEST(BchCodes, UbiChunkVectorsAndTheirParameterCheck)
{
    const Vector vectors[] = {
        {"512 x FF chunk and its 9 FF bytes", ref::Fill(521, 0xFF), Hex("5A 5C A9 0D 3F 49 C0")},
        {"all zero", ref::Fill(521, 0x00), Hex("00 00 00 00 00 00 00")},
    };
    for (const Vector& v : vectors) {
        // Both entry points must give the same parity for the same parameters.
        Bytes got(7), other(7);
        ASSERT_EQ(CalculateECC(v.input.data(), got.data(), 14, 4224, 4168, 4, 521, 7), 0);
        ASSERT_EQ(
            nand_calculate_ecc_BRCM_bch(v.input.data(), other.data(), 14, 4224, 4168, 4, 521, 7),
            0);
        EXPECT_EQ(got, v.expected) << v.what;
        EXPECT_EQ(other, v.expected) << v.what;
    }
    const Bytes msg = ref::Fill(521, 0xFF);
    Bytes got(7, 0xEE);
    // Each refused call changes one parameter of the accepted set: the error count 8, the field
    // degree 13, then the length 512.
    EXPECT_EQ(CalculateECC(msg.data(), got.data(), 14, 4224, 4168, 8, 521, 7), -1);
    EXPECT_EQ(CalculateECC(msg.data(), got.data(), 13, 4224, 4168, 4, 521, 7), -1);
    EXPECT_EQ(CalculateECC(msg.data(), got.data(), 14, 4224, 4168, 4, 512, 7), -1);
    // A refusal must come before the first write, so the fill is untouched after all three calls.
    EXPECT_EQ(got, ref::Fill(7, 0xEE));
}

}  // namespace
