// "MTK QRB/TX4/DN7 Style" (0xB2) end to end on synthetic images: format 2
// with FMD4 (chained partitions, FOTA list block, pattern page), format 1
// with FMD5 (block-map table positions, ex-header split over two pages,
// remap records in the mapping-table page, a region without a good table
// block), and the refusals.
#include <gtest/gtest.h>

#include <map>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/QrbJob.h"

namespace mtk_test {
namespace {

const u32 kId = 0xB2;
class Qrb : public QrbJob {};
using bbm_test::ExpectHostError;
using engine_test::ExpectReports;

// ---- format 2, FMD4 ----
// Boot 0-1, list block 2, partition 2 at 3-4 (RESB), partition 3 at 5-6
// (table, reserve 4), partition 4 at 9 (bit 4: the space page's insert);
// the file system logically at 12 (2 blocks, pattern block 14), physically
// from 16. The block-map table's count and fill positions are at page 1 of
// block 15, the pattern page at its page 0.
const std::vector<QPart> kF2 = {
    {0, 2, 0, 0}, {2, 1, 0, 0}, {3, 2, 0x02, 0}, {5, 2, 0x01, 4}, {9, 1, 0x10, 0}};
const std::map<u32, u32> kF2At[3] = {
    {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 9}, {12, 17}, {13, 18}, {14, 16}},
    {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 7}, {6, 8}, {9, 11}, {12, 17}, {13, 18}, {14, 16}},
    {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {9, 9}, {12, 18}, {13, 19}, {14, 16}},
};
const u32 kF2RegionBad[3] = {0, 0, 1};

TEST_F(Qrb, Format2Fmd4ChainedPartitionsListBlockAndPatternPage)
{
    // DUT 3's bad run 9-15 puts partition 4 on block 16, the first block
    // of the file-system area.
    factory_bad({{{}, {3, 6}, {17}, {9, 10, 11, 12, 13, 14, 15}}});
    qparts(kF2);
    host().feature_set("Feature set", 2);
    host().feature_set("FielSystem Start Block", 12);
    host().feature_set("FielSystem Start Physical Block", 16);
    host().feature_set("FileSystem Physical number of Blocks", 256);
    const u64 map = page_at(15, 1);
    host().feature_set("Map Table Offset", static_cast<u32>(map));
    image(16);
    put(map, 2);
    put(map + 4, 0);
    put(map + 8, 1);
    image_done();
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("FS Image start after 16, on DUT1, currently 16 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    for (int i = 0; i < 3; ++i) {
        const auto& at = kF2At[i];
        auto expected = [&](u32 lb, u32 pg) {
            Bytes p = window_page(lb, pg);
            if (lb == 0 && pg == 0) {
                mtk_ref::BootRecords(p, At(at, 1));
            } else if (lb == 2 && pg == 0) {
                mtk_ref::FotaHeader(p);
                return p;
            } else if (lb == 2 && pg == 1) {
                // Partitions 2, 3 (reserve to block 8, a gap) and 4.
                mtk_ref::SpacePage(p, 3,
                                   {{At(at, 3), At(at, 4), At(at, 4)},
                                    {At(at, 5), At(at, 6), At(at, 8)},
                                    {At(at, 9), At(at, 9), At(at, 9)}},
                                   {At(at, 9), At(at, 9)});
            } else if (lb == 2 && pg == 2) {
                mtk_ref::ListPageB(p, {At(at, 3), At(at, 5), At(at, 9)}, 3,
                                   {{0, "RESB"}, {1, "ENFB"}});
            } else if (lb == 5 && pg == 0) {
                mtk_ref::Le32(&p[0], At(at, 6));
                mtk_ref::Le32(&p[4], At(at, 7));  // start + size: a gap
            } else if (lb == 14 && pg == 0) {
                // Built on the page before the block-map table.
                p = window_page(15, 0);
                const u32 v = kF2RegionBad[i] + 12;
                mtk_ref::PatternFields(p, v);
                mtk_ref::SpareV1Pattern(p, main(), true, 4, v);
                return p;
            } else {
                return p;
            }
            mtk_ref::SpareV1(p, main(), true);
            return p;
        };
        for (const auto& m : at)
            for (u32 pg : {0u, 1u, 2u, 63u})
                ASSERT_EQ(dev_page(i, m.second, pg), expected(m.first, pg))
                    << "DUT " << i << " logical " << m.first << " page " << pg;
    }
    for (u32 b : {7u, 8u, 10u, 11u, 15u})
        EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
}

