// The codecs as the page formats apply them: the PocketMory spare, the
// ICERA fragment stages with their read-back checks, the UBI chunk codes,
// the checksums and the FlashFX parity bits.
#include <gtest/gtest.h>

#include "CodecReference.h"
#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/samsung/SamsungSectorEcc.h"

namespace {

using ref::Bytes;
using ref::Hex;

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(PageFormats, PocketMorySpareOfABlankPage)
{
    const Bytes main = ref::Fill(2048, 0xFF);
    // The 0xEE fill makes bytes that the call leaves alone stand out. Here the layout covers all
    // 64: 4 + 12 + 4 x 8 + 2 x 8.
    Bytes spare(64, 0xEE);
    ASSERT_EQ(MakeSpareData(main.data(), 2048, spare.data(), 64, 0), 0);
    const Bytes sector = Hex("D7 EC 33 C6 69 53 80 00");
    const Bytes own = Hex("D7 F4 F8 80 B7 66 68 00");
    EXPECT_EQ(spare, Cat({Hex("FF 00 FF FF"), ref::Fill(12, 0xFF), sector, sector, sector, sector,
                          own, own}));

    // Variant 1: byte 8 and the spare's own parity change, the sectors' stay.
    Bytes context(64, 0xEE);
    ASSERT_EQ(MakeSpareData(main.data(), 2048, context.data(), 64, 1), 0);
    EXPECT_EQ(context[8], 0x00);
    EXPECT_EQ(Bytes(context.begin() + 16, context.begin() + 48),
              Bytes(spare.begin() + 16, spare.begin() + 48));
    EXPECT_NE(Bytes(context.begin() + 48, context.begin() + 56), own);
    // The spare's own parity is stored twice, at 48 and again at 56.
    EXPECT_EQ(Bytes(context.begin() + 48, context.begin() + 56),
              Bytes(context.begin() + 56, context.end()));
    // Rebuilds the input of the spare's own parity: bytes 4 to 47, padded with 0xFF to the 512
    // bytes enc_reg is given. That range includes the sector codes at 16 to 47, so they must be in
    // place before this parity is computed.
    Bytes head(512, 0xFF);
    std::copy(context.begin() + 4, context.begin() + 48, head.begin());
    Bytes parity(7);
    enc_reg(512, head.data(), parity.data());
    EXPECT_EQ(Bytes(context.begin() + 48, context.begin() + 55), parity);
}

TEST(PageFormats, PocketMorySpareOfA4KPageAndOtherSizes)
{
    const Bytes main = ref::Random(4096, 3);
    Bytes spare(128, 0xEE);
    ASSERT_EQ(MakeSpareData(main.data(), 4096, spare.data(), 128, 0), 0);
    EXPECT_EQ(Bytes(spare.begin(), spare.begin() + 24),
              Cat({Hex("FF 00 FF FF"), ref::Fill(20, 0xFF)}));
    // Entries of eight bytes start at 24, seven of parity and then a zero. Sector 7 has its parity
    // at 80 to 86 and its zero at 87, just before the two copies of the spare's own code at 88 and
    // 96.
    for (int k = 0; k < 8; ++k) {
        Bytes parity(7);
        enc_reg(512, &main[512 * k], parity.data());
        EXPECT_EQ(Bytes(spare.begin() + 24 + 8 * k, spare.begin() + 31 + 8 * k), parity) << k;
        EXPECT_EQ(spare[31 + 8 * k], 0x00) << k;
    }
    EXPECT_EQ(Bytes(spare.begin() + 88, spare.begin() + 96),
              Bytes(spare.begin() + 96, spare.begin() + 104));
    EXPECT_EQ(Bytes(spare.begin() + 104, spare.end()), ref::Fill(24, 0xEE));

    // For a 512-byte page just the four header bytes are written, and the other twelve keep their
    // fill.
    Bytes small(16, 0xEE);
    ASSERT_EQ(MakeSpareData(main.data(), 512, small.data(), 16, 0), 0);
    EXPECT_EQ(small, Cat({Hex("FF 00 FF FF"), ref::Fill(12, 0xEE)}));
    // A spare too short for the layout is refused untouched.
    Bytes short_spare(63, 0xEE);
    EXPECT_EQ(MakeSpareData(main.data(), 2048, short_spare.data(), 63, 0), -1);
    EXPECT_EQ(short_spare, ref::Fill(63, 0xEE));
    // The 4096-byte layout fills bytes 0 to 103, so a spare of 103 bytes is one too short.
    EXPECT_EQ(MakeSpareData(main.data(), 4096, spare.data(), 103, 0), -1);
}

TEST(PageFormats, IceraTwoByteStagePassesItsReadBackCheck)
{
    Bytes page = ref::Random(2112, 21);
    IceraPageEcc2Byte(page.data(), 2048, 2112);
    // The check of a page read back: each field, zeroed, gives its value.
    for (u32 f = 0; f < 4; ++f) {
        // A fresh copy per fragment keeps the cleared fields from piling up, which would alter the
        // input of fragment 3. That fragment spans 1584 to 2111 and holds its own field at 2104,
        // so there the clearing decides the result; the other fields lie outside the fragments
        // they protect.
        Bytes copy(page);
        const u32 at = 2056 + 16 * f;
        const u32 stored = copy[at] | copy[at + 1] << 8;
        copy[at] = copy[at + 1] = 0;
        EXPECT_EQ(mphalnand_ECCCalculate(&copy[528 * f], 528) & 0xFFFFu, stored) << f;
    }
    // Fragment 3 covers the fields of fragments 0 to 2: its code changes
    // with any of them.
    Bytes zeroed(page);
    zeroed[2104] = zeroed[2105] = 0;
    const u32 own = mphalnand_ECCCalculate(&zeroed[1584], 528);
    // One byte from each earlier field; 2073 is the high byte of the field at 2072.
    for (u32 at : {2056u, 2073u, 2088u}) {
        Bytes changed(zeroed);
        changed[at] ^= 0x01;
        EXPECT_NE(mphalnand_ECCCalculate(&changed[1584], 528), own) << at;
    }
}

TEST(PageFormats, IceraFourBitStageIsItsOwnReadBackCheck)
{
    Bytes page = ref::Random(2112, 22);
    ASSERT_EQ(Calculate4bitECC(page.data(), 2048, 2112), 0);
    // The read-back check runs the stage again and compares the spare area.
    Bytes again(page);
    Calculate4bitECC(again.data(), 2048, 2112);
    EXPECT_EQ(again, page);
    for (u32 f = 0; f < 4; ++f) {
        Bytes ecc(8);
        // The last fragment is cut to 520 bytes because its 8-byte code takes the rest, 2104 to
        // 2111.
        ASSERT_EQ(IceraFragmentBch(&page[528 * f], f == 3 ? 520 : 528, ecc.data()), 0);
        EXPECT_EQ(Bytes(page.begin() + 2056 + 16 * f, page.begin() + 2064 + 16 * f), ecc) << f;
    }
    // A changed earlier field changes the last fragment's code; a flipped
    // data bit fails the check.
    Bytes changed(page);
    // 2072 is the first code byte of fragment 1, which lies inside the range of fragment 3.
    changed[2072] ^= 0x10;
    Bytes ecc(8);
    IceraFragmentBch(&changed[1584], 520, ecc.data());
    EXPECT_NE(ecc, Bytes(page.begin() + 2104, page.end()));
    Bytes corrupted(page);
    // Byte 700 belongs to fragment 1, so the rerun stores a different code at 2072. The comparison
    // starts at 2048 and so sees the code, not the flipped byte.
    corrupted[700] ^= 0x04;
    Calculate4bitECC(corrupted.data(), 2048, 2112);
    EXPECT_NE(Bytes(corrupted.begin() + 2048, corrupted.end()),
              Bytes(page.begin() + 2048, page.end()));
}

TEST(PageFormats, UbiChunkCodesOfABlankMainArea)
{
    const Bytes page = ref::Fill(2048, 0xFF);
    Bytes spare(64, 0xEE);
    CalculateSpareData(page.data(), 2048, spare.data());
    // Each 512-byte chunk has 16 spare bytes, of which the first nine stay untouched and the last
    // seven hold its code. Equal chunks give equal codes.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(Bytes(spare.begin() + 16 * k, spare.begin() + 16 * k + 16),
                  Cat({ref::Fill(9, 0xEE), Hex("5A 5C A9 0D 3F 49 C0")}))
            << k;
}

