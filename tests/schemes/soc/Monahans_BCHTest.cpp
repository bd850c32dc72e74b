// The boot ROM's BCH code over GF(2^15): the generator rebuilt here from the
// field and its roots, the check bytes against division one bit at a time,
// and the vectors of the format.
#include <gtest/gtest.h>

#include <set>

#include "schemes/soc/Monahans_BCH.h"
#include "tests/bbm/CodecReference.h"

namespace {

using ref::Bytes;
using ref::Hex;

const ref::Field kField{15, 0x8003};

// The roots of the boot ROM's generator: the cyclotomic cosets of the 16
// odd exponents 1 .. 31.
std::vector<u32> RootExponents()
{
    std::set<u32> roots;
    for (u32 i = 1; i <= 31; i += 2)
        for (u32 c = i, m = 0; m < 15; ++m, c = (2 * c) % 32767)
            roots.insert(c);
    return std::vector<u32>(roots.begin(), roots.end());
}

std::vector<u8> Generator()
{
    std::vector<u32> alphas;
    for (u32 e : RootExponents())
        alphas.push_back(kField.Alpha(e));
    std::vector<u8> g;
    for (u32 c : ref::ProductOfLinearFactors(kField, alphas)) {
        EXPECT_LE(c, 1u) << "the generator is not binary";
        g.push_back(static_cast<u8>(c & 1u));
    }
    return g;
}

// The check bytes by the boot ROM's description: the bits of each byte
// least significant first, the remainder's coefficient 8i in bit 7 of byte i.
Bytes BootRomByDivision(const std::vector<u8>& g, const Bytes& data)
{
    const std::vector<u8> r = ref::DivideBits(g, ref::BitsOf(data, false));
    Bytes out(30, 0);
    for (u32 k = 0; k < 240; ++k)
        out[k / 8] |= static_cast<u8>(r[k] << (7 - k % 8));
    return out;
}

Bytes BootRom(const Bytes& data)
{
    Bytes ecc(30, 0xEE);
    CalBootRomEcc(data.data(), ecc.data());
    return ecc;
}

TEST(BootRomBch, GeneratorRebuiltFromTheFieldAndRootsIsTheEnginesAndTheTextsConstant)
{
    const std::vector<u32> roots = RootExponents();
    ASSERT_EQ(roots.size(), 240u);
    EXPECT_EQ(std::vector<u32>(roots.begin(), roots.begin() + 4), (std::vector<u32>{1, 2, 3, 4}));
    const std::vector<u8> g = Generator();
    ASSERT_EQ(g.size(), 241u);
    u32 ones = 0;
    for (u8 c : g)
        ones += c;
    EXPECT_EQ(ones, 139u);
    // The constant of the format, bit k the coefficient of x^k.
    const Bytes constant =
        Hex("01 46 4a 5f 88 43 5b 6f f6 eb 11 fa bf 67 3f 6a e2 f0 2b f3 ec be 32 2a 13 b6 f3 e9 "
            "ee 77 41");
    for (u32 k = 0; k <= 240; ++k) {
        const u8 byte = constant[constant.size() - 1 - k / 8];
        EXPECT_EQ(g[k], (byte >> (k % 8)) & 1u) << "x^" << k;
    }
    const BchEncoder& engine = Bch15T16();
    ASSERT_EQ(engine.ParityBits(), 240u);
    for (u32 k = 0; k <= 241; ++k)
        EXPECT_EQ(engine.GeneratorBit(k), k <= 240 && g[k] != 0) << "x^" << k;
}

TEST(BootRomBch, Vectors)
{
    Bytes last_bit7(2080, 0x00);
    last_bit7[2079] = 0x80;
    const struct {
        const char* what;
        Bytes data;
        Bytes expected;
    } vectors[] = {
        {"2080 x 00", ref::Fill(2080, 0x00), ref::Fill(30, 0x00)},
        {"2080 x FF", ref::Fill(2080, 0xFF),
         Hex("fc 87 5c 7f 5d a4 ed 53 9f 01 99 e8 14 12 e8 cf d7 1b 5d 58 12 3e f8 c1 6f 6c be 08 "
             "c4 ed")},
        {"bit 7 of the last byte: the low 240 coefficients of g", last_bit7,
         Hex("82 ee 77 97 cf 6d c8 54 4c 7d 37 cf d4 0f 47 56 fc e6 fd 5f 88 d7 6f f6 da c2 11 fa "
             "52 62")},
    };
    for (const auto& v : vectors) {
        EXPECT_EQ(BootRom(v.data), v.expected) << v.what;
        // Twice gives the same bytes.
        EXPECT_EQ(BootRom(v.data), v.expected) << v.what;
    }
}

TEST(BootRomBch, CheckBytesEqualTheBitSerialDivisionOnRandomData)
{
    const std::vector<u8> g = Generator();
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes data = ref::Random(2080, seed * 104729u);
        EXPECT_EQ(BootRom(data), BootRomByDivision(g, data)) << "seed " << seed;
    }
}

}  // namespace