// ---- format 1, FMD5 ----
// Boot 0-1, partition 1 at 2-3 (the ex-header's blocks, header at main
// offset 2000: split over pages 0 and 1), the list block 4, partition 3 at
// 5 (its position 5 further on, as it follows partition 2 directly),
// partition 4 at 6-7 (table from page 1), the file system at 10-13: one
// region, header block 10, mapping table block 11, data blocks 12-13. The
// block-map table (position n holds block n) is in block 9.
const std::vector<QPart> kF1 = {{0, 2, 0, 0}, {2, 2, 0, 0},    {4, 1, 0, 0},
                                {5, 1, 0, 0}, {6, 2, 0x21, 0}, {10, 4, 0x04, 0}};
struct F1Expect {
    std::map<u32, u32> at;                   // logical -> physical
    std::map<u32, u32> pos;                  // logical -> table position
    std::vector<std::pair<u32, u32>> table;  // mapping-table bytes (offset, u16)
};
const F1Expect kF1At[3] = {
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 4},
      {5, 10},
      {6, 11},
      {7, 12},
      {11, 36},
      {12, 30},
      {13, 31}},
     {{2, 2}, {3, 3}, {4, 4}, {5, 10}, {6, 11}, {7, 12}},
     {}},
    // Data block 1's entry (31) and its first reserve (32) bad: two records.
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 4},
      {5, 10},
      {6, 11},
      {7, 12},
      {11, 36},
      {12, 30},
      {13, 34}},
     {{2, 2}, {3, 3}, {4, 4}, {5, 10}, {6, 11}, {7, 12}},
     {{2, 2}, {50, 3}}},
    // Block 3 bad: every later position moves on; the table block goes to
    // the slot-0 entry below the bad ones.
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 4},
      {4, 5},
      {5, 11},
      {6, 12},
      {7, 13},
      {11, 33},
      {12, 30},
      {13, 31}},
     {{2, 2}, {3, 4}, {4, 5}, {5, 11}, {6, 12}, {7, 13}},
     {}},
};

TEST_F(Qrb, Format1Fmd5ExHeaderRemapRecordsAndMappingTable)
{
    factory_bad({{{}, {31, 32}, {3, 35, 36}, {33, 35, 36}}});
    qparts(kF1);
    format1_fmd5_image();
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("Found too many bad blocks on DUT1, Can not allocate FS remap block \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    for (int i = 0; i < 3; ++i) {
        const F1Expect& x = kF1At[i];
        auto pos = [&](u32 lb) { return At(x.pos, lb); };
        // The ex-header: the image's 128 bytes at 2000 of block 2, the
        // positions of partition 1's blocks 2 and 3 at 32 and 36, the last
        // one again at 72.
        Bytes ex(128);
        for (u32 k = 0; k < 128; ++k) {
            const u32 a = 2000 + k;
            ex[k] = window_page(2, a / 2048)[a % 2048];
        }
        mtk_ref::Le32(&ex[32], pos(2));
        mtk_ref::Le32(&ex[36], pos(3));
        mtk_ref::Le32(&ex[72], pos(3));
        u32 x32 = 0;
        for (u32 w = 0; w < 32; ++w)
            x32 ^= Le(ex, 4 * w);
        auto expected = [&](u32 lb, u32 pg) {
            Bytes p = window_page(lb, pg);
            if (lb == 0 && pg == 0) {
                mtk_ref::BootRecords(p, At(x.at, 1));
                for (u32 k = 0; k < 8; ++k) {
                    mtk_ref::Le32(&p[64 * k + 24], Le(p, 64 * k + 24) ^ x32);
                }
            } else if ((lb == 2 || lb == 3) && pg == 0) {
                std::copy(ex.begin(), ex.begin() + 48, p.begin() + 2000);
            } else if ((lb == 2 || lb == 3) && pg == 1) {
                std::copy(ex.begin() + 48, ex.end(), p.begin());
            } else if (lb == 4 && pg == 0) {
                mtk_ref::FotaHeader(p);
                return p;
            } else if (lb == 4 && pg == 1) {
                mtk_ref::SpacePage(p, 2, {{pos(5), pos(5), pos(5)}, {pos(6), pos(7), pos(7)}}, {});
            } else if (lb == 4 && pg == 2) {
                mtk_ref::ListPageB(p, {0, pos(5), pos(6)}, 3, {{2, "ENFB"}});
            } else if (lb == 6 && pg == 1) {
                mtk_ref::Le32(&p[0], pos(7));
                mtk_ref::Le32(&p[4], kNone);  // block 8: a gap
            } else if (lb == 11 && pg == 0) {
                mtk_ref::MappingTablePage(p, main(), x.table);
                return p;
            } else {
                return p;
            }
            mtk_ref::SpareV1(p, main(), true);
            return p;
        };
        for (const auto& m : x.at)
            for (u32 pg : {0u, 1u, 2u, 63u})
                ASSERT_EQ(dev_page(i, m.second, pg), expected(m.first, pg))
                    << "DUT " << i << " logical " << m.first << " page " << pg;
    }
    // The region's header block and the gaps are not programmed.
    for (u32 b : {8u, 9u})
        EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
    EXPECT_TRUE(dev(3).page_erased(0, 0));
}

