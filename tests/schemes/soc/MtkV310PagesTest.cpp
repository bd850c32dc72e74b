// The V310 pages: the sector code's vectors and a bit-by-bit reference of
// it, the 528-byte sector layout, and every generated page's fields as
// tables, on 8- and 16-bit buses.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "schemes/soc/MtkV310Pages.h"
#include "schemes/soc/Mx51Bch.h"
#include "tests/schemes/soc/V310BchReference.h"

namespace {

typedef std::vector<u8> Bytes;

// ---- references written from the code's and the fields' definitions ----

using v310_ref::GEN;

// A u32 little-endian in the device's byte sequence, as the engine's
// buffer holds it: on a 16-bit bus each bus word's two bytes exchanged.
void DevLe32(u8* p, u32 v, u32 W)
{
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                     static_cast<u8>(v >> 24)};
    if (W == 2) {
        p[0] = b[1];
        p[1] = b[0];
        p[2] = b[3];
        p[3] = b[2];
    } else {
        std::memcpy(p, b, 4);
    }
}

u32 DevGet32(const u8* p, u32 W)
{
    if (W == 2)
        return u32(p[1]) | u32(p[0]) << 8 | u32(p[3]) << 16 | u32(p[2]) << 24;
    return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24;
}

void SwapPairs(Bytes& b)
{
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        std::swap(b[i], b[i + 1]);
}

// An image page whose every byte differs from its neighbours.
Bytes ImagePage(u32 bytes, u32 seed)
{
    Bytes p(bytes);
    for (u32 i = 0; i < bytes; ++i)
        p[i] = static_cast<u8>(i * 7 + (i >> 8) + seed);
    return p;
}

struct Field {
    u32 off;
    u32 value;
};

// The image page with the fields written by the reference.
Bytes Expected(const Bytes& image, const std::vector<Field>& fields, u32 W)
{
    Bytes e = image;
    for (const Field& f : fields)
        DevLe32(&e[f.off], f.value, W);
    return e;
}

// ---- the sector code ----

TEST(V310SectorCode, GeneratorIsTheFourBitCode)
{
    const BchEncoder& code = Bch13T4();
    EXPECT_EQ(code.ParityBits(), 52u);
    for (u32 i = 0; i <= 52; ++i)
        EXPECT_EQ(code.GeneratorBit(i), (GEN >> i & 1) != 0) << "x^" << i;
}

