// "MTK File Trans format" (0x63) end to end: boot, list, table and pattern
// pages on each socket, the region placement of the file-system blocks, the
// sockets that cannot be served, and the refused settings and images.
#include <gtest/gtest.h>

#include <map>

#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/MtkJob.h"

namespace mtk_test {
namespace {

const u32 kId = 0x63;
using bbm_test::ExpectHostError;
using engine_test::ExpectReports;

// Boot 0-1, partition 2 at 2-3 (list block, table), a gap at 4, partition
// 3 at 5-7 (table), gaps 8-9, the file system from 10: 3 regions, 3 blocks
// whose fill positions put the last one into region 2. Logical 13-15 are
// the pattern blocks, 16 the table.
const std::vector<Part> kParts = {
    {0, 2, 1, 0, 0}, {2, 2, 1, 1, 0}, {5, 3, 1, 1, 0}, {10, 768, 0, 3, 0}};
const std::vector<u32> kFill = {0, 1, 600};

struct Expect {
    std::map<u32, u32> at;  // logical -> physical (worked by hand)
    u32 region_bad[3];
};
// DUT 3 (bad 1-3) pushes logical 7 onto block 10, region 0's pattern block.
const Expect kExpect[3] = {
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 3},
      {5, 5},
      {6, 6},
      {7, 7},
      {10, 11},
      {11, 12},
      {12, 523},
      {13, 10},
      {14, 266},
      {15, 522}},
     {0, 0, 0}},
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 4},
      {5, 6},
      {6, 7},
      {7, 8},
      {10, 12},
      {11, 13},
      {12, 523},
      {13, 10},
      {14, 266},
      {15, 522}},
     {1, 0, 0}},
    {{{0, 0},
      {1, 1},
      {2, 2},
      {3, 3},
      {5, 5},
      {6, 6},
      {7, 7},
      {10, 11},
      {11, 12},
      {12, 524},
      {13, 10},
      {14, 267},
      {15, 522}},
     {0, 1, 1}},
};
const kit_test::BadLists kBad = {{{}, {3, 11}, {266, 523}, {1, 2, 3}}};
// The gap 4 and block 8 after the last code partition are not programmed,
// but the partition tables give them their block by the skip rule from
// block 0: DUT 1 (bad 3) moves both one block up.
const u32 kGapAt[3][2] = {{4, 8}, {5, 9}, {4, 8}};

class FileTrans : public MtkJob {
protected:
    u32 at(int i, u32 lb) const
    {
        auto it = kExpect[i].at.find(lb);
        return it == kExpect[i].at.end() ? kNone : it->second;
    }
    // The expected generated page, from the image page and the reference
    // spare code.
    Bytes expected(int i, u32 lb, u32 pg)
    {
        Bytes p = window_page(lb, pg);
        if (lb == 0 && pg == 0) {
            mtk_ref::BootRecords(p, at(i, 1));  // partition 1 has 2 blocks
        } else if (lb == 2 && pg == 63) {
            const u32 values[10] = {at(i, 2), at(i, 5), 0, 0, 0, 0, 0, 0, 0, 0};
            for (u32 e = 0; e < 10; ++e) {
                mtk_ref::Le32(&p[8 + 8 * e], values[e]);
                if (e < 2)
                    std::memcpy(&p[12 + 8 * e], "ENFB", 4);
            }
            p[88] = 2;
            p[89] = 0;
        } else if ((lb == 2 || lb == 5) && pg == 0) {
            // The table lists start + 1 to start + size, the gaps after
            // each partition included.
            const u32 size = lb == 2 ? 2 : 3;
            for (u32 k = 0; k < size; ++k) {
                const u32 b = lb + 1 + k;
                mtk_ref::Le32(&p[4 * k], b == 4 ? kGapAt[i][0] : b == 8 ? kGapAt[i][1] : at(i, b));
            }
        } else if (lb >= 13 && lb <= 15 && pg == 0) {
            const u32 v = kExpect[i].region_bad[lb - 13] + 12;
            mtk_ref::PatternFields(p, v);
            mtk_ref::SpareV1Pattern(p, main(), true, 2, v);
            return p;
        } else {
            return p;
        }
        mtk_ref::SpareV1(p, main(), true);
        return p;
    }
    void settings(const std::vector<Part>& parts) { partitions(parts, "MFlag", false); }
};

TEST_F(FileTrans, PagesOnEachSocketAndTheRegionPlacement)
{
    factory_bad(kBad);
    settings(kParts);
    image_with_table(17, 17, 16, kFill);
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("FS Image start after 10, on DUT1, currently 10 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    for (int i = 0; i < 3; ++i) {
        for (const auto& m : kExpect[i].at)
            for (u32 pg : {0u, 1u, 63u})
                ASSERT_EQ(dev_page(i, m.second, pg), expected(i, m.first, pg))
                    << "DUT " << i << " logical " << m.first << " page " << pg;
    }
    // The gaps, the table block and what follows stay erased; so does the
    // socket that failed.
    for (u32 b : {4u, 8u, 9u, 13u, 14u, 16u, 265u, 524u})
        EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
    for (u32 b : {0u, 4u, 5u, 10u, 11u, 523u})
        EXPECT_TRUE(dev(3).page_erased(b, 0)) << b;
}