// ---- format 3, FMD5 ----
// Boot 0-1, the list block 2-3 (list page B on its last page), partition 2
// at 4-5 with a table, the file system from 8 as one disk of 4 blocks: the
// region of the format 1 job one block lower (header 8, mapping table 9,
// data 10-11). The disk size is the u32 at the raw map table offset.
TEST_F(Qrb, Format3Fmd5ListPageOnTheLastPage)
{
    factory_bad({{{}, {3}, {31, 32}, {33, 35, 36}}});
    qparts({{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0x01, 0}});
    host().feature_set("Feature set", 3);
    host().feature_set("FMD Version", 0x500);
    host().feature_set("FielSystem Start Block", 8);
    image(12);
    const u32 mapMain = 7 * 64 * 2048;
    host().feature_set("Map Table Offset", mapMain);
    put(mapMain, 4);
    for (u32 n = 0; n < 16; ++n)
        put(page_at(7, 0) + 4 + 4 * n, n);
    sample_region(8);
    image_done();
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    struct Expect {
        u32 blk3, pos3, pos4, pos5, table, data11;
    };
    // DUT 1: block 3 bad moves position 3 on; DUT 2: data block 1's entry
    // and first reserve bad (two records, block 34).
    const Expect x[3] = {{3, 3, 4, 5, 36, 31}, {4, 4, 5, 6, 36, 31}, {3, 3, 4, 5, 36, 34}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Bytes list = window_page(2, 63);
        mtk_ref::ListPageB(list, {2, x[i].pos4}, 2, {{1, "ENFB"}});
        mtk_ref::SpareV1(list, main(), true);
        EXPECT_EQ(dev_page(i, 2, 63), list);
        Bytes table = window_page(4, 0);
        mtk_ref::Le32(&table[0], x[i].pos5);
        mtk_ref::Le32(&table[4], kNone);
        mtk_ref::SpareV1(table, main(), true);
        EXPECT_EQ(dev_page(i, x[i].blk3 + 1, 0), table);
        EXPECT_EQ(dev_page(i, x[i].blk3, 5), window_page(3, 5));
        EXPECT_EQ(dev_page(i, 30, 7), window_page(10, 7));
        EXPECT_EQ(dev_page(i, x[i].data11, 7), window_page(11, 7));
        Bytes map = window_page(9, 0);
        if (i == 2) {
            map[2] = 2;
            map[3] = 0;
            map[50] = 3;
            map[51] = 0;
        }
        const Bytes got = dev_page(i, x[i].table, 0);
        EXPECT_EQ(Bytes(got.begin(), got.begin() + 2048), Bytes(map.begin(), map.begin() + 2048));
    }
}

