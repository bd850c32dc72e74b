// The i.MX NFC software's Hamming codes: the table header's codes and the
// parity bits of a byte, and the code of a 528-byte sector over its data
// and the three spare bytes it covers, with their vectors.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "nand_types.h"
#include "schemes/soc/ImxNfcBbt.h"

namespace {

using Bytes = std::vector<u8>;

TEST(ImxHamming, VectorsOfTheHeaderCodes)
{
    struct Case {
        const char* what;
        std::vector<std::pair<u32, u8>> bytes;  // over 512 bytes of `fill`
        u8 fill;
        u32 code;
    };
    const Case cases[] = {
        {"zeros", {}, 0x00, 0xFFFFFF},
        {"ones", {}, 0xFF, 0xFFFFFF},
        {"0x01 in byte 0", {{0, 0x01}}, 0x00, 0xAAAAAA},
        {"0x80 in byte 511", {{511, 0x80}}, 0x00, 0x555555},
    };
    for (const Case& c : cases) {
        std::vector<u8> block(512, c.fill);
        for (const auto& b : c.bytes)
            block[b.first] = b.second;
        EXPECT_EQ(make_ecc_512byte(block.data()), c.code) << c.what;
    }
    EXPECT_EQ(make_ecc_3byte(reinterpret_cast<const u8*>("Bbt")), 0x1AAu);
    EXPECT_EQ(make_ecc_3byte(reinterpret_cast<const u8*>("abc")), 0xC3u);
    u8 bits[9];
    parity_code(0xB1, bits);
    EXPECT_EQ(std::vector<u8>(bits, bits + 9), (std::vector<u8>{1, 0, 0, 0, 1, 1, 0, 1, 0}));
}

TEST(Mx31SectorCode, VectorsOfTheDataAndSpareCodes)
{
    struct Case {
        const char* what;
        u32 at;  // one data byte set in 512 zeros
        u8 value;
        const char* cover;
        Bytes code;
    };
    const Case cases[] = {
        {"all zeros", 0, 0x00, "\0\0\0", {0xFF, 0xFF, 0xFF, 0xFF, 0x03}},
        {"0x01 in byte 0, Bbt", 0, 0x01, "Bbt", {0xAA, 0xAA, 0xAA, 0xAA, 0x01}},
        {"0x80 in byte 511, abc", 511, 0x80, "abc", {0x55, 0x55, 0x55, 0xC3, 0x00}},
    };
    for (const Case& c : cases) {
        Bytes data(512, 0);
        data[c.at] = c.value;
        u8 code[6] = {0, 0, 0, 0, 0, 0x5A};
        ImxSectorCodeWrite(data.data(), reinterpret_cast<const u8*>(c.cover), code);
        EXPECT_EQ(Bytes(code, code + 5), c.code) << c.what;
        EXPECT_EQ(code[5], 0x5A) << c.what;
    }
}

}  // namespace
