// The "Pendrak RBA style" table's codes: the CRC-16/MCRF4XX and the 512-byte
// line-parity word with its CRC byte, against the catalogue vector and the
// definitions.
#include <gtest/gtest.h>

#include "schemes/table/PendrakCodes.h"
#include "tests/schemes/table/PendrakReference.h"

namespace {

using pendrak_test::Bytes;
using pendrak_test::Crc16;
using pendrak_test::LineParityWord;

TEST(PendrakCodes, Vectors)
{
    const Bytes nine = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Mcrf4xx(nine.data(), 9), 0x6F91);
    EXPECT_EQ(Crc16(nine), 0x6F91);
    Bytes one(512, 0x00);
    one[0] = 0x01;
    struct Case {
        Bytes d;
        u32 ecc;
        u8 crc;
    } cases[] = {{Bytes(512, 0x00), 0, 0x68}, {Bytes(512, 0xFF), 0, 0x96}, {one, 0x0FFF0000, 0}};
    cases[2].crc = static_cast<u8>(Crc16(one));
    for (const Case& c : cases) {
        u32 ecc = 1;
        u8 crc = 0;
        GenerateECCandCRC_512(c.d.data(), &ecc, &crc);
        EXPECT_EQ(ecc, c.ecc);
        EXPECT_EQ(ecc, LineParityWord(c.d));
        EXPECT_EQ(crc, c.crc);
        EXPECT_EQ(crc, Crc16(c.d) & 0xFF);
    }
}

}  // namespace
