// The CRCs of the remap header, the UBI erase-counter header, the HCC EFFS
// list page and the unreflected CRC-32 of the Veskora table: zlib as the
// independent CRC-32, and the formats' and the catalogue's vectors.
#include <gtest/gtest.h>

#if NAND_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

#include "CodecReference.h"
#include "bbm/Crc32.h"
#include "schemes/ftl/FsCodecs.h"

namespace {

using ref::Bytes;

#if NAND_TEST_HAVE_ZLIB
u32 Zlib(const Bytes& b)
{
    return static_cast<u32>(::crc32(uLong(0), b.data(), static_cast<uInt>(b.size())));
}

TEST(Crc, RemapHeaderCrcIsZlibsCrc32AndUbiCrcIsItWithoutTheFinalInversion)
{
    for (u32 len : {0u, 1u, 3u, 48u, 60u, 152u, 2112u}) {
        const Bytes d = ref::Random(len, 100 + len);
        EXPECT_EQ(Crc32(d.data(), len), Zlib(d)) << len;
        EXPECT_EQ(crc32(0xFFFFFFFFu, d.data(), static_cast<int>(len)), ~Zlib(d)) << len;
    }
}
#endif

TEST(Crc, Vectors)
{
    // The UBI header: version 1, erase counter 0, VID header at 2048, data
    // at 4096, image sequence 0, big-endian.
    Bytes header = ref::Ascii("UBI#");
    header.insert(header.end(), {1, 0, 0, 0});
    header.insert(header.end(), 8, 0);
    header.insert(header.end(), {0, 0, 0x08, 0, 0, 0, 0x10, 0});
    header.insert(header.end(), 4 + 32, 0);
    ASSERT_EQ(header.size(), 60u);
    const Bytes digits = ref::Ascii("123456789");
    const struct {
        const char* what;
        u32 got, expected;
    } vectors[] = {
        {"UBI step over 1..9", crc32(0xFFFFFFFFu, digits.data(), 9), 0x340BC6D9u},
        {"UBI EC header, sequence 0", crc32(0xFFFFFFFFu, header.data(), 60), 0xDCCE7B55u},
        {"CRC-32 check value of 1..9", Crc32(digits.data(), 9), 0xCBF43926u},
        {"empty", Crc32(digits.data(), 0), 0u},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(v.got, v.expected) << v.what;
}

u32 Le32(const u8* b)
{
    return static_cast<u32>(b[0]) | static_cast<u32>(b[1]) << 8 | static_cast<u32>(b[2]) << 16 |
           static_cast<u32>(b[3]) << 24;
}

TEST(Crc, EffsListPageCrcVectorsAndByteStep)
{
    const Bytes abc = ref::Ascii("abc");
    const struct {
        const char* what;
        const u8* data;
        u32 len;
        u32 expected;
    } vectors[] = {
        {"abc", abc.data(), 3, 0x03794644u},
        {"empty", abc.data(), 0, 1u},
        {"no buffer", nullptr, 3, 1u},
    };
    for (const auto& v : vectors) {
        u8 out[4];
        CalculateECC_Page63_CRC32(out, v.data, v.len);
        EXPECT_EQ(Le32(out), v.expected) << v.what;
    }
    const Bytes d = ref::Random(2040, 5);
    u32 crc = 1;
    for (u8 b : d)
        crc = CRC32Helper(crc, b);
    u8 out[4];
    CalculateECC_Page63_CRC32(out, d.data(), 2040);
    EXPECT_EQ(Le32(out), crc);
    // The step is the bit-serial register the format describes.
    u32 bitwise = 1;
    for (u8 b : d)
        for (int k = 0; k < 8; ++k)
            bitwise = ((bitwise ^ (b >> k)) & 1u) ? bitwise >> 1 ^ 0x84088000u : bitwise >> 1;
    EXPECT_EQ(crc, bitwise);
}

TEST(VeskoraCrc, Bzip2CrcAgreesWithTheCatalogueAndWithZlib)
{
    const Bytes check = ref::Ascii("123456789");
    EXPECT_EQ(Crc32Bzip2(check.data(), 9), 0xFC891918u);  // CRC-32/BZIP2 check value
#if NAND_TEST_HAVE_ZLIB
    // zlib's reflected CRC-32 over bit-reversed bytes, reversed back.
    for (u32 len : {0u, 1u, 5u, 2044u}) {
        const Bytes d = ref::Random(len, 40 + len);
        Bytes rev(d);
        for (auto& b : rev) {
            u8 v = 0;
            for (int k = 0; k < 8; ++k)
                v = static_cast<u8>(v | ((b >> k) & 1u) << (7 - k));
            b = v;
        }
        u32 z = ~static_cast<u32>(::crc32(0, rev.data(), static_cast<uInt>(len)));
        u32 r = 0;
        for (u32 k = 0; k < 32; ++k)
            r |= ((z >> k) & 1u) << (31 - k);
        EXPECT_EQ(Crc32Bzip2(d.data(), len), ~r) << len;
    }
#endif
}

}  // namespace
