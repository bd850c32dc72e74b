// The sector code of the mixed-style table page: the format's vectors and a
// long division over GF(2^10) written out in the test.
#include <gtest/gtest.h>

#include "schemes/table/RbaReedSolomon.h"
#include "tests/mixedmpf/MixedReference.h"

namespace {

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

}  // namespace
