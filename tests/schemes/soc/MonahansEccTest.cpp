// The Atmel form of the relocation-table page's Hamming code: the vectors of
// the format.
#include <gtest/gtest.h>

#include "schemes/soc/MonahansEcc.h"
#include "tests/bbm/CodecReference.h"

namespace {

using ref::Bytes;
using ref::Hex;

TEST(AtmelEcc, Vectors)
{
    Bytes bit0(512, 0x00);
    bit0[0] = 0x01;
    Bytes second_half(512, 0x00);
    second_half[256 + 3] = 0x80;  // byte 2 of the half after the exchange, bit 7
    const struct {
        const char* what;
        Bytes data;
        Bytes expected;
    } vectors[] = {
        {"512 x 00", ref::Fill(512, 0x00), Hex("FF FF FF FF FF FF")},
        {"512 x FF", ref::Fill(512, 0xFF), Hex("FF FF FF FF FF FF")},
        {"bit 0 of byte 0", bit0, Hex("AA A9 AB FF FF FF")},
        // Index 2 after the exchange: LP0, LP3 and the even LPs from LP4 set;
        // column 7: CP5, CP3, CP1.
        {"bit 7 of byte 259", second_half, Hex("FF FF FF AA A6 57")},
    };
    for (const auto& v : vectors) {
        Bytes e(6, 0xEE);
        ECC_Monahans_2_3BByte(v.data.data(), e.data());
        EXPECT_EQ(e, v.expected) << v.what;
    }
}

}  // namespace
