// The Reed-Solomon engine and the ZEPFS sector code on it: generators
// rebuilt from field and roots, zero syndromes at every root, the register
// against long division, and the published sector vector.
#include <gtest/gtest.h>

#include "CodecReference.h"
#include "bbm/ReedSolomon.h"
#include "schemes/ftl/FsCodecs.h"

namespace {

using ref::Bytes;
using ref::Hex;

// s(alpha^e) for symbols given highest degree first.
u32 Evaluate(const ref::Field& f, const std::vector<u32>& symbols, u32 e)
{
    // Horner's rule: each step multiplies by x and adds the next symbol, addition being XOR in
    // these fields. Symbols a, b, c give a x^2 + b x + c.
    u32 acc = 0;
    const u32 x = f.Alpha(e);
    for (u32 s : symbols)
        acc = f.Mul(acc, x) ^ s;
    return acc;
}

// m(x) x^r mod g(x) by long division, highest degree first.
std::vector<u32> LongDivision(const ref::Field& f, const std::vector<u32>& g,
                              const std::vector<u32>& msg)
{
    const size_t r = g.size() - 1;
    std::vector<u32> rem(msg);
    // Appending r zeros multiplies the message by x^r and makes room for the remainder in the last
    // r places.
    rem.resize(msg.size() + r, 0);
    for (size_t i = 0; i < msg.size(); ++i) {
        // Has to be a copy, because the k = 0 step clears rem[i] while the later steps still need
        // its value.
        const u32 lead = rem[i];
        if (lead == 0)
            continue;
        // rem runs from the highest degree down and g from the lowest up, hence the index r - k.
        for (size_t k = 0; k <= r; ++k)
            rem[i + k] ^= f.Mul(lead, g[r - k]);  // g is monic
    }
    return std::vector<u32>(rem.end() - static_cast<long>(r), rem.end());
}

// The generator's roots are consecutive powers of alpha, beginning at first_root; their number is
// also the number of parity symbols.
struct RsCode {
    const char* name;
    ref::Field field;
    u32 first_root, roots;
};

const RsCode kCodes[] = {
    {"ZEPFS GF(2^10)", {10, 0x409}, 0, 6},
    {"GF(2^9), roots alpha^1 .. alpha^8", {9, 0x211}, 1, 8},
};

// prod (x - alpha^(b+j)), j = 0 .. r-1, by the reference field.
std::vector<u32> RebuiltGenerator(const RsCode& c)
{
    std::vector<u32> roots;
    for (u32 j = 0; j < c.roots; ++j)
        roots.push_back(c.field.Alpha(c.first_root + j));
    return ref::ProductOfLinearFactors(c.field, roots);
}

TEST(ReedSolomon, GeneratorsRebuiltFromTheirRootsAreTheEngines)
{
    for (const RsCode& c : kCodes) {
        const ReedSolomon rs(c.field.m, c.field.poly, c.first_root, c.roots);
        const std::vector<u32> g = RebuiltGenerator(c);
        ASSERT_EQ(rs.ParitySymbols(), c.roots) << c.name;
        // Runs up to c.roots inclusive, since a generator of degree r has r + 1 coefficients, the
        // last being the leading 1.
        for (u32 i = 0; i <= c.roots; ++i)
            EXPECT_EQ(rs.Generator(i), g[i]) << c.name << " x^" << i;
    }
}

TEST(ReedSolomon, ZepfsGeneratorIsTheTextsConstant)
{
    const ref::Field f{10, 0x409};
    // x^6 + a^966 x^5 + a^303 x^4 + a^603 x^3 + a^308 x^2 + a^976 x + a^15.
    const u32 exponents[6] = {15, 976, 308, 603, 303, 966};
    const std::vector<u32> g = ref::ProductOfLinearFactors(
        f, {f.Alpha(0), f.Alpha(1), f.Alpha(2), f.Alpha(3), f.Alpha(4), f.Alpha(5)});
    const ReedSolomon& rs = ZepfsRs();
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(g[i], f.Alpha(exponents[i])) << "x^" << i;
        EXPECT_EQ(rs.Generator(i), f.Alpha(exponents[i])) << "x^" << i;
    }
    EXPECT_EQ(rs.Generator(6), 1u);
}

