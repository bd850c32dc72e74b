// "MTK NAND FDM 4.5" (0x9D) end to end: the FOTA list block (header, space
// page, list page B) with chained partitions and version 2 spare areas,
// layout A with the skip rule, and the refusals.
#include <gtest/gtest.h>

#include <map>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/MtkJob.h"

namespace mtk_test {
namespace {

const u32 kId = 0x9D;
using bbm_test::ExpectHostError;
using engine_test::ExpectReports;

// Boot 0-1, the list block 2, partition 3 at 3-4 with a reserve of 4
// blocks and a table, partition 4 at 5-6 (RESB), gaps 7-11, the file system
// at 12: one region, 2 blocks; logical 14 is the pattern block, 15 the table.
const std::vector<Part> kParts = {
    {0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 2, 1, 1, 4}, {5, 2, 1, 2, 0}, {12, 256, 0, 0, 2}};

struct Expect {
    std::map<u32, u32> at;
    u32 region_bad;
};
// Partition 4 starts 4 blocks after partition 3's first block, passing over
// bad runs; DUT 3 (bad 7-10) pushes it onto block 12, the file system's.
const Expect kChained[3] = {
    {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 7}, {6, 8}, {12, 13}, {13, 14}, {14, 12}}, 0},
    {{{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 9}, {6, 10}, {12, 13}, {13, 14}, {14, 12}}, 0},
    {{{0, 0}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 8}, {6, 9}, {12, 14}, {13, 15}, {14, 12}}, 1},
};
const kit_test::BadLists kBad = {{{}, {4, 7, 8}, {1, 13}, {7, 8, 9, 10}}};

class Fdm45 : public MtkJob {
protected:
    void settings(const std::vector<Part>& parts, u32 version, u32 feature)
    {
        partitions(parts, "MRFlag", true);
        host().feature_set("Version", version);
        host().feature_set("Feature set", feature);
    }
    void job(u32 version, u32 feature)
    {
        settings(kParts, version, feature);
        image_with_table(16, 16, 15, {0, 1});
        power_up(kId);
    }
};

u32 At(const Expect& x, u32 lb)
{
    auto it = x.at.find(lb);
    return it == x.at.end() ? kNone : it->second;
}

TEST_F(Fdm45, FotaListBlockChainedPartitionsAndVersion2Spare)
{
    factory_bad(kBad);
    job(2, 0);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("FS Image start after 12, on DUT1, currently 12 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    for (int i = 0; i < 3; ++i) {
        const Expect& x = kChained[i];
        auto expected = [&](u32 lb, u32 pg) {
            Bytes p = window_page(lb, pg);
            bool spare = true;
            if (lb == 0 && pg == 0) {
                mtk_ref::BootRecords(p, At(x, 1));
            } else if (lb == 2 && pg == 0) {
                mtk_ref::FotaHeader(p);
                spare = false;
            } else if (lb == 2 && pg == 1) {
                // Partition 3's reserve ends on start + 4 - 1.
                mtk_ref::SpacePage(
                    p, 2, {{At(x, 3), At(x, 4), At(x, 6)}, {At(x, 5), At(x, 6), At(x, 6)}}, {});
            } else if (lb == 2 && pg == 2) {
                mtk_ref::ListPageB(p, {At(x, 3), At(x, 5)}, 2, {{0, "ENFB"}, {1, "RESB"}});
            } else if (lb == 3 && pg == 0) {
                mtk_ref::Le32(&p[0], At(x, 4));
                mtk_ref::Le32(&p[4], At(x, 5));  // start + size: partition 4's first block
            } else if (lb == 14 && pg == 0) {
                mtk_ref::PatternFields(p, x.region_bad + 12);
                mtk_ref::SpareV2(p, main(), 2, true);
                return p;
            } else {
                return p;
            }
            if (spare)
                mtk_ref::SpareV2(p, main(), 4, false);
            return p;
        };
        for (const auto& m : x.at)
            for (u32 pg : {0u, 1u, 2u, 63u})
                ASSERT_EQ(dev_page(i, m.second, pg), expected(m.first, pg))
                    << "DUT " << i << " logical " << m.first << " page " << pg;
    }
    // The blocks between the chained partitions and after them stay erased.
    for (u32 b : {5u, 6u, 9u, 10u, 11u})
        EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
}

