// The multi-partition map and its copies, one table over the schemes built
// on it: the settings and geometries it refuses, the spare mark arrays,
// what each copy does differently, the host memory it asks for, and a whole
// job of every copy on four devices with different bad blocks.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "schemes/multipartition/QmpPartitionMap.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;
using engine_test::Report;
using namespace qmp_test;

// Initialize has to stop with host error 553 and the row's message. The numbers sit on the edges:
// the device ends at block 1023, so an end of 1024 is one too far; blocks 0 to 9 span 10, so a
// length of 11 is one too many; and a second partition that starts on block 9 shares that block
// with the first.
TEST_F(PartitionMapTest, SettingsThatWouldLoseDataAreRefused)
{
    struct Case {
        u32 id;
        std::vector<Part> parts;
        // Settings beyond the partition table. A mark offset of 63 is refused on 64 spare bytes
        // because entry 63 holds the end code of the array, while 62 is accepted in
        // SpareMarkArrays below.
        std::map<std::string, u32> extra;
        const char* erased;  // a setting left out
        const char* message;
    } cases[] = {
        {0x1A,
         {{0, 9, 5}},
         {},
         "QMP Partition 3 Length",
         "Missing parameter: QMP Partition 3 Length"},
        {0x88, {{0, 9, 5}}, {}, nullptr, "Missing parameter: IMP Partition 1 Start"},
        {0x1A, {{0, 1024, 5}}, {}, nullptr, "Partition End Address exceeds device size."},
        {0x74, {{0, 1024, 5}}, {}, nullptr, "Partition End Address exceeds device size."},
        {0x56, {{0, 2000, 5}}, {}, nullptr, "Partition End Address exceeds device size."},
        {0x1A, {{0, 9, 11}}, {}, nullptr, "Invalid setting for \"QMP Partition 1 Length\""},
        {0x74, {{0, 9, 11}}, {}, nullptr, "Invalid setting for \"QMP Partition 1 Length\""},
        {0x1A,
         {{0, 9, 5}, {9, 20, 5}},
         {},
         nullptr,
         "Invalid setting for \"QMP Partition 2 Start\""},
        {0x74,
         {{10, 19, 5}, {0, 9, 5}},
         {},
         nullptr,
         "Invalid setting for \"QMP Partition 2 Start\""},
        {0x69, {{10, 5, 1}}, {}, nullptr, "Invalid setting for \"QMP Partition 1 End\""},
        {0x1A,
         {{kUnused, kUnused, 0}, {0, 9, 5}},
         {},
         nullptr,
         "Invalid setting for \"QMP Partition 2 Start\""},
        {0x74, {{0x80000000u, 5, 1}}, {}, nullptr, "Partition Start Address is invalid value."},
        {0x72, {{1000, 1023, 30}}, {}, nullptr, "Partition Length is invalid value."},
        {0x1A,
         {{0, 9, 5}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         nullptr,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {0xD9,
         {{0, 9, 5}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 200}},
         nullptr,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {0xDD,
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 9, 1}},
         {},
         nullptr,
         "Missing parameter: QMP Partition 5 validpagecnt"},
    };
    // The order of the steps matters: clear, give all partitions the unused value, write the row's
    // partitions over that, add the extras, and erase last. An erase before the defaults would be
    // undone by them.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << ": " << c.message);
        // Without this the mark settings of one row would reach the next and could raise a
        // different message.
        host.features_clear();
        // Only the QMP names are filled in. Scheme 0x88 reads IMP names, which is why its
        // otherwise valid table ends in a missing parameter.
        PartitionsSet(host, {});
        for (size_t n = 0; n < c.parts.size(); ++n) {
            const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
            host.feature_set(base + "Start", c.parts[n].start);
            host.feature_set(base + "End", c.parts[n].end);
            host.feature_set(base + "Length", c.parts[n].length);
        }
        for (const auto& e : c.extra)
            host.feature_set(e.first, e.second);
        if (c.erased)
            host.feature_erase(c.erased);
        // The false keeps build from running Initialize, so that the error is raised inside
        // ExpectHostError, where it is expected.
        BadBlockMgr* s = build(c.id, false);
        ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
}