// ---- format 3, FMD4, with a file-system area ----
// Header block 2 (blocks 0-1 not programmed), the list block 4 (list page
// B on its last page), partition 2 at 6-7 with a table, partition 3 at 9
// (RESB); the file system logically at 10 (3 blocks, pattern blocks 13 and
// 14), physically from 12 in two regions. The block-map table's count and
// fill positions (0, 1, 300: the third block goes to region 1) are at page
// 1 of block 15, the pattern page at its page 0.
const kit_test::BadLists kF3Bad = {{{2, 3, 4, 5, 6}, {}, {1, 13, 268, 300}, {1, 3, 4, 5, 12}}};
// Per socket: logical -> physical (skip rule from block 0 for the code,
// the regions' pattern block first, then their good blocks in order), and
// the two regions' bad blocks.
struct F3Expect {
    std::map<u32, u32> at;
    u32 bad[2];
};
const F3Expect kF3At[3] = {
    {{{2, 0},
      {3, 1},
      {4, 2},
      {5, 3},
      {6, 4},
      {7, 5},
      {9, 7},
      {10, 13},
      {11, 14},
      {12, 269},
      {13, 12},
      {14, 268}},
     {0, 0}},
    {{{2, 0},
      {3, 2},
      {4, 3},
      {5, 4},
      {6, 5},
      {7, 6},
      {9, 8},
      {10, 14},
      {11, 15},
      {12, 270},
      {13, 12},
      {14, 269}},
     {1, 2}},
    // The last code block on 11, just below the file-system area.
    {{{2, 0},
      {3, 2},
      {4, 6},
      {5, 7},
      {6, 8},
      {7, 9},
      {9, 11},
      {10, 14},
      {11, 15},
      {12, 269},
      {13, 13},
      {14, 268}},
     {1, 0}},
};

TEST_F(Qrb, Format3Fmd4FileSystemRegionsAndPatternPages)
{
    // Socket 0's five bad blocks (it reports as DUT4) put its last code
    // block on 12, the first block of the file-system area.
    factory_bad(kF3Bad);
    qparts({{2, 2, 0, 0}, {4, 2, 0, 0}, {6, 2, 0x01, 0}, {9, 1, 0x02, 0}});
    host().feature_set("Feature set", 3);
    host().feature_set("FielSystem Start Block", 10);
    host().feature_set("FielSystem Start Physical Block", 12);
    host().feature_set("FileSystem Physical number of Blocks", 512);
    const u64 map = page_at(15, 1);
    host().feature_set("Map Table Offset", static_cast<u32>(map));
    image(16);
    const u32 table[4] = {3, 0, 1, 300};
    for (u32 k = 0; k < 4; ++k)
        put(map + 4 * k, table[k]);
    image_done();
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 1}});
    EXPECT_TRUE(logged("FS Image start after 12, on DUT4, currently 12 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    device_check(0, {}, kF3Bad[0], [](u32, u32) { return Bytes(); });
    for (int i = 1; i < 4; ++i) {
        const F3Expect& x = kF3At[i - 1];
        auto expected = [&](u32 lb, u32 pg) {
            Bytes p = window_page(lb, pg);
            if (lb == 2 && pg == 0) {
                mtk_ref::BootRecords(p, At(x.at, 3));
            } else if (lb == 4 && pg == 63) {
                mtk_ref::ListPageB(p, {At(x.at, 4), At(x.at, 6), At(x.at, 9)}, 3,
                                   {{1, "ENFB"}, {2, "RESB"}});
            } else if (lb == 6 && pg == 0) {
                mtk_ref::Le32(&p[0], At(x.at, 7));
                mtk_ref::Le32(&p[4], kNone);  // block 8: a gap
            } else if ((lb == 13 || lb == 14) && pg == 0) {
                p = window_page(15, 0);
                const u32 v = x.bad[lb - 13] + 12;
                mtk_ref::PatternFields(p, v);
                mtk_ref::SpareV1Pattern(p, main(), true, 4, v);
                return p;
            } else {
                return p;
            }
            mtk_ref::SpareV1(p, main(), true);
            return p;
        };
        device_check(i, x.at, kF3Bad[i], expected);
    }
}

// ---- format 2, FMD5 ----
// Boot 0-1, the list block 2 (FOTA header, space and list pages),
// partition 2 at 3-4 (RESB), partition 3 at 6-7 (table, reserve 3: the
// next position is its start's plus 3), partition 4 at 10 (bit 4: the space
// page's insert). The block-map table (main-data offset of block 11's raw
// start) holds block n at positions 0-3 and n + 8 from 4, so the pages'
// positions differ from the blocks. The file system is one disk from 12
// of 7 blocks (the u32 at the raw map table offset) in two regions: header
// 12, mapping table 13, data 14-15 (entries on 40-47, the reserve from
// entry 2, which lies below the file-system start 41); header 16, mapping
// table 17, data 18 (entries on 50-55, the reserve from entry 1).
const kit_test::BadLists kF2Fmd5Bad = {{{}, {1, 42, 43, 50}, {14, 46, 47}, {41}}};
struct F2Fmd5Expect {
    std::map<u32, u32> at;                      // logical -> physical
    std::map<u32, u32> pos;                     // logical -> table position
    std::vector<std::pair<u32, u32>> table[2];  // each region's mapping-table bytes
};
const F2Fmd5Expect kF2Fmd5At[3] = {
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 12},
      {6, 13},
      {7, 14},
      {10, 16},
      {13, 47},
      {14, 41},
      {15, 42},
      {17, 55},
      {18, 50}},
     {{2, 2}, {3, 3}, {4, 4}, {6, 5}, {7, 6}, {10, 8}},
     {}},
    // Block 1 bad: the boot partition on 0 and 2, the positions from 3 on;
    // region 0's data block 1 and its first reserve bad (two records), and
    // region 1's data block 0 (one).
    {{{0, 0},
      {1, 2},
      {2, 3},
      {3, 12},
      {4, 13},
      {6, 14},
      {7, 15},
      {10, 17},
      {13, 47},
      {14, 41},
      {15, 45},
      {17, 55},
      {18, 52}},
     {{2, 3}, {3, 4}, {4, 5}, {6, 6}, {7, 7}, {10, 9}},
     {{{2, 2}, {50, 3}}, {{0, 1}, {18, 2}}}},
    // Position 6 (block 14) bad: partition 3's second block moves on, the
    // reserve keeps partition 4 at its start's position + 3; region 0's
    // mapping table goes below its two bad slot-0 entries and the slot-1
    // one.
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 3},
      {4, 12},
      {6, 13},
      {7, 15},
      {10, 16},
      {13, 44},
      {14, 41},
      {15, 42},
      {17, 55},
      {18, 50}},
     {{2, 2}, {3, 3}, {4, 4}, {6, 5}, {7, 7}, {10, 8}},
     {}},
};