TEST_F(Fdm45, FeatureBitZeroListPageAandTheSkipRule)
{
    // The same partitions with bit 0 of "Feature set": every code block by
    // the skip rule, the list page of layout A with a u32 count on the last
    // page of the list block, version 1 spare areas.
    factory_bad({{{}, {4}, {}, {}}});
    job(1, 1);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    const u32 at[2][7] = {{0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 3, 5, 6, 7}};
    for (int i = 0; i < 2; ++i) {
        Bytes p = window_page(2, 63);
        const u32 values[10] = {at[i][2], at[i][3], at[i][5], 0, 0, 0, 0, 0, 0, 0};
        for (u32 e = 0; e < 10; ++e)
            mtk_ref::Le32(&p[8 + 8 * e], values[e]);
        std::memcpy(&p[20], "ENFB", 4);
        std::memcpy(&p[28], "RESB", 4);
        mtk_ref::Le32(&p[88], 3);
        mtk_ref::SpareV1(p, main(), true);
        EXPECT_EQ(dev_page(i, at[i][2], 63), p) << i;
        EXPECT_EQ(dev_page(i, at[i][2], 1), window_page(2, 1)) << i;
        EXPECT_EQ(dev_page(i, at[i][6], 9), window_page(6, 9)) << i;
    }
}

// Partitions 3 (blocks 3-4) and 4 (6-7) carry tables of start + 1 to
// start + size: each ends on a block that is not programmed (the gap 5,
// block 8 after the last code partition), which the table gives its block
// by the skip rule from block 0. Without reserves the FOTA list block
// leaves the code area as it is.
TEST_F(Fdm45, TablesGiveTheBlocksNotProgrammedTheirSkipRuleBlock)
{
    const std::vector<Part> parts = {
        {0, 2, 1, 0, 0}, {2, 1, 1, 0, 0}, {3, 2, 1, 1, 0}, {6, 2, 1, 1, 0}, {12, 256, 0, 0, 2}};
    const kit_test::BadLists bad = {{{}, {4}, {1, 5}, {8, 9}}};
    // By hand: where tables 3 and 6 lie, and the two values of each.
    const u32 tableAt[4][2] = {{3, 6}, {3, 7}, {4, 8}, {3, 6}};
    const u32 values[4][2][2] = {
        {{4, 5}, {7, 8}}, {{5, 6}, {8, 9}}, {{6, 7}, {9, 10}}, {{4, 5}, {7, 10}}};
    struct Case {
        u32 version, feature;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 0}}) {
        SCOPED_TRACE(testing::Message() << "Feature set " << c.feature);
        factory_bad(bad);
        settings(parts, c.version, c.feature);
        image_with_table(16, 16, 15, {0, 1});
        power_up(kId);
        EXPECT_TRUE(host().miscompares().empty());
        EXPECT_EQ(program(), 0);
        EXPECT_EQ(verify(), 0);
        EXPECT_TRUE(breaches().empty());
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (u32 t = 0; t < 2; ++t) {
                Bytes p = window_page(t == 0 ? 3 : 6, 0);
                mtk_ref::Le32(&p[0], values[i][t][0]);
                mtk_ref::Le32(&p[4], values[i][t][1]);
                if (c.version == 2)
                    mtk_ref::SpareV2(p, main(), 4, false);
                else
                    mtk_ref::SpareV1(p, main(), true);
                EXPECT_EQ(dev_page(i, tableAt[i][t], 0), p) << "DUT " << i << " table " << t;
            }
        }
        for (u32 b : {5u, 8u, 9u, 10u, 11u})
            EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
        next_case();
    }
}

TEST_F(Fdm45, AReserveTooSmallForItsPartitionFailsEverySocket)
{
    // Partition 3 holds 2 blocks in a reserve of 1: partition 4 would start
    // on its second block.
    std::vector<Part> parts = kParts;
    parts[2].max = 1;
    settings(parts, 2, 0);
    image_with_table(16, 16, 15, {0, 1});
    ExpectHostError([&] { power_up(kId); }, 553);
    EXPECT_EQ(host().miscompares().size(), 4u);
    EXPECT_TRUE(logged("Block 4 cannot take logical block 5 on DUT4\n"));
}

TEST_F(Fdm45, RefusedSettings)
{
    std::vector<Part> parts = kParts;
    parts[4].max = 245;
    settings(parts, 2, 0);
    refused(kId, 553, "Parameter out of range: MTK Partition 5 Max blocks");
    partitions(kParts, "MRFlag", true);
    ExpectHostError([&] { start(kId); }, 553, "Missing parameter: Version");
}

}  // namespace
}  // namespace mtk_test
