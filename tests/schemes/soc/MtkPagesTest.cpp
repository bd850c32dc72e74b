// The MTK codes and page formats: the known vectors, every code against a
// bit-by-bit reference, and the formats as tables of offsets.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "schemes/soc/MtkPages.h"
#include "tests/schemes/soc/MtkRef.h"

namespace {

using mtk_ref::Bytes;

// Builds the input for a vector: kind 1 is all 0xFF, kind 2 has a single bit set, and other kinds
// are all zero.
Bytes Sector(u32 len, int kind)
{
    Bytes d(len, kind == 1 ? 0xFF : 0x00);
    if (kind == 2)
        d[0] = 0x01;  // only bit 0 of byte 0
    return d;
}

TEST(MtkCodes, TheTextsVectors)
{
    // An empty expected code means that there is no vector for that input, and its check is
    // skipped; the four-byte code is compared in each case.
    struct Case {
        int kind;  // 0 zero, 1 all 0xFF, 2 bit 0 of byte 0 alone
        Bytes ecc4, ecc256, ecc8;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0}, {0x7F, 0xF7, 0xFF}, {0x7F, 0x7F}},
        {1, {0, 0, 0, 0}, {0x7F, 0xF7, 0xFF}, {}},
        {2, {0xFF, 0x0F, 0, 0}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Shared by the three codes and sized for the longest. Each comparison takes only the 4, 3
        // or 2 bytes just written, so leftovers of the previous code do not matter.
        u8 out[4];
        MtkGetECCVal(Sector(512, c.kind).data(), out);
        EXPECT_EQ(Bytes(out, out + 4), c.ecc4);
        if (!c.ecc256.empty()) {
            MtkEcc256Ver2(Sector(256, c.kind).data(), out);
            EXPECT_EQ(Bytes(out, out + 3), c.ecc256);
        }
        if (!c.ecc8.empty()) {
            MtkEcc8Ver2(Sector(8, c.kind).data(), out);
            EXPECT_EQ(Bytes(out, out + 2), c.ecc8);
        }
    }
}

TEST(MtkCodes, EqualTheBitByBitDefinitionOnRandomData)
{
    // A fixed seed makes a failure repeatable, and the round number in the message identifies the
    // input.
    std::mt19937 rng(35);
    for (int round = 0; round < 40; ++round) {
        Bytes d(512);
        for (auto& b : d)
            b = static_cast<u8>(rng());
        // Every fourth round, ten of the forty, replaces the random bytes with a zero sector
        // holding one set bit. The comma keeps both steps under the condition.
        if (round % 4 == 0)
            d.assign(512, 0), d[rng() % 512] = static_cast<u8>(1u << (rng() % 8));
        u8 got[4], want[4];
        MtkGetECCVal(d.data(), got);
        mtk_ref::Ecc4(d.data(), want);
        ASSERT_EQ(Bytes(got, got + 4), Bytes(want, want + 4)) << round;
        // The shorter codes read from inside the same buffer, the 256-byte one its upper half and
        // the 8-byte one bytes 40 to 47, so all three inputs vary with the round.
        MtkEcc256Ver2(d.data() + 256, got);
        mtk_ref::Ecc256(d.data() + 256, want);
        ASSERT_EQ(Bytes(got, got + 3), Bytes(want, want + 3)) << round;
        MtkEcc8Ver2(d.data() + 40, got);
        mtk_ref::Ecc8(d.data() + 40, want);
        ASSERT_EQ(Bytes(got, got + 2), Bytes(want, want + 2)) << round;
    }
}

// The same seed gives the same bytes on each run; each byte is the low eight bits of one generator
// step.
Bytes RandomPage(u32 bytes, u32 seed)
{
    std::mt19937 rng(seed);
    Bytes p(bytes);
    for (auto& b : p)
        b = static_cast<u8>(rng());
    return p;
}

