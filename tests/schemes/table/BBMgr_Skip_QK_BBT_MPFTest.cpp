// "Skip_QK_BBT_MPF" (0xF4) in whole jobs: the image by partitions, each
// device's header and map pages with their 16-bit codes in its last two good
// blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/table/QkBbtJob.h"

namespace {

using namespace qk_test;

TEST_F(QkBbtJob, PartitionPlacementAndTablesPerDevice)
{
    qmp_test::PartitionsSet(host(), {{0, 5, 3}, {6, 1023, 1}});
    for (u32 n = 1; n <= 16; ++n)
        host().feature_set("QMP Partition " + std::to_string(n) + " Attribute", n);
    const kit_test::BadLists bad = {{{}, {1}, {6, 1023}, {0 + 2, 3}}};
    MarkBad48(bad);
    power_up(0xF4);
    EXPECT_TRUE(host().miscompares().empty());
    ProgramImageAndTables(7);
    const u32 landing[4][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 1, 2, 7}, {0, 1, 4, 6}};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 logical[4] = {0, 1, 2, 6};
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(dev_page(i, landing[i][k], 0), image_page(logical[k], 0))
                << "DUT " << i << " logical " << logical[k];
    }
    ExpectTables(0, bad[0], 1023, 1022);
    ExpectTables(2, bad[2], 1022, 1021);
    ExpectTables(3, bad[3], 1023, 1022);
}

}  // namespace