TEST(V310SectorCode, VectorsAndTheBitByBitReference)
{
    struct Case {
        const char* name;
        u8 fill;
        int oneByte;    // index of a byte set to 0x01 (-1 none)
        u8 parity[6];   // bytes 520-525
        u8 nibble;      // low nibble of byte 526
        u8 b526, b527;  // whole bytes 526 and 527 afterwards
    };
    const Case cases[] = {
        {"all zero", 0x00, -1, {0, 0, 0, 0, 0, 0}, 0x0, 0x00, 0x00},
        {"byte 0 = 01", 0x00, 0, {0x2E, 0xE9, 0xE9, 0x94, 0xB3, 0x1F}, 0xE, 0x0E, 0x00},
        {"all FF", 0xFF, -1, {0x26, 0x20, 0x98, 0x1B, 0x87, 0x6E}, 0xC, 0xFC, 0xFF},
        {"byte 1 = 01", 0x00, 1, {0x65, 0x2D, 0x5D, 0x79, 0xA5, 0x85}, 0x6, 0x06, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes s(528, c.fill);
        if (c.oneByte >= 0)
            s[c.oneByte] = 0x01;
        Bytes ref = s;
        make_ecc_512_4bit_v31(s.data());
        EXPECT_EQ(Bytes(s.begin() + 520, s.begin() + 526), Bytes(c.parity, c.parity + 6));
        EXPECT_EQ(s[526] & 0x0F, c.nibble);
        EXPECT_EQ(s[526], c.b526);
        EXPECT_EQ(s[527], c.b527);
        v310_ref::Encode(ref.data());
        EXPECT_EQ(s, ref);
    }
}

TEST(V310SectorCode, RandomSectorsMatchTheReference)
{
    std::mt19937 rng(310);
    for (int n = 0; n < 20; ++n) {
        Bytes s(528);
        for (u8& b : s)
            b = static_cast<u8>(rng());
        Bytes ref = s;
        make_ecc_512_4bit_v31(s.data());
        v310_ref::Encode(ref.data());
        ASSERT_EQ(s, ref) << "sector " << n;
    }
}

TEST(V310SectorCode, SpareBytesEightToFifteenAreNotCovered)
{
    std::mt19937 rng(8);
    Bytes base(528);
    for (u8& b : base)
        b = static_cast<u8>(rng());
    Bytes a = base;
    make_ecc_512_4bit_v31(a.data());
    // Other parity bytes in, other high nibble of 526 and byte 527: the
    // code is the same, the kept bits stay as they were.
    Bytes b = base;
    for (u32 i = 520; i < 528; ++i)
        b[i] = static_cast<u8>(~b[i]);
    make_ecc_512_4bit_v31(b.data());
    EXPECT_EQ(Bytes(a.begin(), a.begin() + 526), Bytes(b.begin(), b.begin() + 526));
    EXPECT_EQ(a[526] & 0x0F, b[526] & 0x0F);
    EXPECT_EQ(b[526] & 0xF0, static_cast<u8>(~base[526]) & 0xF0);
    EXPECT_EQ(b[527], static_cast<u8>(~base[527]));
    EXPECT_EQ(a[526] & 0xF0, base[526] & 0xF0);
    EXPECT_EQ(a[527], base[527]);
    // A covered spare byte (7) does change it.
    Bytes c = base;
    c[519] ^= 0x80;
    make_ecc_512_4bit_v31(c.data());
    EXPECT_NE(Bytes(a.begin() + 520, a.begin() + 526), Bytes(c.begin() + 520, c.begin() + 526));
}

// ---- device-order fields ----

TEST(V310Fields, DeviceOrderWriters)
{
    struct Case {
        u32 W;
        bool ok;
        u8 u32Bytes[4];  // 0x11223344 at offset 4
        u8 u16Bytes[2];  // 0xABCD at offset 10
    };
    const Case cases[] = {
        {1, true, {0x44, 0x33, 0x22, 0x11}, {0xCD, 0xAB}},
        {2, true, {0x33, 0x44, 0x11, 0x22}, {0xAB, 0xCD}},
        {4, false, {0xEE, 0xEE, 0xEE, 0xEE}, {0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W);
        Bytes p(16, 0xEE);
        EXPECT_EQ(MtkV310PutU32(p.data(), 4, 0x11223344, c.W), c.ok);
        EXPECT_EQ(MtkV310PutU16(p.data(), 10, 0xABCD, c.W), c.ok);
        EXPECT_EQ(Bytes(p.begin() + 4, p.begin() + 8), Bytes(c.u32Bytes, c.u32Bytes + 4));
        EXPECT_EQ(Bytes(p.begin() + 10, p.begin() + 12), Bytes(c.u16Bytes, c.u16Bytes + 2));
        EXPECT_EQ(MtkV310GetU32(p.data(), 4, c.W), c.ok ? 0x11223344u : 0u);
        for (u32 i : {0u, 1u, 2u, 3u, 8u, 9u, 12u, 13u, 14u, 15u})
            EXPECT_EQ(p[i], 0xEE) << i;
    }
}

// ---- sector layout ----

TEST(V310SectorLayout, SectorsOfAGeometry)
{
    struct Case {
        u32 main, spare, sectors;
    };
    const Case cases[] = {
        {2048, 64, 4}, {512, 16, 1},  {4096, 128, 8}, {4096, 224, 8},
        {2048, 32, 0}, {1000, 64, 0}, {0, 16, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MtkV310Sectors(c.main, c.spare), c.sectors) << c.main << "+" << c.spare;
}

TEST(V310SectorLayout, MainAndSpareInterleaved)
{
    struct Case {
        u32 main, spare;
    };
    for (const Case& c : {Case{2048, 64}, Case{512, 16}, Case{4096, 224}}) {
        SCOPED_TRACE(c.main + c.spare);
        const Bytes page = ImagePage(c.main + c.spare, 3);
        Bytes out(page.size(), 0xEE);
        ASSERT_TRUE(ConvertFormat(page.data(), out.data(), c.main, c.spare));
        const u32 sectors = c.main / 512;
        for (u32 i = 0; i < sectors; ++i) {
            for (u32 j = 0; j < 512; ++j)
                ASSERT_EQ(out[528 * i + j], page[512 * i + j]) << i << ":" << j;
            for (u32 j = 0; j < 16; ++j)
                ASSERT_EQ(out[528 * i + 512 + j], page[c.main + 16 * i + j]) << i << ":" << j;
        }
        for (u32 k = 528 * sectors; k < page.size(); ++k)
            ASSERT_EQ(out[k], page[k - 528 * sectors + c.main + 16 * sectors]) << k;
    }
    Bytes out(2048 + 32, 0xEE);
    EXPECT_FALSE(ConvertFormat(ImagePage(2080, 0).data(), out.data(), 2048, 32));
    EXPECT_EQ(out, Bytes(2080, 0xEE));
}

TEST(V310SectorLayout, GeneratedPageCodedInDeviceOrder)
{
    const u32 main = 2048, spare = 64;
    for (u32 W : {1u, 2u}) {
        SCOPED_TRACE(W);
        const Bytes page = ImagePage(main + spare, 11);
        // Reference: sector layout, into the device's sequence, every
        // sector coded bit by bit, back into the buffer's order.
        Bytes want(page.size());
        for (u32 i = 0; i < 4; ++i) {
            std::memcpy(&want[528 * i], &page[512 * i], 512);
            std::memcpy(&want[528 * i + 512], &page[main + 16 * i], 16);
        }
        if (W == 2)
            SwapPairs(want);
        for (u32 i = 0; i < 4; ++i)
            v310_ref::Encode(&want[528 * i]);
        if (W == 2)
            SwapPairs(want);
        Bytes out(page.size(), 0xEE);
        ASSERT_TRUE(MtkV310GeneratedPage(page.data(), out.data(), main, spare, W));
        EXPECT_EQ(out, want);
    }
}

// ---- remark page ----

TEST(V310RemarkPage, TextAndMarkOnPageZeroOnly)
{
    struct Case {
        u32 W;
        u32 pageInBlock;
        bool ok;
        bool marked;
        u8 mark[2];  // bytes 512, 513
    };
    const Case cases[] = {
        {1, 0, true, true, {0x34, 0x12}},
        {2, 0, true, true, {0x12, 0x34}},
        {1, 5, true, false, {0xFF, 0xFF}},
        {3, 0, false, false, {0xFF, 0xFF}},
    };
    const char text[] = "REMARKED BLOCK";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.W * 100 + c.pageInBlock);
        Bytes out = ImagePage(2112, 1);
        EXPECT_EQ(MakeRemarkPage(out.data(), 2112, c.W, c.pageInBlock, text, 0x1234), c.ok);
        Bytes want(2112, 0xFF);
        if (c.marked)
            std::memcpy(want.data(), text, 14);
        want[512] = c.mark[0];
        want[513] = c.mark[1];
        EXPECT_EQ(out, want);
    }
    // A text longer than the page stops at its end; the mark still follows.
    const std::string longText(3000, 'R');
    Bytes out(2112, 0);
    EXPECT_TRUE(MakeRemarkPage(out.data(), 2112, 1, 0, longText.c_str(), 0x1234));
    Bytes want(2112, 'R');
    want[512] = 0x34;
    want[513] = 0x12;
    EXPECT_EQ(out, want);
}

// ---- page builders ----

const u32 P = 64;

TEST(V310Pages, BootLayoutPage)
{
    const MtkV310Range boot[3] = {{64, 192, 127}, {192, 320, 255}, {320, 512, 383}};
    for (u32 W : {1u, 2u}) {
        SCOPED_TRACE(W);
        const Bytes image = ImagePage(2112, 5);
        Bytes page = image;
        ASSERT_TRUE(MakeBRLYTPage(page.data(), 2048, W, 192, 512, boot, 3));
        EXPECT_EQ(
            page,
            Expected(image, {{12, 192}, {16, 512}, {28, 192}, {32, 320}, {48, 320}, {52, 512}}, W));
        // One boot image: only the two summary fields.
        page = image;
        ASSERT_TRUE(MakeBRLYTPage(page.data(), 2048, W, 7, 9, boot, 1));
        EXPECT_EQ(page, Expected(image, {{12, 7}, {16, 9}}, W));
    }
}

TEST(V310Pages, CbrValueAtSixtyFour)
{
    const Bytes image = ImagePage(2112, 9);
    struct Case {
        u32 W;
        u8 bytes[4];
    };
    // 0x00000123 reads little-endian on the device; the 16-bit buffer holds
    // it pair-swapped.
    for (const Case& c : {Case{1, {0x23, 0x01, 0x00, 0x00}}, Case{2, {0x01, 0x23, 0x00, 0x00}}}) {
        SCOPED_TRACE(c.W);
        Bytes page = image;
        MakeCBRPage(page.data(), c.W, 0x123);
        Bytes want = image;
        std::memcpy(&want[64], c.bytes, 4);
        EXPECT_EQ(page, want);
    }
}

TEST(V310Pages, ListPage)
{
    typedef MtkV310Image I;
    const MtkV310Range ranges[4] = {
        {640, 767, 700}, {768, 1023, 900}, {1024, 1151, 1100}, {1152, 1279, 1200}};
    const I plain[3] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {7, 2, 0, 0}};
    const I withUB[4] = {
        {1, 2, 0, 0}, {3, 4, 0, 0}, {7, 2, I::FLAG_U_IMAGE, 0}, {9, 2, I::FLAG_B_IMAGE, 0}};
    const I onlyB[3] = {{1, 2, 0, 0}, {3, 4, 0, 0}, {7, 2, I::FLAG_B_IMAGE, 0}};
    struct Case {
        const char* name;
        const I* images;
        u32 count;
        s32 u;
        std::vector<Field> fields;  // after the three at 20, 24, 28
    };
    const Case cases[] = {
        {"plain", plain, 3, -1, {{52, 768}, {56, 1023}, {68, 1024}, {72, 1151}}},
        {"U-Image before a B-Image", withUB, 4, 2, {{52, 768}, {56, 1023}}},
        {"B-Image last", onlyB, 3, -1, {{52, 768}, {56, 1023}}},
        {"one code image", plain, 1, -1, {}},
    };
    for (const Case& c : cases) {
        for (u32 W : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + " W" + std::to_string(W));
            const Bytes image = ImagePage(2112, 2);
            Bytes page = image;
            ASSERT_TRUE(MakeListPage(page.data(), 2048, W, 10, 13, c.images, ranges, c.count, c.u));
            std::vector<Field> fields = {{20, 9}, {24, 10}, {28, 13}};
            fields.insert(fields.end(), c.fields.begin(), c.fields.end());
            EXPECT_EQ(page, Expected(image, fields, W));
        }
    }
}