TEST(PageFormats, Checksums)
{
    const struct {
        const char* what;
        u32 got, expected;
    } vectors[] = {
        {"ICERA I4 over abcdefgh", CalculateChecksumI4(ref::Ascii("abcdefgh").data(), 8),
         0xFFFF3935u},
        {"ICERA I4 over 56 x FF", CalculateChecksumI4(ref::Fill(56, 0xFF).data(), 56), 0xFFFF0000u},
        {"ICERA I4 over 56 x 00", CalculateChecksumI4(ref::Fill(56, 0x00).data(), 56), 0xFFFFFFFFu},
        {"ICERA I4 leaves out a partial group",
         CalculateChecksumI4(ref::Ascii("abcdefghij").data(), 10), 0xFFFF3935u},
        // 127 words of 0x01010101 and of 0xFFFFFFFF, summed modulo 2^32.
        {"HiFFS map of 01 bytes", HiFFSMapChecksum(ref::Fill(512, 0x01).data()), 0x7F7F7F7Fu},
        {"HiFFS map of FF bytes", HiFFSMapChecksum(ref::Fill(512, 0xFF).data()), 0xFFFFFF81u},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(v.got, v.expected) << v.what;
    // The checksum word itself (508-511) is outside the sum.
    Bytes sector(512, 0x00);
    // Words are read low byte first: byte 0 adds 0x00000002, and byte 7, the top of the second
    // word, adds 0x01000000.
    sector[0] = 0x02;
    sector[7] = 0x01;
    sector[508] = 0x55;
    EXPECT_EQ(HiFFSMapChecksum(sector.data()), 0x01000002u);
}

TEST(PageFormats, TagEccOfTheSpareHead)
{
    Bytes spare = ref::Fill(32, 0xFF);
    u8 out[2];
    // An all-0xFF head gives FF FF, so the tag bytes of an erased spare look erased too.
    SwEccTagBytes(spare.data(), 32, out);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xFF);
    // One cleared bit 0 of byte 0: R = 0xFFF000, NOT R = 0x000FFF.
    spare[0] = 0xFE;
    SwEccTagBytes(spare.data(), 32, out);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0x00);
}

