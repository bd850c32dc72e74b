// The sector codes of the DPS and "Orvantile2" schemes: the published
// vectors, and that every single flipped bit is detected.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "schemes/skip/SkipSectorEcc.h"
#include "tests/bbm/CodecReference.h"

namespace {

using ref::Bytes;
using ref::Hex;
using ref::Vector;

TEST(DpsSectorEccTest, PublishedVectors)
{
    Bytes fe(512, 0xFF);
    fe[0] = 0xFE;
    Bytes top(512, 0x00);
    top[511] = 0x80;
    const Vector cases[] = {
        {"all 0xFF", Bytes(512, 0xFF), Hex("FF FF FF")},
        {"byte 0 = FE", fe, Hex("AA AA AA")},
        {"byte 511 = 80", top, Hex("55 55 55")},
    };
    for (const Vector& v : cases) {
        u8 ecc[3];
        make_ecc_256word(v.input.data(), ecc);
        EXPECT_EQ(Bytes(ecc, ecc + 3), v.parity) << v.name;
    }
}

TEST(OrvantileEccTest, PublishedVectors)
{
    Bytes first(128, 0);
    first[0] = 0x01;
    struct {
        const char* name;
        Bytes input;
        u32 ecc;
    } cases[] = {
        {"address 00 02 00 00", Hex("00 02 00 00"), 0x00160006},
        {"128 x FF", Bytes(128, 0xFF), 0},
        {"128 x 00", Bytes(128, 0x00), 0},
        {"01 then zeros", first, 0x00151555},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tools_calculate_ecc(c.input.data(), static_cast<u32>(c.input.size())), c.ecc)
            << c.name;
}

// Hamming codes (t = 1): every single flipped bit, in the data or in the
// code, makes the recomputed code differ from the received one.
template <class Encode>
void ExpectEverySingleFlipDetected(Bytes data, u32 code_bits, Encode encode)
{
    const u32 clean = encode(data);
    for (u32 bit = 0; bit < 8 * data.size(); ++bit) {
        data[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
        EXPECT_NE(encode(data), clean) << "data bit " << bit;
        data[bit / 8] ^= static_cast<u8>(1u << (bit % 8));
    }
    for (u32 bit = 0; bit < code_bits; ++bit)
        EXPECT_NE(encode(data), clean ^ (1u << bit)) << "code bit " << bit;
}

TEST(DpsSectorEccTest, EverySingleFlippedBitIsDetected)
{
    Bytes sector(512);
    for (u32 k = 0; k < 512; ++k)
        sector[k] = static_cast<u8>(k * 37 + 11);
    ExpectEverySingleFlipDetected(sector, 24, [](const Bytes& d) {
        u8 ecc[3];
        make_ecc_256word(d.data(), ecc);
        return static_cast<u32>(ecc[0] | ecc[1] << 8 | ecc[2] << 16);
    });
}

TEST(OrvantileEccTest, EverySingleFlippedBitIsDetected)
{
    ExpectEverySingleFlipDetected(Hex("00 5A 00 00"), 24,
                                  [](const Bytes& d) { return tools_calculate_ecc(d.data(), 4); });
    Bytes half(128);
    for (u32 k = 0; k < 128; ++k)
        half[k] = static_cast<u8>(k * 13 + 5);
    ExpectEverySingleFlipDetected(
        half, 24, [](const Bytes& d) { return tools_calculate_ecc(d.data(), 128); });
}

}  // namespace
