// The i.MX28 boot ROM's control-block codes: the Hamming(13,8) parity byte
// against its equations for every byte, and the checksum.
#include <gtest/gtest.h>

#include "schemes/soc/Imx28Boot.h"
#include "tests/schemes/soc/Imx28Parity.h"

namespace {

using imx28_test::Parity;

TEST(Imx28Codes, ParityAndChecksumVectors)
{
    const struct {
        u8 d, p;
    } parities[] = {{0x00, 0x00}, {0x01, 0x1C}, {0xFF, 0x06}, {0x80, 0x0E}, {0x40, 0x15}};
    for (const auto& v : parities)
        EXPECT_EQ(Imx28Parity(v.d), v.p) << std::hex << int(v.d);
    for (u32 d = 0; d < 256; ++d)
        ASSERT_EQ(Imx28Parity(static_cast<u8>(d)), Parity(static_cast<u8>(d))) << d;
    const u8 bytes[3] = {0x01, 0x02, 0xFF};
    EXPECT_EQ(Imx28CheckSum(bytes, 3), ~u32(0x102));
    EXPECT_EQ(Imx28CheckSum(bytes, 0), 0xFFFFFFFFu);
}

}  // namespace