TEST_F(Qrb, Format2Fmd5TwoRegionsListBlockAndMappingTables)
{
    factory_bad(kF2Fmd5Bad);
    qparts({{0, 2, 0, 0}, {2, 1, 0, 0}, {3, 2, 0x02, 0}, {6, 2, 0x01, 3}, {10, 1, 0x10, 0}});
    host().feature_set("Feature set", 2);
    host().feature_set("FMD Version", 0x500);
    host().feature_set("FielSystem Start Block", 12);
    host().feature_set("FielSystem Start Physical Block", 41);
    const u32 mapMain = static_cast<u32>(page_at(11, 0));
    host().feature_set("Map Table Offset", mapMain);
    image(19);
    put(mapMain, 7);
    for (u32 n = 0; n < 16; ++n) {
        const u64 at = mapMain + 4 + 4 * n;
        put(at + at / 2048 * 64, n < 4 ? n : n + 8);
    }
    region_put(
        12, {1, 2, 8, 2, 0, 2, 0, 64},
        {41 << 8, 42 << 8 | 1, 40 << 8, 43 << 8 | 1, 44 << 8, 45 << 8 | 1, 46 << 8, 47 << 8});
    region_put(16, {1, 2, 6, 1, 0, 1, 0, 32},
               {50 << 8 | 1, 51 << 8, 52 << 8 | 1, 53 << 8, 54 << 8 | 1, 55 << 8});
    image_done();
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("FS Image start after 41, on DUT1, currently 40 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    device_check(3, {}, kF2Fmd5Bad[3], [](u32, u32) { return Bytes(); });
    for (int i = 0; i < 3; ++i) {
        const F2Fmd5Expect& x = kF2Fmd5At[i];
        auto pos = [&](u32 lb) { return At(x.pos, lb); };
        auto expected = [&](u32 lb, u32 pg) {
            Bytes p = window_page(lb, pg);
            if (lb == 0 && pg == 0) {
                mtk_ref::BootRecords(p, At(x.at, 1));
            } else if (lb == 2 && pg == 0) {
                mtk_ref::FotaHeader(p);
                return p;
            } else if (lb == 2 && pg == 1) {
                // Partitions 2, 3 (its reserve ends on block 8, which has
                // no position) and 4.
                mtk_ref::SpacePage(p, 3,
                                   {{pos(3), pos(4), pos(4)},
                                    {pos(6), pos(7), kNone},
                                    {pos(10), pos(10), pos(10)}},
                                   {pos(10), pos(10)});
            } else if (lb == 2 && pg == 2) {
                mtk_ref::ListPageB(p, {pos(3), pos(6), pos(10)}, 3, {{0, "RESB"}, {1, "ENFB"}});
            } else if (lb == 6 && pg == 0) {
                mtk_ref::Le32(&p[0], pos(7));
                mtk_ref::Le32(&p[4], kNone);  // block 8: the reserve
            } else if ((lb == 13 || lb == 17) && pg == 0) {
                // Each region's records in its own table.
                mtk_ref::MappingTablePage(p, main(), x.table[lb == 13 ? 0 : 1]);
                return p;
            } else {
                return p;
            }
            mtk_ref::SpareV1(p, main(), true);
            return p;
        };
        device_check(i, x.at, kF2Fmd5Bad[i], expected);
    }
}

// ---- a socket that runs out ----
// Format 3, FMD5: boot 0-1, partitions 1 and 2 at 2-3 and 4-5, the file
// system from 8 (the region of the format 3 job). The block-map table is
// the image's last page: blocks 0, 1, then 3 to 12 at positions 2-11, and
// block 20 at every later position up to the end of the image, so each
// search of socket 0 below reaches the image's end.
struct RunOut {
    const char* name;
    std::vector<u32> bad;  // socket 0's
    const char* line;
};
const RunOut kRunOuts[] = {
    {"NoEntryForTheBootPartitionsLastBlock", {1}, "No block-map table entry for block 2 on DUT4\n"},
    {"APartitionPastTheTable",
     {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20},
     "Not enough blocks for partition 1 on DUT4\n"},
    {"AGroupWithoutAGoodReserve",
     {31, 32, 34, 37},
     "Not enough reserve blocks in region 0 on DUT4\n"},
};
class QrbRunOut : public QrbJob, public ::testing::WithParamInterface<RunOut> {};

TEST_P(QrbRunOut, ThatSocketFailsAlone)
{
    const RunOut& c = GetParam();
    factory_bad({{c.bad, {}, {}, {}}});
    qparts({{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 2, 0, 0}});
    host().feature_set("Feature set", 3);
    host().feature_set("FMD Version", 0x500);
    host().feature_set("FielSystem Start Block", 8);
    image(12);
    const u32 mapMain = (12 * 64 - 1) * 2048;
    host().feature_set("Map Table Offset", mapMain);
    put(mapMain, 4);
    // Entries at main offsets mapMain + 4 + 4n: the last page's.
    for (u32 n = 0; n < 511; ++n)
        put(page_at(11, 63) + 4 + 4 * n, n < 2 ? n : n < 12 ? n + 1 : 20);
    sample_region(8);
    image_done();
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 1}});
    EXPECT_TRUE(logged(c.line));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    // The others: partition 1 at positions 2-3 (blocks 3-4), the data
    // blocks on 30-31, the mapping table on 36.
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(dev_page(i, 3, 7), window_page(2, 7)) << i;
        EXPECT_EQ(dev_page(i, 4, 7), window_page(3, 7)) << i;
        EXPECT_EQ(dev_page(i, 31, 7), window_page(11, 7)) << i;
        EXPECT_FALSE(dev(i).page_erased(36, 0)) << i;
    }
    EXPECT_TRUE(dev(0).page_erased(2, 0));
}