// Where each form puts its codes, by hand from the layout tables.
TEST(MtkSpare, VersionOneAndTwoFormsAsTables)
{
    struct Case {
        const char* name;
        u32 main, spare;
        MtkSpareRule rule;
        MTK_SPARE_FORM_E form;
    };
    // The rule's values are the version, whether the page has four sectors, the number of sectors
    // that get the pattern form, and whether the pattern value is written.
    const Case cases[] = {
        {"v1 ordinary 2048", 2048, 64, {1, true, 4, true}, MTK_SPARE_ORDINARY},
        {"v1 ordinary 512", 512, 16, {1, false, 4, true}, MTK_SPARE_ORDINARY},
        {"v1 pattern 2048, two sectors", 2048, 64, {1, true, 2, true}, MTK_SPARE_PATTERN},
        {"v1 pattern 2048 without value", 2048, 64, {1, true, 4, false}, MTK_SPARE_PATTERN},
        {"v1 pattern 512", 512, 16, {1, false, 4, true}, MTK_SPARE_PATTERN},
        {"v2 ordinary 2048", 2048, 64, {2, true, 4, true}, MTK_SPARE_ORDINARY},
        {"v2 spare-ECC 2048, two sectors", 2048, 64, {2, true, 2, true}, MTK_SPARE_PATTERN},
        {"v2 spare-ECC 512", 512, 16, {2, false, 4, true}, MTK_SPARE_PATTERN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes img = RandomPage(c.main + c.spare, c.main);
        // Both the result and the expectation start from the same image, so a byte that the form
        // should leave alone is checked by the full comparison as well.
        Bytes got = img;
        MtkSpareWrite(c.rule, got.data(), c.main, c.spare, c.form, 0x1234567);
        Bytes want = img;
        const bool four = c.rule.four_sectors;
        if (c.rule.version == 1 && c.form == MTK_SPARE_ORDINARY) {
            mtk_ref::SpareV1(want, c.main, four);
        } else if (c.rule.version == 1) {
            // A 512-byte page has a single sector, so the 4 in its row's rule must have no effect.
            const u32 sectors = four ? c.rule.pattern_sectors : 1;
            // The reference writes the value in any case. For the row without a value its four
            // bytes are put back from the image afterwards, at spare offset 4 on a four-sector
            // page and 12 on a small one.
            mtk_ref::SpareV1Pattern(want, c.main, four, sectors, 0x1234567);
            if (!c.rule.pattern_value)
                std::memcpy(&want[c.main + (four ? 4 : 12)], &img[c.main + (four ? 4 : 12)], 4);
        } else {
            // The ordinary form covers all four sectors whatever the pattern count says; the
            // spare-ECC form covers only that many, so with a count of 2 the spare bytes from 32
            // on stay the image's.
            const u32 sectors =
                !four ? 1 : (c.form == MTK_SPARE_PATTERN ? c.rule.pattern_sectors : 4);
            for (u32 i = 0; i < sectors; ++i) {
                // Within a sector's 16 spare bytes, 8 to 10 hold the code of the first 256 data
                // bytes and 11 to 13 that of the second. The spare-ECC form adds a two-byte code
                // over spare bytes 0 to 7 at 14 and 15.
                u8* sp = &want[c.main + 16 * i];
                mtk_ref::Ecc256(&want[512 * i], sp + 8);
                mtk_ref::Ecc256(&want[512 * i + 256], sp + 11);
                if (c.form == MTK_SPARE_PATTERN)
                    mtk_ref::Ecc8(sp, sp + 14);
            }
        }
        EXPECT_EQ(got, want);
        // The main area is never touched.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + c.main, img.begin()));
    }
}

TEST(MtkSpare, GeometryNeeds)
{
    // Sixteen spare bytes per sector: 64 for four sectors, 16 for one. A main size that does not
    // fit the rule, such as 1024 with four sectors, gives 0.
    EXPECT_EQ(MtkSpareBytesNeeded({1, true, 2, true}, 2048), 64u);
    EXPECT_EQ(MtkSpareBytesNeeded({1, false, 2, true}, 512), 16u);
    EXPECT_EQ(MtkSpareBytesNeeded({1, true, 2, true}, 1024), 0u);
    EXPECT_EQ(MtkSpareBytesNeeded({2, false, 2, true}, 256), 0u);
}

// Reads n bytes with the lowest first, so 0D 0C gives 0x0C0D. n may be at most 4, and at + n must
// stay within the page.
u32 Le(const Bytes& p, u32 at, u32 n = 4)
{
    u32 v = 0;
    for (u32 k = 0; k < n; ++k)
        v |= static_cast<u32>(p[at + k]) << (8 * k);
    return v;
}

// Every byte a format does not name keeps the image's.
void ExpectOnlyChanged(const Bytes& img, const Bytes& got,
                       const std::vector<std::pair<u32, u32>>& at)
{
    // The ranges are (offset, length) pairs, and a length of 0 names nothing. Bytes inside a range
    // are not compared, so callers check those themselves. The assertion leaves only this helper,
    // at the first difference.
    for (u32 i = 0; i < img.size(); ++i) {
        bool named = false;
        for (auto r : at)
            named = named || (i >= r.first && i < r.first + r.second);
        if (!named) {
            ASSERT_EQ(got[i], img[i]) << "byte " << i;
        }
    }
}

TEST(MtkFormats, BootPageHoldsEightCopiesOfTheBlockList)
{
    const Bytes img = RandomPage(2112, 1);
    Bytes got = img;
    // The values tell the byte order apart and include 0 and 0xFFFF, which must be written like
    // the others.
    const u16 blocks[6] = {0x0102, 0x0304, 0, 0xFFFF, 7, 0x0A0B};
    MtkBootPageWrite(got.data(), blocks);
    std::vector<std::pair<u32, u32>> named;
    for (u32 k = 0; k < 8; ++k) {
        // The copies take bytes 50 to 61 of each 64-byte step; the last one ends at byte 509.
        named.push_back({64 * k + 50, 12});
        for (u32 j = 0; j < 6; ++j)
            EXPECT_EQ(Le(got, 64 * k + 50 + 2 * j, 2), blocks[j]) << k << " " << j;
    }
    ExpectOnlyChanged(img, got, named);
}

TEST(MtkFormats, ListPagesAandB)
{
    u32 values[10];
    u8 tags[10];
    bool keep[10] = {};
    for (u32 e = 0; e < 10; ++e) {
        values[e] = 0x100 + e;
        // Tags cycle through 0, 1 and 2: 1 stands for "ENFB", 2 for "RESB", and 0 leaves the tag
        // word alone.
        tags[e] = static_cast<u8>(e % 3);
    }
    // Entry 4 has tag 1, so without the keep flag both its value and its tag would be written.
    // Only page B takes these flags.
    keep[4] = true;
    const Bytes img = RandomPage(2112, 2);
    for (u32 width : {2u, 4u}) {
        Bytes a = img;
        MtkListPageAWrite(a.data(), values, tags, 0x0A0B0C0D, width);
        // The trailing value follows the ten 8-byte entries: 8 + 8 * 10 = 88.
        std::vector<std::pair<u32, u32>> named = {{88, width}};
        for (u32 e = 0; e < 10; ++e) {
            EXPECT_EQ(Le(a, 8 + 8 * e), 0x100 + e);
            const char* want = e % 3 == 1 ? "ENFB" : e % 3 == 2 ? "RESB" : nullptr;
            if (want) {
                EXPECT_EQ(std::memcmp(&a[12 + 8 * e], want, 4), 0) << e;
            } else {
                // The whole entry is listed as changed below, so an untouched tag word needs this
                // check of its own.
                EXPECT_EQ(Le(a, 12 + 8 * e), Le(img, 12 + 8 * e)) << e;
            }
            named.push_back({8 + 8 * e, 8});
        }
        // At width 2 only the low half is stored, and the range for the last check is then two
        // bytes long, so bytes 90 and 91 must still be the image's.
        EXPECT_EQ(Le(a, 88, width), width == 2 ? 0x0C0Du : 0x0A0B0C0Du);
        ExpectOnlyChanged(img, a, named);
    }
    Bytes b = img;
    MtkListPageBWrite(b.data(), values, tags, keep, 7);
    std::vector<std::pair<u32, u32>> named = {{160, 4}};
    for (u32 e = 0; e < 10; ++e) {
        // A kept entry is not added to the list of changed ranges, so its bytes 72 to 79 must all
        // match the image.
        if (e == 4) {
            EXPECT_EQ(Le(b, 16 * e + 8), Le(img, 16 * e + 8));
            continue;
        }
        EXPECT_EQ(Le(b, 16 * e + 8), 0x100 + e);
        if (e % 3 == 1) {
            EXPECT_EQ(std::memcmp(&b[16 * e + 12], "ENFB", 4), 0);
        }
        named.push_back({16 * e + 8, 8});
    }
    EXPECT_EQ(Le(b, 160), 7u);
    ExpectOnlyChanged(img, b, named);
}

TEST(MtkFormats, FotaHeaderAndPatternPage)
{
    const Bytes img = RandomPage(2112, 3);
    Bytes f = img;
    MtkFotaHeaderWrite(f.data());
    // The text is 31 characters long and ends without a zero byte: byte 31 must keep the image's
    // value.
    EXPECT_EQ(std::string(f.begin(), f.begin() + 31), "MTK_FOTA_SUPER_BLOCK_HEADER_V01");
    ExpectOnlyChanged(img, f, {{0, 31}});
    Bytes p = img;
    MtkPatternPageWrite(p.data(), 13);
    EXPECT_EQ(Le(p, 64), 13u);
    EXPECT_EQ(Le(p, 320), 13u);
    ExpectOnlyChanged(img, p, {{64, 4}, {320, 4}});
}

TEST(MtkFormats, SpacePageEntriesInsertZerosAndChecksum)
{
    const Bytes img = RandomPage(2112, 4);
    u32 entries[14][3];
    // Each entry word gets a distinct value, so a swapped row or column would show.
    for (u32 e = 0; e < 14; ++e)
        for (u32 c = 0; c < 3; ++c)
            entries[e][c] = 1000 * e + c;
    u8 insert[16];
    for (u32 b = 0; b < 16; ++b)
        insert[b] = static_cast<u8>(0xA0 + b);
    Bytes s = img;
    MtkSpacePageWrite(s.data(), 9, entries, insert);
    EXPECT_EQ(Le(s, 0), Le(img, 0));
    EXPECT_EQ(Le(s, 4), 9u);
    // The 16 inserted bytes split the entries: the first ten fill bytes 8 to 127, the insert 128
    // to 143, and the last four 144 to 191. Hence the base moves from 8 to 24 at entry 10.
    for (u32 e = 0; e < 14; ++e)
        for (u32 c = 0; c < 3; ++c)
            EXPECT_EQ(Le(s, (e < 10 ? 8 : 24) + 12 * e + 4 * c), 1000 * e + c) << e;
    for (u32 b = 0; b < 16; ++b)
        EXPECT_EQ(s[128 + b], 0xA0 + b);
    for (u32 b = 192; b < 268; ++b)
        EXPECT_EQ(s[b], 0) << b;
    // The sum covers the image's first word too.
    u32 sum = 0;
    // Adds the 67 words in bytes 0 to 267, modulo 2^32, and stops just before the checksum's own
    // word at 268.
    for (u32 w = 0; w < 67; ++w)
        sum += Le(s, 4 * w);
    EXPECT_EQ(Le(s, 268), sum);
    ExpectOnlyChanged(img, s, {{4, 268}});
}

TEST(MtkFormats, TablePageWritesOnlyItsEntries)
{
    const Bytes img = RandomPage(2112, 5);
    const u32 values[3] = {5, 0xFFFFFFFF, 7};
    // With no entries the page must come back unchanged; with three, only its first 12 bytes may
    // differ, and 0xFFFFFFFF is stored like any other value.
    for (u32 n : {0u, 3u}) {
        Bytes t = img;
        MtkTablePageWrite(t.data(), values, n);
        for (u32 k = 0; k < n; ++k)
            EXPECT_EQ(Le(t, 4 * k), values[k]);
        ExpectOnlyChanged(img, t, {{0, 4 * n}});
    }
}

}  // namespace