// The partition settings are valid here, so the page size or the bus width is what each scheme has
// to refuse. Scheme 0xD9 accepts 4096-byte pages in the table further down, but not the 8192-byte
// pages given here.
TEST_F(PartitionMapTest, GeometriesWithoutAMarkArrayAreRefused)
{
    struct Case {
        u32 id;
        u8 width;
        u32 mainBytes, spareBytes;
        const char* message;
    } cases[] = {
        {0x1A, 8, 1024, 32, "Page Size is not supported"},
        {0xD9, 8, 8192, 448, "Page Size is not supported"},
        {0xDB, 8, 1024, 32, "Page Size is not supported"},
        {0x1A, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
        {0x74, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
        {0x69, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
        {0x88, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
    };
    // Both name sets are filled because 0x88 reads the IMP settings and the other schemes the QMP
    // ones. Nothing clears them between rows, so setting them once is enough.
    PartitionsSet(host, {{0, 9, 5}});
    PartitionsSet(host, {{0, 9, 5}}, "IMP");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << ": " << c.message);
        // Geometry turns bytes into bus words: 2048 main bytes become 2048 * 8 / 32 = 512 words on
        // the 32-bit rows.
        BadBlockMgr::BB_SCHEME_PARAMS p = Geometry(params(), c.width, c.mainBytes, c.spareBytes);
        BadBlockMgr* s = build(c.id, p, false);
        ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
}

// As an unsigned number -1 is far above the last block 1023. A range check that did not leave out
// unused partitions would refuse these settings as ending beyond the device.
TEST_F(PartitionMapTest, UnusedPartitionsMayEndAtMinusOne)
{
    // Partition 1 used, 2 to 16 given as -1 (PartitionsSet's default).
    PartitionsSet(host, {{0, 9, 5}});
    for (u32 id : {0x1Au, 0x74u, 0xD9u, 0x56u}) {
        SCOPED_TRACE(id);
        BadBlockMgr* s = build(id);
        // The empty list stands for devices without bad blocks, and power_up has to return false
        // for them.
        EXPECT_FALSE(power_up(s, {}));
        release();
    }
}

// Two answers are checked apart from each other: HasSpecialBBmark says whether the array is used,
// GetSpecialBBmark hands it out. Scheme 0x74 on 2048-word pages hands out an array and still
// answers false, so a caller cannot take a non-null pointer as a yes.
TEST_F(PartitionMapTest, SpareMarkArrays)
{
    struct Case {
        u32 id;
        u8 width;
        u32 mainBytes, spareBytes;
        std::map<std::string, u32> settings;
        bool has;
        // Index to code. On x8 the marks carry code 3. On x16 the code is 1 by default, and the
        // mask setting changes it for entry 0 as well as for the chosen offset: mask 1 gives 3,
        // mask 2 gives 5 and mask 3 gives 1 again.
        std::map<u32, u16> codes;  // every code up to the end code that is not 0
    } cases[] = {
        // The array has one entry per spare byte.
        {0x1A, 8, 2048, 64, {}, true, {{0, 3}, {63, 15}}},
        {0x1A, 8, 512, 16, {}, true, {{0, 3}, {5, 3}, {15, 15}}},
        {0x1A,
         8,
         2048,
         64,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}},
         true,
         {{0, 3}, {62, 3}, {63, 15}}},
        {0x1A, 8, 2048, 64, {{"Bad Block Marker Offset", 63}}, true, {{0, 3}, {63, 15}}},
        {0x1A, 16, 2048, 64, {}, true, {{0, 1}, {63, 15}}},
        {0x1A,
         16,
         2048,
         64,
         {{"Special BB Mark Valid", 1},
          {"Bad Block Marker Offset", 7},
          {"Bad Block Mark Masks", 2}},
         true,
         {{0, 5}, {7, 5}, {63, 15}}},
        {0x1A,
         16,
         512,
         16,
         {{"Special BB Mark Valid", 1},
          {"Bad Block Marker Offset", 3},
          {"Bad Block Mark Masks", 1}},
         true,
         {{0, 3}, {3, 3}, {5, 3}, {15, 15}}},
        {0x1A,
         16,
         2048,
         64,
         {{"Special BB Mark Valid", 1},
          {"Bad Block Marker Offset", 7},
          {"Bad Block Mark Masks", 3}},
         true,
         {{0, 1}, {7, 1}, {63, 15}}},
        {0x1A, 8, 4096, 128, {}, true, {{0, 3}, {127, 15}}},
        // Spare words 0 and 5, used on pages of at most 512 words only.
        {0x74, 8, 2048, 64, {}, false, {{0, 3}, {5, 3}, {6, 15}}},
        {0x72, 8, 512, 16, {}, true, {{0, 3}, {5, 3}, {6, 15}}},
        {0x74,
         16,
         1024,
         32,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}},
         true,
         {{0, 1}, {5, 1}, {6, 15}}},
        // Without an array.
        {0x56, 8, 2048, 64, {}, false, {}},
    };
    PartitionsSet(host, {{0, 9, 5}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << std::dec << " x"
                                        << int(c.width) << " " << c.mainBytes);
        // The host is not cleared between rows, since the partitions have to stay. The three mark
        // settings are therefore erased by name, or a row with no settings would inherit the
        // offset of the row before.
        for (const char* n :
             {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"})
            host.feature_erase(n);
        for (const auto& e : c.settings)
            host.feature_set(e.first, e.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = Geometry(params(), c.width, c.mainBytes, c.spareBytes);
        // Unlike in the refusal tests, build runs Initialize itself here, so the array can be read
        // right away.
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->HasSpecialBBmark(), c.has);
        const u16* a = s->GetSpecialBBmark();
        std::map<u32, u16> got;
        // The length of the array is not handed out, so the walk ends at the end code, which is
        // itself recorded in the map. The limit of 512 stops the walk if an end code is missing,
        // and a null pointer leaves the map empty, as scheme 0x56 expects.
        for (u32 n = 0; a != nullptr && n < 512; ++n) {
            if (a[n] != 0)
                got[n] = a[n];
            if (a[n] == BBMARK_END)
                break;
        }
        EXPECT_EQ(got, c.codes);
        // A second Initialize reads no mark setting again and keeps the array.
        host.feature_set("Special BB Mark Valid", 1);
        host.feature_set("Bad Block Marker Offset", 1);
        s->Initialize();
        // The address has to be the same as before. For the scheme without an array this compares
        // null with null.
        EXPECT_EQ(s->GetSpecialBBmark(), a);
        // No row expects a code at entry 1, so a mark written there would show that the second
        // Initialize had picked up offset 1.
        if (a != nullptr) {
            EXPECT_EQ(a[1], 0);
        }
        release();
    }
    // Checked once after the last release: all rows together must leave no host allocation behind,
    // including the second Initialize of each scheme.
    EXPECT_EQ(host.allocations_live(), 0u);
}

// Sizes are in bytes whatever the bus width; the test converts them to bus words before it builds
// the scheme.
struct Geometry {
    u8 width;
    u32 mainBytes, spareBytes;
};
const Geometry kThis = {8, 2048, 64};

// All sixteen partitions used: partition n is blocks 10n to 10n + 9, 8 of
// them image.
std::vector<Part> SixteenPartitions()
{
    std::vector<Part> parts;
    // The last entry, n = 15, is blocks 150 to 159 with image blocks 150 to 157, which leaves 158
    // and 159 as reserve. The two rows on partition 16 depend on these numbers.
    for (u32 n = 0; n < 16; ++n)
        parts.push_back({10 * n, 10 * n + 9, 8});
    return parts;
}

// Each row builds one scheme with its own geometry and settings, takes it through the device
// notifications and then runs its own check. An ASSERT inside a check leaves only that lambda, so
// the release at the end of the row still runs.
TEST_F(PartitionMapVariants, EachCopyDiffersWhereItsTableSays)
{
    struct Case {
        const char* what;
        u32 id;
        Geometry geo;
        std::vector<Part> parts;
        std::map<std::string, u32> settings;
        // Null where coming up without an error is the whole test, as in the row whose four
        // partitions leave out the page counts.
        std::function<void(PartitionMapVariants&, BadBlockMgr*)> check;
    } cases[] = {
        {"MLC: an all-0xFF page is left out of program, not of verify",
         0x99,
         kThis,
         {{0, 3, 2}},
         {},
         [](PartitionMapVariants& t, BadBlockMgr* s) {
             t.ImageMake(2);
             t.Host().current_op_set(3);
             // Clears the debug text so that the skip message found below can only come from the
             // next call.
             rt::debug_clear();
             // The mask has one bit per socket: 0 means that no socket gets the page, 0xF that all
             // four do. Page 2 of block 1 is the one ImageMake fills with 0xFF, and page 1 beside
             // it shows that ordinary pages still go out.
             EXPECT_EQ(t.Receivers(s, 1, 2), 0);
             EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 2\n"),
                       std::string::npos);
             EXPECT_EQ(t.Receivers(s, 1, 1), 0xF);
             // The same blank page is asked for again under the other operation and now has to
             // reach all four sockets. Leaving it out of verify would let a device page that is
             // not blank go unnoticed.
             t.Host().current_op_set(13);
             EXPECT_EQ(t.Receivers(s, 1, 2), 0xF);
         }},
        {"Ostrum V2: the last block of partition 5 ends at its valid page count",
         0xDD,
         kThis,
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 11, 2}, {12, 13, 1}},
         {{"QMP Partition 5 validpagecnt", 70}, {"QMP Partition 6 validpagecnt", 64}},
         [](PartitionMapVariants& t, BadBlockMgr* s) {
             // Thirteen blocks take the image up to block 12, the only image block of partition 6.
             t.ImageMake(13);
             for (u32 pg = 0; pg < 64; ++pg) {
                 EXPECT_EQ(t.Receivers(s, 8, pg), 0xF) << pg;
                 // Partition 5 has image blocks 8 and 9, and its count of 70 is 64 + 6. Block 8
                 // therefore goes out whole and block 9 up to and including page 6; from page 7 on
                 // no socket gets data.
                 EXPECT_EQ(t.Receivers(s, 9, pg), pg <= 6 ? 0xF : 0) << pg;
                 EXPECT_EQ(t.Receivers(s, 12, pg), 0xF) << pg;  // count 64: every page
                 EXPECT_EQ(t.Receivers(s, 7, pg), 0xF) << pg;   // partition 4 has no count
             }
         }},
        {"Ostrum V2: four partitions read no page count",
         0xDD,
         kThis,
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}},
         {},
         nullptr},
        {"Mixed ECC: on-chip ECC from partition 2 on",
         0x103,
         kThis,
         {{0, 7, 4}, {8, 15, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             // Partition 2 starts at block 8, and the state changes from 0 to 15 there. It stays
             // 15 up to block 1023, well past the end of the partition at block 15.
             for (int b = 0; b < 1024; ++b)
                 ASSERT_EQ(s->QueryExpOnChipECCState(b), b < 8 ? 0 : 15) << b;
             EXPECT_FALSE(s->HasSpecialBBmark());
         }},
        {"Mixed ECC: no partition 2, no on-chip ECC",
         0x103,
         kThis,
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             for (int b = 0; b < 1024; ++b)
                 ASSERT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
         }},
        {"Infineon x8: spare bytes 0, 52 and 53",
         0x88,
         kThis,
         {{0, 7, 4}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_TRUE(s->HasSpecialBBmark());
             // Offset 9 is set and marked valid, yet the map has no entry 9: the mark places of
             // this scheme are fixed.
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {52, 3}, {53, 3}, {54, 15}}));
         }},
        {"Infineon x16: spare words 0, 26 and 27",
         0x88,
         {16, 2048, 64},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             // The indexes now count 16-bit words. Word 26 holds spare bytes 52 and 53, word 27
             // the two bytes after them, and the code is 1 where x8 has 3.
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 1}, {26, 1}, {27, 1}, {28, 15}}));
         }},
        {"Infineon on 512-byte pages: the array is not used",
         0x88,
         {8, 512, 16},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) { EXPECT_FALSE(s->HasSpecialBBmark()); }},
        {"OMAP on 512-byte pages: 16 entries",
         0xD9,
         {8, 512, 16},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {5, 3}, {15, 15}}));
         }},
        {"OMAP on 2048-byte pages: 64 entries",
         0xD9,
         kThis,
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {63, 15}}));
         }},
        {"OMAP on 4096-byte pages: 224 entries",
         0xD9,
         {8, 4096, 128},
         {{0, 7, 4}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 200}},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             // The same offset of 200 is refused on 2048-byte pages, whose array ends at entry 63.
             // Here the end code is at 223, so 200 fits.
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {200, 3}, {223, 15}}));
         }},
        {"Ostrum: 64 entries on 512-byte pages too",
         0xBE,
         {8, 512, 16},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             // The end code is at 63 although the spare area has only 16 bytes, so the array
             // length does not follow the page size as it does for OMAP.
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {5, 3}, {63, 15}}));
         }},
        {"Marvell: spare words 0 and 5, no mark setting read",
         0x69,
         kThis,
         {{0, 7, 4}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             // The array is in use on 2048-byte pages. Scheme 0x74 has the same three codes on
             // this geometry but answers false.
             EXPECT_TRUE(s->HasSpecialBBmark());
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {5, 3}, {6, 15}}));
         }},
        {"Marvell: a used partition 16 keeps the blocks behind its image",
         0x69,
         kThis,
         SixteenPartitions(),
         {},
         [](PartitionMapVariants& t, BadBlockMgr*) {
             // Blocks 148 and 149 are the reserve of partition 15 and stay out of the selection.
             // From 150 on everything is selected: the image of partition 16, its reserve 158 and
             // 159, and the blocks that belong to no partition.
             EXPECT_FALSE(t.Selected(148));
             EXPECT_FALSE(t.Selected(149));
             for (u32 b = 150; b < 1024; ++b)
                 ASSERT_TRUE(t.Selected(b)) << b;
         }},
        {"Qualcomm: a used partition 16 ends the selection at its image",
         0x1A,
         kThis,
         SixteenPartitions(),
         {},
         [](PartitionMapVariants& t, BadBlockMgr*) {
             // The same sixteen partitions give another result here: after 157, the last image
             // block of partition 16, nothing is selected.
             for (u32 b = 140; b < 1024; ++b)
                 ASSERT_EQ(t.Selected(b), (b >= 140 && b < 148) || (b >= 150 && b < 158)) << b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.features_clear();
        // The selection rows read these maps, so each row starts from maps reset for 1024 blocks
        // and not from the selection of the row before.
        host.block_maps_reset(1024);
        PartitionsSet(host, {});
        PartitionsSet(host, {}, "IMP");
        for (size_t n = 0; n < c.parts.size(); ++n) {
            // Written under both prefixes so that one table serves the Infineon scheme, which
            // reads IMP, and the others, which read QMP.
            for (const char* prefix : {"QMP", "IMP"}) {
                const std::string base =
                    std::string(prefix) + " Partition " + std::to_string(n + 1) + " ";
                host.feature_set(base + "Start", c.parts[n].start);
                host.feature_set(base + "End", c.parts[n].end);
                host.feature_set(base + "Length", c.parts[n].length);
            }
        }
        for (const auto& e : c.settings)
            host.feature_set(e.first, e.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.geo.width;
        p.page_size = c.geo.mainBytes * 8 / c.geo.width;
        p.spare_size = c.geo.spareBytes * 8 / c.geo.width;
        BadBlockMgr* s = build(c.id, p);
        // The devices are announced before their bad blocks are reported as read. The second call
        // has to return false before the row's check may ask for pages or selections.
        s->NewDevicesNotify();
        ASSERT_FALSE(s->BadBlocksReadNotify());
        if (c.check)
            c.check(*this, s);
        release();
    }
}

// The whole array is compared, zeros included, so a stray code between two marks fails the test.
// Marvell's x16 places are half its x8 ones (90 becomes 45, 224 becomes 112), while NFC moves its
// second mark from entry 53 to entry 5.
TEST_F(FixedMarkMapTest, MarkPatternsByBusWidth)
{
    struct Case {
        u32 id;
        u8 width;
        // For NFC this is 64 although the end code is at 54 or 6, so the entries behind the end
        // code are checked to be 0 as well.
        u32 entries;                             // up to and with the end code
        std::vector<std::pair<u32, u16>> codes;  // all others 0
    };
    const std::vector<Case> cases = {
        {kMarvell, 8, 225, {{0, 3}, {90, 3}, {224, 15}}},
        {kMarvell, 16, 113, {{0, 1}, {45, 1}, {112, 15}}},
        {kNfc, 8, 64, {{0, 3}, {53, 3}, {54, 15}}},
        {kNfc, 16, 64, {{0, 1}, {5, 1}, {6, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " x" << int(c.width));
        PartitionsSet(host, {{0, 9, 5}}, c.id == kMarvell ? "MMP" : "QMP");
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        p.page_size = 2048 * 8 / c.width;
        p.spare_size = 64 * 8 / c.width;
        BadBlockMgr* s = build(c.id, p);
        ASSERT_TRUE(s->HasSpecialBBmark());
        // Starts as all zeros and takes only the listed codes. Its size also sets how many entries
        // are read from the scheme's array.
        std::vector<u16> want(c.entries, 0);
        for (const auto& e : c.codes)
            want[e.first] = e.second;
        const u16* got = s->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(got, got + c.entries), want);
        // Of the two schemes only NFC asks for bad blocks to be filled with zeros.
        EXPECT_EQ(s->FillBadBlocksWithZeros(), c.id == kNfc);
        release();
    }
}

struct FamilyCase {
    const char* name;
    u32 id;
    const char* prefix;      // of the partition settings
    const char* dut;         // how the short-of-blocks line names socket index 3
    std::vector<u32> marks;  // spare bytes of the factory mark the scheme reads
};

// GoogleTest finds this function through the namespace of FamilyCase, so it has to stay beside the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const FamilyCase& c, std::ostream* os)
{
    *os << c.name;
}

class FamilyJob : public MultiPartitionJob, public ::testing::WithParamInterface<FamilyCase> {};

// Three partitions: [0,4] with 3 image blocks, [5,11] with 4, [12,17] with
// 3. The image covers blocks 0..14; every block that is no partition's
// image (3..4, 9..11, 15 and up) stays out of the program selection.
TEST_P(FamilyJob, EachPartitionSkipsItsOwnBadBlocksOnEachDevice)
{
    const FamilyCase& c = GetParam();
    PartitionsSet(host(), {{0, 4, 3}, {5, 11, 4}, {12, 17, 3}}, c.prefix);
    // DUT 3 has four bad blocks in partition 2, whose reserve is three.
    const Lists bad = {{{}, {1, 6}, {13, 16, 30}, {5, 7, 8, 10}}};
    // A factory mark is a 0x00 at each listed spare byte, on page 0 and on page 1 of the block. A
    // scheme with three mark places thus gets six marked bytes per bad block.
    std::vector<sim::NandDevice::MarkByte> pattern;
    for (u32 pg : {0u, 1u})
        for (u32 byte : c.marks)
            pattern.push_back({pg, byte, 0x00});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : bad[i])
            dev(i).mark_bad(b, pattern);
    power_up(c.id);
    // Partition 2 has seven blocks, and on DUT 3 four of them are bad. The three good ones cannot
    // hold four image blocks, so bit 3, and only that one, is set.
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    // The log counts partitions from 0, so the short partition [5,11] appears as partition 1.
    EXPECT_TRUE(logged(std::string("Not enough blocks in partition 1 on ") + c.dut + " \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 b = 0; b < 1024; ++b) {
        const bool image = b <= 2 || (b >= 5 && b <= 8) || (b >= 12 && b <= 14);
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), image) << b;
    }

    image_make(15);
    // DUT 1 skips block 1 in partition 1 and block 6 in partition 2; DUT 2
    // block 13 in partition 3 (16 is its reserve, 30 outside).
    const std::map<u32, u32> plain = {{0, 0}, {1, 1}, {2, 2},   {5, 5},   {6, 6},
                                      {7, 7}, {8, 8}, {12, 12}, {13, 13}, {14, 14}};
    // One map per DUT, from image block to physical block. The map of DUT 3 is empty because
    // nothing may be programmed on a failed device.
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> landing = {{plain, plain, plain, {}}};
    // Bad block 1 moves images 1 and 2 up by one, and bad block 6 does the same for images 6 to 8.
    // Image 5 lies before the bad block and stays, and partition 3 stays at 12 to 14 because a
    // shift ends with its partition.
    landing[1][1] = 2;
    landing[1][2] = 3;
    landing[1][6] = 7;
    landing[1][7] = 8;
    landing[1][8] = 9;
    landing[2][13] = 14;
    landing[2][14] = 15;
    // Each of the three good DUTs has to show exactly 10 * kPages page programs. The limit of 32
    // takes in bad block 30, which is outside the partitions and must stay unwritten.
    ProgramAndExpect(landing, 0x8, 32);
    // The list is the same as after power-up, so program and verify have added no report of their
    // own.
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
}