INSTANTIATE_TEST_SUITE_P(Cases, QrbRunOut, ::testing::ValuesIn(kRunOuts),
                         [](const ::testing::TestParamInfo<RunOut>& p) { return p.param.name; });

// On a 16-bit bus the fields are written in the device's byte order into
// the pair-swapped page buffer: the list page's "ENFB" reaches the engine as
// N E B F, its values with each 16-bit half swapped.
TEST_F(Qrb, SixteenBitBusSwapsTheFieldsInPairs)
{
    geometry_use(kit_test::Geometry("x16"));
    factory_bad({{{}, {1}, {}, {}}});
    qparts({{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 1, 0x01, 0}});
    host().feature_set("Feature set", 3);
    window_make(0, 6);
    power_up(kId);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i : {0, 1}) {
        const u32 at2 = i == 0 ? 2 : 3, at4 = i == 0 ? 4 : 5;
        // Built in the device's order, then swapped back in pairs.
        Bytes p = window_page(2, 63);
        auto swap = [](Bytes& b) {
            for (size_t k = 0; k + 1 < b.size(); k += 2)
                std::swap(b[k], b[k + 1]);
        };
        swap(p);
        mtk_ref::ListPageB(p, {at2, at4}, 2, {{1, "ENFB"}});
        mtk_ref::SpareV1(p, main(), true);
        swap(p);
        const Bytes got = dev_page(i, at2, 63);
        EXPECT_EQ(got, p) << i;
        EXPECT_EQ(std::string(got.begin() + 28, got.begin() + 32), "NEBF") << i;
    }
}

