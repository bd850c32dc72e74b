// "Skip_QK_BBT" (0xE3) in whole jobs: the image by skip rule, each device's
// header and map pages with their 16-bit codes in its last two good blocks,
// and image blocks that would land on a table copy.
#include <gtest/gtest.h>

#include <vector>

#include "tests/schemes/table/QkBbtJob.h"

namespace {

using engine_test::ExpectReports;
using namespace qk_test;

TEST_F(QkBbtJob, SkipPlacementAndTablesPerDevice)
{
    std::vector<u32> nineteen;
    for (u32 b = 10; b < 29; ++b)
        nineteen.push_back(b);
    // DUT 3's image block 1003 would be skipped onto its mirror block 1022.
    const kit_test::BadLists bad = {{{}, {5, 7}, {1, 1023}, nineteen}};
    MarkBad48(bad);
    power_up(0xE3);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("Device failed due to data block 1003 on table block 1022: skt:3"));
    ProgramImageAndTables(4);
    ExpectTables(0, bad[0], 1023, 1022);
    ExpectTables(1, bad[1], 1023, 1022);
    ExpectTables(2, bad[2], 1022, 1021);
    const Bytes map1 = dev_page(1, 1023, 1), header1 = dev_page(1, 1023, 0);
    EXPECT_EQ(map1[1], 0x33);
    EXPECT_EQ(Bytes(header1.begin() + 16, header1.begin() + 20), ref::Hex("02 00 00 00"));
    EXPECT_EQ(Bytes(header1.begin(), header1.begin() + 16),
              ref::Hex("42 42 54 00 00 00 00 00 00 00 00 00 00 02 00 00"));
    // DUT 2: logical 1 skips its bad block 1.
    EXPECT_EQ(dev_page(2, 2, 0), image_page(1, 0));
    EXPECT_EQ(dev_page(2, 4, 63), image_page(3, 63));
    EXPECT_TRUE(dev(3).page_erased(1023, 0));
    // The blocks between the image and the tables are not selected.
    EXPECT_FALSE(host().BlockSelectedGet(1, 1004));
    EXPECT_FALSE(host().BlockSelectedGet(1, 1021));
    EXPECT_TRUE(host().BlockSelectedGet(1, 1003));
}

}  // namespace
