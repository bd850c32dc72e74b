// The line-and-column Hamming codes of the sector spare areas. Each code's
// byte layout is written here from its format's table and evaluated by the
// parities' definitions; the codecs must match it on random data, give the
// published vectors, and change for a single flipped bit exactly by the
// parities that cover that bit.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "CodecReference.h"
#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"
#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/samsung/SamsungSectorEcc.h"
#include "schemes/soc/MonahansEcc.h"

namespace {

using ref::Bytes;
using ref::Hex;

// One bit of a layout: a parity by its definition, or a constant.
struct Bit {
    // How a bit takes its value. There is no kind for a constant one: it is ZERO with the
    // inversion set, which lets OnData and FlipOf share one default branch for both constants.
    enum Kind { LINE, COLUMN, TOTAL, ZERO } kind;
    // Used by LINE only: the parity runs over the bytes whose index has bit k equal to v. The
    // other kinds leave both at 0.
    u32 k, v;
    // Used by COLUMN only: the bit numbers, 0 to 7, that are summed in every byte of the block.
    std::vector<int> columns;
    // Applied by Evaluate after the value is found, so OnData and FlipOf return the plain parity.
    bool inverted;
};
// L(3, 1) is the parity of bytes 8 to 15, 24 to 31 and so on; L(3, 0) is the parity of the others.
Bit L(u32 k, u32 v)
{
    return {Bit::LINE, k, v, {}, false};
}
// Takes the list as it stands, so a layout names both halves of a column pair itself, such as
// {4,5,6,7} and {0,1,2,3}.
Bit C(std::initializer_list<int> columns)
{
    return {Bit::COLUMN, 0, 0, columns, false};
}
const Bit kTotal{Bit::TOTAL, 0, 0, {}, false};
const Bit kZero{Bit::ZERO, 0, 0, {}, false};
const Bit kOne{Bit::ZERO, 0, 0, {}, true};

using Layout = std::vector<Bit>;  // byte 0 bit 7 first

// Toggles the flag rather than setting it, so a second pass undoes the first and a constant one
// would turn into a zero. Fixed one bits therefore have to be joined on outside the inverted part,
// as kDclSector does.
Layout Inverted(Layout l)
{
    for (Bit& b : l)
        b.inverted = !b.inverted;
    return l;
}
// Takes the first layout by value and appends to that copy, so a shared constant such as
// kPiaParityByte can be used in several codes.
Layout Join(Layout a, const Layout& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Packs one bit for each layout entry. The layout must hold a multiple of 8 entries: the output
// size is rounded down, so a leftover entry would be written past its end.
Bytes Evaluate(const Layout& layout, const std::function<u32(const Bit&)>& value)
{
    Bytes out(layout.size() / 8, 0);
    for (size_t j = 0; j < layout.size(); ++j) {
        const Bit& b = layout[j];
        const u32 bit = (value(b) ^ (b.inverted ? 1u : 0u)) & 1u;
        // Entry 0 lands in bit 7 of byte 0, and entry 10 in byte 1 at bit 5 (7 - 10 % 8).
        out[j / 8] |= static_cast<u8>(bit << (7 - j % 8));
    }
    return out;
}

// The expected code of a whole block. Each entry walks the block again, which is slow but keeps
// every parity independent of the sums the codecs share.
Bytes OnData(const Layout& layout, const Bytes& d)
{
    return Evaluate(layout, [&d](const Bit& b) -> u32 {
        switch (b.kind) {
        case Bit::LINE:
            return ref::LP(d, b.k, b.v);
        // Same sum as ref::CP, written out because that helper takes an initializer list and the
        // layout holds a vector.
        case Bit::COLUMN: {
            u32 p = 0;
            for (u8 byte : d)
                for (int c : b.columns)
                    p ^= (byte >> c) & 1u;
            return p;
        }
        case Bit::TOTAL:
            return ref::Parities(d);
        default:
            return 0;
        }
    });
}

// Which bits of the code a single one bit at (byte, bit) sets, constants and
// inversions left out: the change a flip of that bit makes.
Bytes FlipOf(const Layout& layout, u32 byte, u32 bit)
{
    // Works on a copy, since the inversions must go: a fixed inversion is present both before and
    // after a flip and cancels in the XOR of the two codes.
    Layout plain(layout);
    for (Bit& b : plain)
        b.inverted = false;
    // Parities are linear, so the change depends only on where the flipped bit is and not on the
    // data around it. That is why no block is passed in.
    return Evaluate(plain, [byte, bit](const Bit& b) -> u32 {
        switch (b.kind) {
        case Bit::LINE:
            // The flipped bit counts in exactly one of L(k, 0) and L(k, 1), so each line pair
            // contributes a single changed bit.
            return ((byte >> b.k) & 1u) == b.v;
        case Bit::COLUMN: {
            for (int c : b.columns)
                if (static_cast<u32>(c) == bit)
                    return 1;
            return 0;
        }
        // Any single flip changes the overall parity, wherever it is.
        case Bit::TOTAL:
            return 1;
        default:
            return 0;
        }
    });
}

// The layouts, from the formats' tables.
const Layout kEccGen3 = {
    L(3, 1),         L(3, 0),         L(2, 1),         L(2, 0),         L(1, 1),
    L(1, 0),         L(0, 1),         L(0, 0),         L(7, 1),         L(7, 0),
    L(6, 1),         L(6, 0),         L(5, 1),         L(5, 0),         L(4, 1),
    L(4, 0),         C({4, 5, 6, 7}), C({0, 1, 2, 3}), C({2, 3, 6, 7}), C({0, 1, 4, 5}),
    C({1, 3, 5, 7}), C({0, 2, 4, 6}), L(8, 1),         L(8, 0),
};
// The high nibble alternates constant ones with the inverted overall parity and the low nibble is
// zero: F0 for an even number of one bits, A0 for an odd number.
const Layout kPiaParityByte = {
    kOne, Inverted({kTotal})[0], kOne, Inverted({kTotal})[0], kZero, kZero, kZero, kZero};
// The pairs of index bits 1 and 0 stand clear half first here, the other line pairs set half
// first. Blocks of all 00 or all FF give the same bytes in any order, so only the random and
// flipped-bit tests pin this down.
const Layout kGenM = Inverted({
    L(4, 1),         L(4, 0),         L(3, 1),         L(3, 0),         L(2, 1),
    L(2, 0),         L(1, 0),         L(1, 1),         L(8, 1),         L(8, 0),
    L(7, 1),         L(7, 0),         L(6, 1),         L(6, 0),         L(5, 1),
    L(5, 0),         L(0, 0),         L(0, 1),         C({4, 5, 6, 7}), C({0, 1, 2, 3}),
    C({2, 3, 6, 7}), C({0, 1, 4, 5}), C({1, 3, 5, 7}), C({0, 2, 4, 6}),
});
// Index bits 2 to 5 fill the first byte and bits 0 and 1 open the third, with the column pairs
// split between the second and third bytes.
const Layout kAdiByteBus = Inverted({
    L(5, 1), L(5, 0), L(4, 1),         L(4, 0),         L(3, 1),         L(3, 0),
    L(2, 1), L(2, 0), C({1, 3, 5, 7}), C({0, 2, 4, 6}), L(8, 1),         L(8, 0),
    L(7, 1), L(7, 0), L(6, 1),         L(6, 0),         L(1, 1),         L(1, 0),
    L(0, 1), L(0, 0), C({4, 5, 6, 7}), C({0, 1, 2, 3}), C({2, 3, 6, 7}), C({0, 1, 4, 5}),
});
// Compared with the x8 layout each line pair moves up by one index bit: the first byte covers bits
// 3 to 6, and the third takes bits 0 to 2 and a single column pair.
const Layout kAdiWordBus = Inverted({
    L(6, 1), L(6, 0), L(5, 1),         L(5, 0),         L(4, 1),         L(4, 0),
    L(3, 1), L(3, 0), C({2, 3, 6, 7}), C({0, 1, 4, 5}), C({1, 3, 5, 7}), C({0, 2, 4, 6}),
    L(8, 1), L(8, 0), L(7, 1),         L(7, 0),         L(2, 1),         L(2, 0),
    L(1, 1), L(1, 0), L(0, 1),         L(0, 0),         C({4, 5, 6, 7}), C({0, 1, 2, 3}),
});
// FlashFX 4.1: inverted LP8-LP15, LP0-LP7, CP5-CP0 above two set bits.
const Layout kDclSector = Join(
    Inverted({L(7, 1),         L(7, 0),         L(6, 1),         L(6, 0),         L(5, 1),
              L(5, 0),         L(4, 1),         L(4, 0),         L(3, 1),         L(3, 0),
              L(2, 1),         L(2, 0),         L(1, 1),         L(1, 0),         L(0, 1),
              L(0, 0),         C({4, 5, 6, 7}), C({0, 1, 2, 3}), C({2, 3, 6, 7}), C({0, 1, 4, 5}),
              C({1, 3, 5, 7}), C({0, 2, 4, 6})}),
    {kOne, kOne});
// Po: CP{1,3,5,7} CP{2,3,6,7} CP{4,5,6,7} then LP(t,1); Pe the complementary
// sets, as R = Pe << 12 | Po, stored NOT R low byte first.
const Layout kSwEcc = Inverted({
    L(4, 1),         L(3, 1),         L(2, 1), L(1, 1),         L(0, 1),         C({4, 5, 6, 7}),
    C({2, 3, 6, 7}), C({1, 3, 5, 7}), L(0, 0), C({0, 1, 2, 3}), C({0, 1, 4, 5}), C({0, 2, 4, 6}),
    L(8, 1),         L(7, 1),         L(6, 1), L(5, 1),         L(8, 0),         L(7, 0),
    L(6, 0),         L(5, 0),         L(4, 0), L(3, 0),         L(2, 0),         L(1, 0),
});
// Tuvarell: Q & 0xFF, P & 0xFF, (P >> 8) << 4 | Q >> 8.
const Layout kHamming3Byte = {
    L(4, 0), L(3, 0), L(2, 0), L(1, 0), L(0, 0), C({0, 1, 2, 3}), C({0, 1, 4, 5}), C({0, 2, 4, 6}),
    L(4, 1), L(3, 1), L(2, 1), L(1, 1), L(0, 1), C({4, 5, 6, 7}), C({2, 3, 6, 7}), C({1, 3, 5, 7}),
    L(8, 1), L(7, 1), L(6, 1), L(5, 1), L(8, 0), L(7, 0),         L(6, 0),         L(5, 0),
};

// Moves byte i to i ^ 1. A last byte without a partner stays where it is.
Bytes SwapPairs(Bytes d)
{
    for (size_t i = 0; i + 1 < d.size(); i += 2)
        std::swap(d[i], d[i + 1]);
    return d;
}

// One codec together with the layout it must match. The two general tests run over the whole list,
// so a new code gets random-data and flipped-bit coverage from a single entry.
struct Code {
    const char* name;
    Layout layout;
    bool pairs_swapped;  // the layout applies to the data with pairs exchanged
    bool full;           // every one of the 4096 bits has its own change
    // Must return layout.size() / 8 bytes, or the comparison with the evaluated layout fails on
    // length alone.
    std::function<Bytes(const Bytes&)> encode;
};

// The vector tests pick entries by position, Codes()[0] to Codes()[6], so a new code belongs at
// the end; inserting one earlier would pair those vectors with the wrong codec.
std::vector<Code> Codes()
{
    return {
        {"GBBM PIA GetECC", Join(Inverted(kEccGen3), kPiaParityByte), false, true,
         [](const Bytes& d) {
             // Four bytes, one more than the other codes: the fourth is the kPiaParityByte part of
             // the layout.
             Bytes e(4);
             PiaGetECC(d.data(), e.data());
             return e;
         }},
        {"ECC_GenM", kGenM, false, true,
         [](const Bytes& d) {
             Bytes e(3);
             ECC_GenM(e.data(), d.data(), 0);
             return e;
         }},
        {"ADI XSR GetECC, x8", kAdiByteBus, false, true,
         [](const Bytes& d) {
             Bytes e(3);
             AdiXsrGetECC(d.data(), e.data(), 1);
             return e;
         }},
        {"ADI XSR GetECC, x16", kAdiWordBus, false, true,
         [](const Bytes& d) {
             Bytes e(3);
             AdiXsrGetECC(d.data(), e.data(), 2);
             return e;
         }},
        {"FlashFX 4.1 sector ECC", kDclSector, false, false,
         [](const Bytes& d) {
             Bytes e(3);
             DclSectorEcc(d.data(), e.data());
             return e;
         }},
        {"NANDCalcSwEcc sector bytes", kSwEcc, false, true,
         [](const Bytes& d) {
             Bytes e(3);
             SwEccSectorBytes(d.data(), e.data());
             return e;
         }},
        {"ECC_Hamming_3BYTE type 1", kHamming3Byte, false, true,
         [](const Bytes& d) {
             Bytes e(3);
             // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
             // cannot stand in a lambda that returns Bytes.
             EXPECT_EQ(ECC_Hamming_3BYTE(d.data(), e.data(), 1), 0);
             return e;
         }},
        {"ECC_Hamming_3BYTE type 2", kHamming3Byte, true, true,
         [](const Bytes& d) {
             Bytes e(3);
             EXPECT_EQ(ECC_Hamming_3BYTE(d.data(), e.data(), 2), 0);
             return e;
         }},
    };
}

// Random blocks make most misplacements visible: two parities written in each other's place go
// unnoticed only when both happen to be equal, and three seeds make that unlikely.
TEST(HammingCodes, EachCodeIsItsLayoutOfParitiesOnRandomData)
{
    for (const Code& c : Codes()) {
        for (u32 seed = 1; seed <= 3; ++seed) {
            const Bytes d = ref::Random(512, seed * 31);
            // For type 2 the bytes of each pair are exchanged first, so one layout serves both
            // types.
            EXPECT_EQ(c.encode(d), OnData(c.layout, c.pairs_swapped ? SwapPairs(d) : d))
                << c.name << " " << seed;
        }
    }
}

// Flips each of the 4096 bits of one block in turn and compares the XOR of the two codes with the
// parities that cover the bit. This checks the position of every layout entry without depending on
// the block's contents.
TEST(HammingCodes, AFlippedBitChangesExactlyTheParitiesCoveringIt)
{
    const Bytes d = ref::Random(512, 77);
    for (const Code& c : Codes()) {
        const Bytes base = c.encode(d);
        std::set<Bytes> changes;
        for (u32 i = 0; i < 512; ++i) {
            for (u32 b = 0; b < 8; ++b) {
                Bytes flipped(d);
                flipped[i] ^= static_cast<u8>(1u << b);
                Bytes change = c.encode(flipped);
                for (size_t j = 0; j < change.size(); ++j)
                    change[j] ^= base[j];
                // The layout counts bytes after the exchange: a flip in byte 6 of the data is a
                // flip in byte 7 of what the layout sees.
                const u32 at = c.pairs_swapped ? i ^ 1u : i;
                ASSERT_EQ(change, FlipOf(c.layout, at, b))
                    << c.name << " byte " << i << " bit " << b;
                // An all-zero change would mean that the code does not notice this bit at all.
                ASSERT_NE(change, Bytes(change.size(), 0)) << c.name;
                // The set drops repeats, so its final size is the number of bits the code can tell
                // apart.
                changes.insert(change);
            }
        }
        // A code with every line parity tells each bit apart; FlashFX 4.1
        // stores no LP16/LP17, so bytes i and i + 256 share a change.
        EXPECT_EQ(changes.size(), c.full ? 4096u : 2048u) << c.name;
    }
}

struct Vector {
    const char* what;
    Bytes data;
    Bytes expected;
};

// A 512-byte block of the fill value with some bytes replaced. Indices must be below 512, as
// nothing checks them; when an index is repeated the last value stays.
Bytes With(std::initializer_list<std::pair<int, u8>> bytes, u8 fill = 0)
{
    Bytes d(512, fill);
    for (const auto& b : bytes)
        d[b.first] = b.second;
    return d;
}

// Goes on after a mismatch, so one run reports each vector that fails, by code and by name.
void ExpectVectors(const char* name, const std::function<Bytes(const Bytes&)>& encode,
                   std::initializer_list<Vector> vectors)
{
    for (const Vector& v : vectors)
        EXPECT_EQ(encode(v.data), v.expected) << name << ": " << v.what;
}

// In a uniform block each parity sums an even number of ones: 256 bytes of 8 for a line, 512 bytes
// of 4 for a column. All parities are 0, and the inversion stores FF.
TEST(HammingCodes, GenMVectors)
{
    ExpectVectors("ECC_GenM", Codes()[1].encode,
                  {{"all 00", ref::Fill(512, 0x00), Hex("FF FF FF")},
                   {"all FF", ref::Fill(512, 0xFF), Hex("FF FF FF")}});
}

// Two ones in the same byte cancel in the line and overall parities. Bits 0 and 1 also cancel in
// {0,1,2,3} and {0,1,4,5}, which leaves {1,3,5,7} and {0,2,4,6} odd: 0C before inversion, F3 after
// it.
TEST(HammingCodes, PiaGetEccVectors)
{
    ExpectVectors("PIA GetECC", Codes()[0].encode,
                  {{"all 00", ref::Fill(512, 0x00), Hex("FF FF FF F0")},
                   {"bit 0 of byte 0", With({{0, 0x01}}), Hex("AA AA AA A0")},
                   {"bits 0 and 1 of byte 0", With({{0, 0x03}}), Hex("FF FF F3 F0")}});
}

TEST(HammingCodes, AdiXsrGetEccVectors)
{
    // For D[1] = 01 the third byte starts with L(1, 1), L(1, 0), L(0, 1), L(0, 0) = 0 1 1 0,
    // inverted to 9. Bit 0 then makes the column nibble 0101, inverted to A.
    ExpectVectors("ADI x8", Codes()[2].encode,
                  {{"all 00", ref::Fill(512, 0x00), Hex("FF FF FF")},
                   {"all FF", ref::Fill(512, 0xFF), Hex("FF FF FF")},
                   {"D[1] = 01", With({{1, 0x01}}), Hex("AA AA 9A")}});
    // The same data gives A6 here: the third byte is L(2), L(1), L(0) and one column pair, 01 01
    // 10 01 before inversion.
    ExpectVectors("ADI x16", Codes()[3].encode,
                  {{"all 00", ref::Fill(512, 0x00), Hex("FF FF FF")},
                   {"all FF", ref::Fill(512, 0xFF), Hex("FF FF FF")},
                   {"D[1] = 01", With({{1, 0x01}}), Hex("AA AA A6")}});
}

TEST(HammingCodes, FlashFxVectors)
{
    const struct {
        const char* what;
        Bytes data;
        u32 expected;
    } dcl[] = {
        {"blank", ref::Fill(512, 0xFF), 0xFFFFFFFFu},
        {"all zero", ref::Fill(512, 0x00), 0xFFFFFFFFu},
        // One odd byte at index 0: all bit-clear rows and CP0, CP2, CP4 flip,
        // and bits 24, 26, 28, 30 carry the inverted overall parity.
        {"bit 0 of byte 0", With({{0, 0x01}}), 0xFFFFFFFFu ^ 0x55555540u ^ 0x15u},
    };
    for (const auto& v : dcl)
        EXPECT_EQ(DclEccGenerate(v.data.data(), 512), v.expected) << v.what;
    // The sector form keeps three bytes of code, while DclEccGenerate above returns a 32-bit word,
    // so each has vectors of its own.
    ExpectVectors("FlashFX 4.1 sector ECC", Codes()[4].encode,
                  {{"blank", ref::Fill(512, 0xFF), Hex("FF FF FF")}});

    // These words are not inverted, so a blank block gives 0. Bit 0 of byte 0 has every index bit
    // clear and lies in the three complementary column sets, which sets all twelve bits of the
    // upper half and none of the lower.
    const struct {
        const char* what;
        Bytes data;
        u32 expected;
    } sw[] = {
        {"blank", ref::Fill(512, 0xFF), 0u},
        {"all zero", ref::Fill(512, 0x00), 0u},
        {"bit 0 of byte 0", With({{0, 0x01}}), 0xFFF000u},
    };
    for (const auto& v : sw)
        EXPECT_EQ(NANDCalcSwEcc(v.data.data()), v.expected) << v.what;
    ExpectVectors("NANDCalcSwEcc sector bytes", Codes()[5].encode,
                  {{"blank", ref::Fill(512, 0xFF), Hex("FF FF FF")}});
}

TEST(HammingCodes, DclEccGenerateCoversAnyLength)
{
    // 1000 bytes: index bit 9 is in use, so rows 18 and 19 of the result
    // tell the halves apart.
    Bytes d(1000, 0x00);
    // 600 is 512 + 64 + 16 + 8, so index bits 9, 6, 4 and 3 are set. With one odd byte, each row
    // pair shows directly which half holds it.
    d[600] = 0x80;
    const u32 r = DclEccGenerate(d.data(), 1000);
    // Thirteen pairs fill bits 6 to 31 above the six column bits. For t = 3 the index bit is set,
    // so bit 13 is 0 and bit 12 is 1, the rows being inverted.
    for (u32 t = 0; t < 13; ++t) {
        const u32 set = (600u >> t) & 1u;
        EXPECT_EQ((r >> (7 + 2 * t)) & 1u, set ^ 1u) << t;
        EXPECT_EQ((r >> (6 + 2 * t)) & 1u, set) << t;
    }
    EXPECT_EQ(r & 0x3Fu, 0x3Fu ^ 0x2Au);  // bit 7 is in CP1, CP3, CP5
}

TEST(HammingCodes, Hamming3ByteVectorsAndTypes)
{
    // Bit 0 of byte 511 has address 511 * 8 = 0xFF8, so P = 0xFF8 and Q = 0x007. Stored as Q's low
    // byte, P's low byte and the two high nibbles, that is 07 F8 F0.
    ExpectVectors("ECC_Hamming_3BYTE", Codes()[6].encode,
                  {{"all 00", ref::Fill(512, 0x00), Hex("00 00 00")},
                   {"all FF", ref::Fill(512, 0xFF), Hex("00 00 00")},
                   {"bit 0 of byte 0", With({{0, 0x01}}), Hex("FF 00 0F")},
                   {"bit 0 of byte 511", With({{511, 0x01}}), Hex("07 F8 F0")}});
    const Bytes d = ref::Random(512, 3);
    // Filled with a marker so that a write made before the type is refused would show.
    Bytes e(3, 0xEE);
    EXPECT_EQ(ECC_Hamming_3BYTE(d.data(), e.data(), 3), -1);
    EXPECT_EQ(e, Hex("EE EE EE"));
    // Type 2 on the data must equal type 1 on the exchanged data, a check that does not go through
    // the layout table.
    const Bytes swapped = SwapPairs(d);
    Bytes a(3), b(3);
    ECC_Hamming_3BYTE(d.data(), a.data(), 2);
    ECC_Hamming_3BYTE(swapped.data(), b.data(), 1);
    EXPECT_EQ(a, b);
}

// The address of a bit is 8 * byte + bit, 12 bits for 512 bytes. Bit n of p is the parity of the
// one bits whose address has bit n set, and q holds the same for bit n clear.
TEST(HammingCodes, LineParityPairIsTheXorOfTheOneBitsAddresses)
{
    for (u32 seed = 1; seed <= 3; ++seed) {
        const Bytes d = ref::Random(512, seed);
        u32 p = 0, q = 0;
        for (u32 a = 0; a < 4096; ++a)
            if ((d[a / 8] >> (a % 8)) & 1u) {
                p ^= a;
                q ^= a ^ 0xFFFu;
            }
        u32 got_p = 0, got_q = 0;
        LineParityPair512(d.data(), &got_p, &got_q);
        EXPECT_EQ(got_p, p);
        EXPECT_EQ(got_q, q);
    }
    // Starting from 1 shows that the function assigns its results: one that XORed into the
    // caller's values would leave 1 behind on an all-zero block.
    u32 p = 1, q = 1;
    const Bytes zero(512, 0);
    LineParityPair512(zero.data(), &p, &q);
    EXPECT_EQ(p, 0u);
    EXPECT_EQ(q, 0u);
}

// ECC_Monahans_6BYTE by its definition: words, even and odd bit rows, 22
// parities each, interleaved.
Bytes MonahansByDefinition(const Bytes& d, int type)
{
    u32 w[256];
    // Type 1 reads the low byte of each word first, any other value the high byte. Callers pass 1
    // or 2.
    for (u32 k = 0; k < 256; ++k)
        w[k] = type == 1 ? d[2 * k] + 256u * d[2 * k + 1] : 256u * d[2 * k] + d[2 * k + 1];
    u64 v = 0;
    // Pass 0 takes the even bits of each word and pass 1 the odd ones, each as 256 rows of 8
    // columns with its own 22 parities.
    for (u32 seq = 0; seq < 2; ++seq) {
        u32 p[22] = {};
        for (u32 k = 0; k < 256; ++k) {
            for (u32 c = 0; c < 8; ++c) {
                const u32 bit = (w[k] >> (2 * c + seq)) & 1u;
                // The parities for clear position bits come first, columns at 0 to 2 and rows at 3
                // to 10; those for set bits follow, columns at 11 to 13 and rows at 14 to 21.
                for (u32 b = 0; b < 3; ++b)
                    p[((c >> b) & 1u) ? 11 + b : b] ^= bit;
                for (u32 r = 0; r < 8; ++r)
                    p[((k >> r) & 1u) ? 14 + r : 3 + r] ^= bit;
            }
        }
        // Parity i of pass seq goes to bit 2 * i + seq. The highest is bit 43, so the top four
        // bits of the sixth byte stay 0.
        for (u32 i = 0; i < 22; ++i)
            v |= static_cast<u64>(p[i]) << (2 * i + seq);
    }
    Bytes out(6);
    for (u32 i = 0; i < 6; ++i)
        out[i] = static_cast<u8>(v >> (8 * i));
    return out;
}

Bytes Monahans(const Bytes& d, u8 type)
{
    // A zero that the codec failed to write would still read as EE, so the all-zero vectors cannot
    // pass by accident.
    Bytes e(6, 0xEE);
    EXPECT_EQ(ECC_Monahans_6BYTE(d.data(), e.data(), type), 0);
    return e;
}

TEST(HammingCodes, MonahansVectors)
{
    const struct {
        const char* what;
        Bytes data;
        u8 type;
        Bytes expected;
    } vectors[] = {
        {"all 00, x8", ref::Fill(512, 0x00), 1, Hex("00 00 00 00 00 00")},
        {"all FF, x8", ref::Fill(512, 0xFF), 1, Hex("00 00 00 00 00 00")},
        {"all 00, x16", ref::Fill(512, 0x00), 2, Hex("00 00 00 00 00 00")},
        {"all FF, x16", ref::Fill(512, 0xFF), 2, Hex("00 00 00 00 00 00")},
        {"bit 0 of data[0], x8", With({{0, 0x01}}), 1, Hex("55 55 15 00 00 00")},
        {"bit 0 of data[0], x16", With({{0, 0x01}}), 2, Hex("45 55 15 04 00 00")},
    };
    // In the x16 case data[0] is the high byte, so its bit 0 is word bit 8: even pass, column 4.
    // Parity 2 then gives way to parity 13, which moves a one from bit 4 to bit 26: 45 55 15 04
    // instead of 55 55 15 00.
    for (const auto& v : vectors)
        EXPECT_EQ(Monahans(v.data, v.type), v.expected) << v.what;
    Bytes e(6, 0xEE);
    // An unknown type has to fail and leave the output bytes as they were.
    EXPECT_EQ(ECC_Monahans_6BYTE(vectors[0].data.data(), e.data(), 0), -1);
    EXPECT_EQ(e, Bytes(6, 0xEE));
}

TEST(HammingCodes, MonahansIsItsDefinitionAndTellsEveryBitApart)
{
    for (u8 type : {1, 2}) {
        for (u32 seed = 1; seed <= 3; ++seed) {
            const Bytes d = ref::Random(512, seed + 10 * type);
            EXPECT_EQ(Monahans(d, type), MonahansByDefinition(d, type)) << int(type) << " " << seed;
        }
        const Bytes d = ref::Random(512, 99);
        const Bytes base = Monahans(d, type);
        std::set<Bytes> changes;
        for (u32 i = 0; i < 512; ++i) {
            for (u32 b = 0; b < 8; ++b) {
                Bytes flipped(d);
                flipped[i] ^= static_cast<u8>(1u << b);
                Bytes change = Monahans(flipped, type);
                for (size_t j = 0; j < 6; ++j)
                    change[j] ^= base[j];
                // The bit lands in one of the two codes and flips its column
                // and row parities: 3 + 8 of its 22.
                u32 count = 0;
                // x & (x - 1) clears the lowest one bit, so the inner loop runs once for each one
                // bit in the byte.
                for (u8 x : change)
                    for (; x; x &= static_cast<u8>(x - 1))
                        ++count;
                EXPECT_EQ(count, 11u) << int(type) << " byte " << i << " bit " << b;
                changes.insert(change);
            }
        }
        // Equal to the number of data bits, so no two single flips look alike and the change alone
        // identifies the bit.
        EXPECT_EQ(changes.size(), 4096u) << int(type);
    }
}

TEST(HammingCodes, IceraTwoByteCodeFlipsByPositionAndBitPlace)
{
    const struct {
        const char* what;
        Bytes data;
        u32 expected;
    } vectors[] = {
        {"abcdefgh", ref::Ascii("abcdefgh"), 0x3Au},
        {"528 x FF", ref::Fill(528, 0xFF), 0u},
        {"528 x 00", ref::Fill(528, 0x00), 0u},
    };
    for (const auto& v : vectors)
        EXPECT_EQ(mphalnand_ECCCalculate(v.data.data(), static_cast<u32>(v.data.size())),
                  v.expected)
            << v.what;

    const Bytes d = ref::Random(528, 8);
    const u32 base = mphalnand_ECCCalculate(d.data(), 528);
    std::set<u32> patterns;
    for (u32 b = 0; b < 8; ++b) {
        u32 pattern = 0;
        // Index 0 has to stay first, as its change supplies the pattern that the other positions
        // are compared with. 527 is the last byte of the block.
        for (u32 i : {0u, 1u, 263u, 527u}) {
            Bytes flipped(d);
            flipped[i] ^= static_cast<u8>(1u << b);
            const u32 change = mphalnand_ECCCalculate(flipped.data(), 528) ^ base;
            // The byte's index appears from bit 4 upwards; the low nibble depends only on the
            // bit's place in the byte.
            EXPECT_EQ(change >> 4, i) << "byte " << i << " bit " << b;
            if (i == 0)
                pattern = change & 0xFu;
            EXPECT_EQ(change & 0xFu, pattern) << "byte " << i << " bit " << b;
        }
        // At byte 0 the index part is 0, so a zero pattern would make a flip there invisible.
        EXPECT_NE(pattern, 0u) << b;
        patterns.insert(pattern);
    }
    // Eight different patterns mean that the low nibble alone tells which bit of the byte was
    // flipped.
    EXPECT_EQ(patterns.size(), 8u);
    // The last len % 4 bytes are left out.
    Bytes tail(d);
    // 528 is 132 whole words, so the added byte is the only one in the tail and its one bit must
    // not change the result.
    tail.push_back(0x01);
    EXPECT_EQ(mphalnand_ECCCalculate(tail.data(), 529), base);
}

TEST(HammingCodes, EffsPositionXorVectors)
{
    auto ecc = [](const Bytes& d, u32 len) {
        u8 out[4];
        CalculateECC_SpareArea(out, d.data(), len);
        return static_cast<u32>(out[0]) | static_cast<u32>(out[1]) << 8 |
               static_cast<u32>(out[2]) << 16 | static_cast<u32>(out[3]) << 24;
    };
    const Bytes zero(2048, 0);
    EXPECT_EQ(ecc(zero, 2048), 0u);
    // By the definition: XOR of (k << 16) | (0xFFFF - k) over the one bits.
    const Bytes d = ref::Random(2048, 4);
    u32 want = 0;
    // k is the bit's number in the block, at most 16383, so it fits the upper half, and 0xFFFF - k
    // is its 16-bit complement in the lower half.
    for (u32 k = 0; k < 8 * 2048; ++k)
        if ((d[k / 8] >> (k % 8)) & 1u)
            want ^= (k << 16) | (0xFFFFu - k);
    EXPECT_EQ(ecc(d, 2048), want);
    EXPECT_EQ(ecc(d, 2051), want);  // whole words only
    Bytes one(4, 0);
    // The one bit is number 0: it adds nothing to the upper half and its complement FFFF to the
    // lower.
    one[0] = 0x01;
    EXPECT_EQ(ecc(one, 4), 0x0000FFFFu);
}

}  // namespace

namespace {

// These two sums are enough for the line and column parities: bit k of odd_index_xor is L(k, 1),
// and XOR with the parity of column_xor gives L(k, 0).
TEST(HammingCodes, CoreSumsOfAnyLength)
{
    // 63, 64 and 65 stand around a group boundary, 0 must give two zero sums, and 70000 has
    // indices that need more than 16 bits.
    for (u32 len : {0u, 1u, 8u, 63u, 64u, 65u, 512u, 528u, 1000u, 4100u, 70000u}) {
        const Bytes d = ref::Random(len, len + 1);
        u32 odd = 0;
        u8 column = 0;
        for (u32 i = 0; i < len; ++i) {
            column ^= d[i];
            // The braces build a vector holding this one byte; parentheses would build d[i] zero
            // bytes, whose parity is always 0.
            if (ref::Parities(Bytes{d[i]}))
                odd ^= i;
        }
        const HammingSums s = HammingSumsOf(d.data(), len);
        EXPECT_EQ(s.odd_index_xor, odd) << len;
        EXPECT_EQ(s.column_xor, column) << len;
    }
}

// The word-wise sums take whole 512-byte blocks, then 64-byte groups, then
// single bytes: lengths the callers use and lengths that mix all three.
TEST(HammingCodes, CoreSumsAgreeWithTheBytewiseForm)
{
    // 3 uses single bytes only and 512 one whole block, while 1100 = 2 * 512 + 64 + 12 passes
    // through all three stages.
    const u32 lens[] = {3, 256, 512, 520, 528, 1100, 2048, 4100};
    for (u32 len : lens) {
        for (u32 seed = 1; seed <= 20; ++seed) {
            const Bytes d = ref::Random(len, seed * 7 + len);
            const HammingSums a = HammingSumsOf(d.data(), len);
            const HammingSums b = HammingSumsOfBytewise(d.data(), len);
            ASSERT_EQ(a.odd_index_xor, b.odd_index_xor) << len << " seed " << seed;
            ASSERT_EQ(a.column_xor, b.column_xor) << len << " seed " << seed;
        }
    }
    // A single one bit at byte i, bit b: i is the only odd byte's index.
    for (u32 len : {512u, 1100u}) {
        Bytes d(len, 0);
        for (u32 i = 0; i < len; ++i) {
            for (u32 b = 0; b < 8; ++b) {
                d[i] = static_cast<u8>(1u << b);
                const HammingSums a = HammingSumsOf(d.data(), len);
                const HammingSums r = HammingSumsOfBytewise(d.data(), len);
                // For byte 0 this sum is 0, the same as for a block with no odd byte, so the
                // column check that follows is what shows the bit was seen.
                ASSERT_EQ(a.odd_index_xor, i) << len << " byte " << i << " bit " << b;
                ASSERT_EQ(a.column_xor, d[i]) << len << " byte " << i << " bit " << b;
                ASSERT_EQ(r.odd_index_xor, i) << len << " byte " << i << " bit " << b;
                ASSERT_EQ(r.column_xor, d[i]) << len << " byte " << i << " bit " << b;
            }
            // Clears the byte before the next one is set, so the block never holds more than a
            // single one bit.
            d[i] = 0;
        }
    }
}

}  // namespace