// The last argument names each case. GoogleTest accepts only letters, digits and underscores there
// and needs the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(
    Schemes, FamilyJob,
    ::testing::Values(FamilyCase{"QualcommMPF", 0x1A, "QMP", "SKT 1", {0}},
                      FamilyCase{"Skip_MPF_OMAP", 0xD9, "QMP", "SKT 1", {0}},
                      FamilyCase{"OstrumMPF", 0xBE, "QMP", "DUT1", {0}},
                      FamilyCase{"OstrumMPF_V2", 0xDD, "QMP", "DUT1", {0}},
                      FamilyCase{"SkipMPF_MLC", 0x99, "QMP", "DUT1", {0}},
                      FamilyCase{"Skip_MixedECC", 0x103, "QMP", "SKT 1", {0}},
                      FamilyCase{"Marvell", 0x69, "QMP", "DUT1", {0, 5}},
                      FamilyCase{"InfinionMPF", 0x88, "IMP", "DUT1", {0, 52, 53}},
                      FamilyCase{"QMP_BRCM_ECC", 0xE7, "QMP", "SKT 1", {0}},
                      FamilyCase{"GenericMPF", 0x74, "QMP", "DUT1", {0}},
                      FamilyCase{"XLoader_Skip", 0x72, "QMP", "DUT1", {0}},
                      // Its second mark word, spare byte 90, lies beyond this
                      // device's spare area.
                      FamilyCase{"MarvellMPF", 0x11B, "MMP", "SKT 1", {0}}),
    [](const ::testing::TestParamInfo<FamilyCase>& i) { return std::string(i.param.name); });