TEST(PageFormats, ParityBitsOfTheBlockMapHeader)
{
    const struct {
        const char* what;
        u32 value;
        // In these rows mode 1 makes the number of ones odd, parity bit included, while modes 0
        // and 2 make it even. 1000 has six ones, so mode 1 sets bit 31; 7 has three, so mode 2
        // sets bit 3 and gives 15. An old parity bit must not be counted: 0x80004000 would then
        // have two ones and bit 31 would stay set.
        int mode, bit;
        u32 expected;
    } wide[] = {
        {"RBA start 1000, six ones", 1000, 1, 31, 1000u | 0x80000000u},
        {"block-size code 17", 17, 1, 15, 0x8011},
        {"16 KiB block size, one 1 bit", 0x4000, 1, 15, 0x4000},
        {"an old parity bit is replaced", 0x80004000u, 1, 31, 0x00004000u},
        {"even parity", 1000, 0, 31, 1000},
        {"even parity, odd count", 7, 2, 3, 15},
    };
    for (const auto& v : wide) {
        u32 x = v.value;
        EXPECT_TRUE(InsertParityBit(x, v.mode, v.bit)) << v.what;
        EXPECT_EQ(x, v.expected) << v.what;
    }
    u16 count = 24;
    EXPECT_TRUE(InsertParityBit(count, 1, 15));
    EXPECT_EQ(count, 24u | 0x8000u);
    // The bit must lie within the value's type, 0 to 31 here and 0 to 15 for the u16 below. A
    // refusal returns false and leaves the value as it was.
    for (int bad : {-1, 32}) {
        u32 x = 1000;
        EXPECT_FALSE(InsertParityBit(x, 1, bad));
        EXPECT_EQ(x, 1000u);
    }
    u16 narrow = 24;
    EXPECT_FALSE(InsertParityBit(narrow, 1, 16));
    EXPECT_EQ(narrow, 24u);
}

}  // namespace