TEST(ReedSolomon, RegisterEqualsLongDivisionAndCodewordsVanishAtTheRoots)
{
    for (const RsCode& c : kCodes) {
        const ReedSolomon rs(c.field.m, c.field.poly, c.first_root, c.roots);
        const std::vector<u32> g = RebuiltGenerator(c);
        for (u32 seed = 1; seed <= 3; ++seed) {
            // Two random bytes per symbol, cut to the symbol width below. Order() is 2^m - 1, so
            // it also serves as the mask, 0x3FF or 0x1FF.
            const Bytes noise = ref::Random(2 * 460, seed);
            std::vector<u16> msg(460);
            std::vector<u32> wide(460);
            for (size_t i = 0; i < msg.size(); ++i) {
                msg[i] = static_cast<u16>((noise[2 * i] | noise[2 * i + 1] << 8) & c.field.Order());
                wide[i] = msg[i];
            }
            std::vector<u16> parity(c.roots);
            rs.Encode(msg.data(), static_cast<u32>(msg.size()), parity.data());
            const std::vector<u32> want = LongDivision(c.field, g, wide);
            std::vector<u32> word(wide);
            for (u32 k = 0; k < c.roots; ++k) {
                EXPECT_EQ(parity[k], want[k]) << c.name << " symbol " << k;
                // Parity follows the message as the low-degree symbols, which makes the word m(x)
                // x^r plus the remainder. That sum is a multiple of g and therefore zero at each
                // root.
                word.push_back(parity[k]);
            }
            for (u32 j = 0; j < c.roots; ++j)
                EXPECT_EQ(Evaluate(c.field, word, c.first_root + j), 0u) << c.name << " root " << j;
        }
    }
}

TEST(ReedSolomon, RefusesParameterSetsOutsideItsRange)
{
    EXPECT_EQ(ReedSolomon(1, 0x3, 0, 2).ParitySymbols(), 0u);
    EXPECT_EQ(ReedSolomon(17, 0x20009, 0, 2).ParitySymbols(), 0u);
    EXPECT_EQ(ReedSolomon(4, 0x13, 0, 15).ParitySymbols(),
              0u);  // as many roots as the field's order
    EXPECT_EQ(ReedSolomon(10, 0x409, 0, 65).ParitySymbols(), 0u);
    const u16 msg[2] = {1, 2};
    // Fifteen parity symbols would overrun these two entries, so Encode must write nothing for a
    // refused parameter set.
    u16 parity[2] = {0xEEEE, 0xEEEE};
    ReedSolomon(4, 0x13, 0, 15).Encode(msg, 2, parity);
    EXPECT_EQ(parity[0], 0xEEEE);
}

// The ZEPFS packing undone: ECC byte 0 bits 3..0, then bytes 1..7 from bit
// 7, r5 bit 0 first.
std::vector<u32> ZepfsParitySymbols(const u8* ecc)
{
    // The stream holds 4 + 7 x 8 = 60 bits, six symbols of ten, lowest bit first. Symbol 0 takes
    // ecc[0] bits 3 to 0 and ecc[1] bits 7 to 2, and symbol 1 starts at ecc[1] bit 1. The symbols
    // come out highest degree first, as Evaluate expects.
    std::vector<u8> stream;
    for (int b = 3; b >= 0; --b)
        stream.push_back((ecc[0] >> b) & 1u);
    for (int i = 1; i < 8; ++i)
        for (int b = 7; b >= 0; --b)
            stream.push_back((ecc[i] >> b) & 1u);
    std::vector<u32> r(6, 0);
    for (u32 k = 0; k < 6; ++k)
        for (u32 b = 0; b < 10; ++b)
            r[k] |= static_cast<u32>(stream[10 * k + b]) << b;
    return r;
}

TEST(ReedSolomon, ZepfsSectorVectorsAndSyndromes)
{
    const struct {
        const char* what;
        Bytes input;
        Bytes ecc;
    } vectors[] = {
        {"520 x FF", ref::Fill(520, 0xFF), Hex("0A DD C5 F4 61 41 F2 CB")},
        {"520 x 00", ref::Fill(520, 0x00), Hex("00 00 00 00 00 00 00 00")},
    };
    for (const auto& v : vectors) {
        Bytes out(528, 0xEE);
        shm_gen_ecc520(v.input.data(), out.data());
        EXPECT_EQ(Bytes(out.begin() + 520, out.end()), v.ecc) << v.what;
    }

    const ref::Field f{10, 0x409};
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes in = ref::Random(520, seed);
        Bytes out(528);
        shm_gen_ecc520(in.data(), out.data());
        std::vector<u32> word;
        for (u32 i = 0; i < 520; ++i) {
            // The sector is copied with the bytes of each 4-byte word reversed: out[0] is in[3]
            // and out[5] is in[6]. The code covers the bytes in this swapped order, so the symbols
            // below are taken from out.
            EXPECT_EQ(out[i], in[(i & ~3u) + 3 - (i & 3u)]) << i;
            // Byte bit k is symbol bit 9 - k.
            u32 s = 0;
            for (u32 k = 0; k < 8; ++k)
                s |= ((out[i] >> k) & 1u) << (9 - k);
            word.push_back(s);
        }
        // Sixty parity bits in eight bytes leave the top four bits of the first byte zero.
        EXPECT_EQ(out[520] & 0xF0, 0);
        for (u32 r : ZepfsParitySymbols(&out[520]))
            word.push_back(r);
        for (u32 e = 0; e < 6; ++e)
            EXPECT_EQ(Evaluate(f, word, e), 0u) << "alpha^" << e;
    }
}

}  // namespace