TEST(V310Pages, SpacePage)
{
    typedef MtkV310Image I;
    const u32 F = 0xFFFFFFFF;
    // Code images 0..3: 1 with a reserved length, 2 the U-Image, 3 the B-Image.
    const I mixed[4] = {
        {1, 2, 0, 0}, {3, 4, 0, 6}, {7, 2, I::FLAG_U_IMAGE, 0}, {9, 2, I::FLAG_B_IMAGE, 0}};
    const MtkV310Range mixedR[4] = {
        {640, 767, 700}, {768, 1151, 900}, {1152, 1279, 1200}, {1280, 1407, 1300}};
    // Twelve code images: the entries of images 11 and 12 sit after the gap.
    I many[13];
    MtkV310Range manyR[13];
    for (u32 c = 0; c < 13; ++c) {
        many[c] = {1 + 2 * c, 2, 0, 0};
        manyR[c] = {P * (10 + 2 * c), P * (12 + 2 * c) - 1, P * (11 + 2 * c) - 1};
    }
    struct Case {
        const char* name;
        const I* images;
        const MtkV310Range* ranges;
        u32 count;
        s32 u;
        std::vector<Field> fields;
    };
    std::vector<Field> manyFields;
    for (u32 c = 1; c < 13; ++c) {
        const u32 j = c - 1, w = (j < 10 ? 2 : 6) + 3 * j;
        manyFields.push_back({4 * w, 10 + 2 * c});
        manyFields.push_back({4 * w + 4, 10 + 2 * c});
        manyFields.push_back({4 * w + 8, 10 + 2 * c});
    }
    for (u32 w = 32; w < 36; ++w)
        manyFields.push_back({4 * w, F});
    const Case cases[] = {
        {"U- and B-Image",
         mixed,
         mixedR,
         4,
         2,
         {{8, 12}, {12, 14}, {16, 12 + 6 - 1}, {128, 18}, {132, 18}, {136, 20}, {140, 20}}},
        {"twelve code images", many, manyR, 13, -1, manyFields},
        {"code image 0 alone", mixed, mixedR, 1, -1, {{128, F}, {132, F}, {136, F}, {140, F}}},
    };
    for (const Case& c : cases) {
        for (u32 W : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + " W" + std::to_string(W));
            const Bytes image = ImagePage(2112, 4);
            Bytes page = image;
            MakeSpacePage(page.data(), W, P, c.images, c.ranges, c.count, c.u);
            Bytes want = Expected(image, c.fields, W);
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w)
                sum += DevGet32(&want[4 * w], W);
            DevLe32(&want[268], sum, W);
            EXPECT_EQ(page, want);
        }
    }
}