class PartitionMapMemory : public bbm_test::SchemeTest {};

// A host that gives no memory gets an error report, never a write through a
// null buffer, and every scheme gives back what it took.
TEST_F(PartitionMapMemory, NoHostMemoryIsAnErrorReport)
{
    PartitionsSet(host, {{0, 9, 5}});
    PartitionsSet(host, {{0, 9, 5}}, "IMP");
    const u32 ids[] = {0x1A, 0xD9, 0xBE, 0xDD, 0x99, 0x103, 0x69,
                       0x88, 0xE7, 0x74, 0x72, 0x56, 0xDB};
    // With 0 granted the first map fails and with 3 the fourth, when three are already held. With
    // 4 the maps succeed and the next request fails.
    for (u32 id : ids) {
        // Four maps come first, then the mark array or the converted lists.
        for (u32 granted : {0u, 3u, 4u}) {
            if (id == 0x103 && granted == 4)
                continue;  // it has nothing after the maps
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << std::dec << ", "
                                            << granted << " allocations granted");
            BadBlockMgr* s = build(id, false);
            // Set after build, so the count begins with the requests of Initialize and not with
            // those made while the scheme is built.
            host.malloc_refuse_after(granted);
            ExpectHostError([&] { s->Initialize(); }, 553);
            // Lifted before the next scheme is built, which would otherwise run into the same
            // refusal.
            host.malloc_allow();
            release();
            // Checked after each failure, so blocks granted before the refused request must have
            // been given back too.
            EXPECT_EQ(host.allocations_live(), 0u);
        }
    }
}

}  // namespace