TEST_F(Qrb, Refusals)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, u32>> settings;
        std::vector<QPart> parts;
        u32 code;
        const char* message;
    };
    const std::vector<QPart> two = {{0, 2, 0, 0}, {2, 2, 0, 0}};
    const Case cases[] = {
        {"no partitions",
         {{"Feature set", 3}},
         {},
         553,
         "Image Error: Number of Partitions set to 0."},
        {"format 0", {{"Feature set", 0}}, two, 553, "Parameter out of range: Feature set"},
        {"start past the device",
         {{"Feature set", 3}},
         {{0, 2, 0, 0}, {1025, 2, 0, 0}},
         553,
         "Partition Address exceeds device size."},
        {"size past the device",
         {{"Feature set", 3}},
         {{0, 2, 0, 0}, {2, 1023, 0, 0}},
         553,
         "Parameter out of range: MTK Partition 1 Size"},
        {"U-Image not last",
         {{"Feature set", 1}},
         {{0, 2, 0, 0}, {2, 2, 0x10, 0}, {4, 2, 0, 0}, {6, 2, 0, 0}, {10, 4, 0x04, 0}},
         553,
         "U-Image is not the last code image"},
        {"FMD4 file system in format 1",
         {{"Feature set", 1}},
         {{0, 2, 0, 0}, {2, 2, 0, 0}, {10, 4, 0x04, 0}},
         553,
         "Format 3 does not use FMD4x \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& s : c.settings)
            host().feature_set(s.first, s.second);
        if (!c.parts.empty())
            qparts(c.parts);
        refused(kId, c.code, c.message);
    }
    std::vector<QPart> many(17, QPart{kNone, 0, 0, 0});
    many[0] = {0, 2, 0, 0};
    qparts(many);
    host().feature_set("Feature set", 3);
    ExpectHostError([&] { start(kId); }, 553, "Parameter out of range: Max Partitions");
}

TEST_F(Qrb, RefusedImageTables)
{
    // FMD4: more file-system blocks than one region holds; FMD5: a region
    // header with no groups.
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        qparts({{0, 2, 0, 0}, {2, 2, 0, 0}});
        host().feature_set("Feature set", 3);
        host().feature_set("FielSystem Start Block", 6);
        host().feature_set("FileSystem Physical number of Blocks", 256);
        host().feature_set("FielSystem Start Physical Block", 8);
        image(8);
        const u64 map = page_at(5, 1);
        host().feature_set("Map Table Offset", static_cast<u32>(map));
        if (kind == 0) {
            put(map, 245);
        } else {
            host().feature_set("FMD Version", 0x500);
            put(map, 2);
            region_put(6, {0, 0, 4, 1, 0, 1, 0, 64}, {});
        }
        image_done();
        refused(kId, 552, "bad block-map table");
    }
}

}  // namespace
}  // namespace mtk_test