TEST(V310Pages, SpaceChecksumCountsTheNoneWords)
{
    // Image words all zero: the checksum is the four 0xFFFFFFFF words alone.
    const MtkV310Image one[1] = {{1, 2, 0, 0}};
    const MtkV310Range r[1] = {{640, 767, 700}};
    Bytes page(2112, 0);
    MakeSpacePage(page.data(), 1, P, one, r, 1, -1);
    EXPECT_EQ(DevGet32(&page[268], 1), 0xFFFFFFFCu);
}

TEST(V310Pages, MappingTablePage)
{
    typedef MtkV310Image I;
    // List positions of 40 device blocks: block b at position 100 + b.
    std::vector<u32> pos(40);
    for (u32 b = 0; b < 40; ++b)
        pos[b] = 100 + b;
    const u32 F = 0xFFFFFFFF;
    struct Case {
        const char* name;
        u32 main;
        I image;
        u32 page;
        bool generated;
        std::vector<u32> words;  // from word 0
    };
    const Case cases[] = {
        {"table page 0", 2048, {10, 5, I::FLAG_MAP_TABLE, 0}, 0, true, {111, 112, 113, 114, 115}},
        {"past the entries", 2048, {10, 5, I::FLAG_MAP_TABLE, 0}, 1, false, {}},
        {"rotated", 2048, {10, 3, I::FLAG_ROTATED, 0}, 0, true, {111, 112, 113}},
        {"from page 1: page 0 stays",
         2048,
         {10, 5, I::FLAG_MAP_TABLE | I::FLAG_MAP_PAGE1, 0},
         0,
         false,
         {}},
        {"from page 1: page 1",
         2048,
         {10, 5, I::FLAG_MAP_TABLE | I::FLAG_MAP_PAGE1, 0},
         1,
         true,
         {111, 112, 113, 114, 115}},
        {"no table flag", 2048, {10, 5, I::FLAG_MAP_PAGE1, 0}, 1, false, {}},
        {"four entries a page: page 0",
         16,
         {10, 9, I::FLAG_MAP_TABLE, 0},
         0,
         true,
         {111, 112, 113, 114}},
        {"four entries a page: page 2", 16, {10, 9, I::FLAG_MAP_TABLE, 0}, 2, true, {119}},
        {"four entries a page: page 3", 16, {10, 9, I::FLAG_MAP_TABLE, 0}, 3, false, {}},
        {"image at the device's end",
         2048,
         {36, 4, I::FLAG_MAP_TABLE, 0},
         0,
         true,
         {137, 138, 139, F}},
    };
    for (const Case& c : cases) {
        for (u32 W : {1u, 2u}) {
            SCOPED_TRACE(std::string(c.name) + " W" + std::to_string(W));
            const Bytes image = ImagePage(2112, 6);
            Bytes page = image;
            EXPECT_EQ(MakeMappingTablePage(page.data(), c.main, W, c.page, c.image, pos.data(), 40),
                      c.generated);
            std::vector<Field> fields;
            for (u32 e = 0; e < c.words.size(); ++e)
                fields.push_back({4 * e, c.words[e]});
            EXPECT_EQ(page, Expected(image, fields, W));
        }
    }
}

TEST(V310Pages, FieldsThatPassTheMainAreaAreRefused)
{
    const MtkV310Range r[31] = {};
    const MtkV310Image im[31] = {};
    struct Case {
        u32 main, boot, code;
        bool fit;
    };
    // Boot fields end at 20k + 16, list fields at 16i + 44; the space page
    // needs 272 bytes.
    const Case cases[] = {
        {512, 25, 30, true}, {512, 26, 1, false}, {512, 1, 31, false},
        {272, 1, 1, true},   {268, 1, 1, false},  {2048, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main * 10000 + c.boot * 100 + c.code);
        EXPECT_EQ(MtkV310PagesFit(c.main, c.boot, c.code), c.fit);
        if (c.main == 512 && !c.fit) {
            const Bytes image = ImagePage(528, 0);
            Bytes page = image;
            if (c.boot > 1) {
                EXPECT_FALSE(MakeBRLYTPage(page.data(), 512, 1, 0, 0, r, c.boot));
            }
            if (c.code > 1) {
                EXPECT_FALSE(MakeListPage(page.data(), 512, 1, 1, 1, im, r, c.code, -1));
            }
            EXPECT_EQ(page, image);
        }
    }
}

}  // namespace