TEST_F(FileTrans, TheCollisionExampleFailsItsSocket)
{
    // Bad blocks 5, 100 and 101 with the file system at 100 put logical 99
    // and region 0's pattern block both on block 102.
    factory_bad({{{}, {200}, {}, {5, 100, 101}}});
    settings({{0, 2, 1, 0, 0}, {2, 98, 1, 0, 0}, {100, 256, 0, 1, 0}});
    image_with_table(103, 2, 102, {0});
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("FS Image start after 100, on DUT1, currently 102 \n"));
    EXPECT_EQ(program(), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dev_page(i, 1, 5), window_page(1, 5)) << i;
    EXPECT_TRUE(dev(3).page_erased(0, 0));
}

TEST_F(FileTrans, TooManyBadBlocksInTheFsAreaFailsThatSocket)
{
    // One region, 240 file-system blocks: 4 bad blocks allowed in 4..260,
    // the block at 4 + 256 included. The small page takes the one-sector
    // spare form.
    geometry_use(kit_test::Geometry("Small512"));
    factory_bad({{{}, {5, 6, 7, 8, 260}, {5, 6, 7, 8}, {261}}});
    settings({{0, 2, 1, 0, 0}, {2, 2, 1, 1, 0}, {4, 256, 0, 240, 0}});
    std::vector<u32> fill(240);
    for (u32 l = 0; l < 240; ++l)
        fill[l] = l;
    image_with_table(246, 4, 245, fill);
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_TRUE(logged("Found too many bad blocks in FS area: 5, on DUT3, max allowed is 4 \n"));
    EXPECT_EQ(program(), 0);
    Bytes boot = window_page(0, 0);
    mtk_ref::BootRecords(boot, 1);
    mtk_ref::SpareV1(boot, 512, false);
    for (int i : {0, 2, 3})
        EXPECT_EQ(dev_page(i, 0, 0), boot) << i;
    EXPECT_TRUE(dev(1).page_erased(0, 0));
}

TEST_F(FileTrans, WithoutFileSystemEveryBlockSkips)
{
    // The file-system partition unused: no regions, no selection edits, the
    // list count of no code partitions.
    factory_bad({{{}, {1}, {2}, {0x3}}});
    settings({{0, 2, 1, 0, 0}, {2, 2, 1, 1, 0}, {kNone, 0, 0, 0, 0}});
    window_make(0, 4);
    power_up(kId);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const u32 where[4][4] = {{0, 1, 2, 3}, {0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 4}};
    for (int i = 0; i < 4; ++i) {
        Bytes list = window_page(2, 63);
        for (u32 e = 0; e < 10; ++e)
            mtk_ref::Le32(&list[8 + 8 * e], 0);
        std::memcpy(&list[12], "ENFB", 4);
        list[88] = list[89] = 0xFF;
        mtk_ref::SpareV1(list, main(), true);
        EXPECT_EQ(dev_page(i, where[i][2], 63), list) << i;
        EXPECT_EQ(dev_page(i, where[i][3], 7), window_page(3, 7)) << i;
    }
}

TEST_F(FileTrans, RefusedSettings)
{
    struct Case {
        const char* name;
        std::vector<Part> parts;
        const char* message;
    };
    const Case cases[] = {
        {"start past the device",
         {{0, 2, 1, 0, 0}, {2000, 2, 1, 1, 0}, {10, 768, 0, 3, 0}},
         "Partition Address exceeds device size."},
        {"size past the device",
         {{0, 2, 1, 0, 0}, {2, 1023, 1, 1, 0}, {10, 768, 0, 3, 0}},
         "Parameter out of range: MTK Partition 2 Size"},
        {"file system past the device",
         {{0, 2, 1, 0, 0}, {10, 1015, 0, 3, 0}},
         "Parameter out of range: MTK Partition 2 Size"},
        {"more logical blocks than the regions hold",
         {{0, 2, 1, 0, 0}, {10, 768, 0, 733, 0}},
         "Parameter out of range: MTK Partition 2 MFlag"},
        {"logical blocks without a region",
         {{0, 2, 1, 0, 0}, {10, 255, 0, 1, 0}},
         "Parameter out of range: MTK Partition 2 MFlag"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings(c.parts);
        refused(kId, 553, c.message);
    }
    ExpectHostError([&] { start(kId); }, 553, "Missing parameter: MTK Partition 1 Start");
}

TEST_F(FileTrans, RefusedBlockMapTables)
{
    const std::vector<u32> tables[] = {{0, 5, 3}, {0, 1, 732}};
    for (const auto& fill : tables) {
        settings(kParts);
        image_with_table(17, 17, 16, fill);
        ExpectHostError([&] { power_up(kId); }, 552, "bad block-map table");
        next_case();
    }
}

}  // namespace
}  // namespace mtk_test
