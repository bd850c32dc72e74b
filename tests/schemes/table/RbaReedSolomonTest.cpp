// The spare codes of the reserved-area tables: the generators rebuilt from
// their fields, and the worked vectors of the formats; the mixed-style
// table's sector code against its vectors and a long division.
#include <gtest/gtest.h>

#include "bbm/BchEcc.h"
#include "bbm/ReedSolomon.h"
#include "schemes/table/RbaReedSolomon.h"
#include "tests/schemes/table/MixedReference.h"
#include "tests/schemes/table/RbaCodes.h"

namespace {

using namespace rba_test;
using ref::Bytes;

TEST(RbaCodes, BchGeneratorRebuiltFromItsFieldIsTheTextsAndTheEngines)
{
    const std::vector<u8>& g = Bch14T4Generator();
    ASSERT_EQ(g.size(), 57u);
    u64 packed = 0;
    for (u32 i = 0; i < 57; ++i) {
        packed |= static_cast<u64>(g[i]) << i;
        EXPECT_EQ(Bch14T4().GeneratorBit(i), g[i] != 0) << "x^" << i;
    }
    EXPECT_EQ(packed, 0x1B98B3A06375B75ull);
}

TEST(RbaCodes, BchSectorVectors)
{
    struct Case {
        Bytes msg, want;
    };
    Bytes sector = ref::Fill(512, 0x00);
    Bytes withSpare = sector;
    withSpare.insert(withSpare.end(), 9, 0xFF);
    const Case cases[] = {
        {ref::Fill(521, 0x00), ref::Fill(7, 0x00)},
        {withSpare, ref::Hex("EE94234BA37819")},
        {ref::Random(521, 7), Bch14T4Parity(ref::Random(521, 7))},
    };
    for (const Case& c : cases) {
        Bytes got(7, 0xAA);
        ASSERT_EQ(nand_calculate_ecc_BRCM_bch(c.msg.data(), got.data(), 14, 4224, 4168, 4, 521, 7),
                  0);
        EXPECT_EQ(got, c.want);
        EXPECT_EQ(Bch14T4Parity(c.msg), c.want);
    }
}

TEST(RbaCodes, ReedSolomonGeneratorRebuiltFromItsFieldIsTheTextsAndTheEngines)
{
    const std::vector<u32> want = {836, 587, 58, 928, 663, 323, 51, 510, 1};
    EXPECT_EQ(Rs10Generator(), want);
    const ReedSolomon& code = RbaReedSolomon();
    ASSERT_EQ(code.ParitySymbols(), 8u);
    for (u32 i = 0; i <= 8; ++i)
        EXPECT_EQ(code.Generator(i), want[i]) << "x^" << i;
}

TEST(RbaCodes, ReedSolomonUnitVectors)
{
    struct Case {
        Bytes unit, want;
    };
    Bytes erasedSpare = ref::Fill(528, 0x00);
    std::fill(erasedSpare.begin() + 512, erasedSpare.begin() + 518, 0xFF);
    Bytes random = ref::Random(528, 11);
    const Case cases[] = {
        {ref::Fill(528, 0x00), ref::Fill(10, 0x00)},
        {erasedSpare, ref::Hex("835D1BFBF9E3C50AD1CA")},
        {random, Rs10UnitCode(random.data())},
    };
    for (const Case& c : cases) {
        Bytes unit = c.unit;
        RbaRs10Code(unit.data(), unit.data() + 512);
        EXPECT_EQ(Bytes(unit.begin() + 518, unit.end()), c.want);
        EXPECT_EQ(Bytes(unit.begin(), unit.begin() + 518),
                  Bytes(c.unit.begin(), c.unit.begin() + 518));
        EXPECT_EQ(Rs10UnitCode(c.unit.data()), c.want);
    }
}

// The sector code of the mixed-style table page: the format's vectors and a
// long division over GF(2^10) written out in the test.
namespace sector_code {

using mixed_ref::Bytes;

Bytes Code(const Bytes& data)
{
    Bytes code(10, 0xEE);
    Rs10SectorCodeLsbFirst(data.data(), code.data());
    return code;
}

TEST(MixedSectorCode, FormatVectors)
{
    EXPECT_EQ(Code(Bytes(512, 0xFF)),
              (Bytes{0x3F, 0x27, 0x56, 0xF5, 0x29, 0xD8, 0x61, 0xD9, 0x9D, 0x14}));
    EXPECT_EQ(Code(Bytes(512, 0x00)), Bytes(10, 0x00));
    // The reference agrees with the vector it is checked against.
    const Bytes ff(512, 0xFF);
    EXPECT_EQ(mixed_ref::SectorCode(ff.data()), Code(ff));
}

TEST(MixedSectorCode, AgreesWithLongDivision)
{
    // A table with a few bad blocks, a single set bit at each end, and a
    // pseudo-random sector.
    Bytes table(512, 0xFF);
    table[1] = 0x33;
    table[300] = 0xFC;
    Bytes first(512, 0x00), last(512, 0x00), random(512);
    first[0] = 0x01;
    last[511] = 0x80;
    u32 x = 12345;
    for (u8& b : random) {
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    for (const Bytes* d : {&table, &first, &last, &random})
        EXPECT_EQ(Code(*d), mixed_ref::SectorCode(d->data()));
}

}  // namespace sector_code

}  // namespace
