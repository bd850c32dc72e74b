// "Marvell File System" in a whole job on the simulated programmer: the
// blocks it keeps selected behind a used partition 16's image.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using engine_test::ExpectReports;
using engine_test::Report;
using namespace qmp_test;

// "Marvell File System" keeps the blocks behind the image of a used
// partition 16 selected. Its walk stays inside the partition, so a bad
// block there leaves the partition's last selected block without a block:
// that socket fails rather than passing without it. Sixteen partitions
// [10n, 10n + 9] with 8 image blocks; DUT 1 has block 152 bad, DUT 2 block
// 165 behind the partition.
TEST_F(MultiPartitionJob, MarvellSelectedBlockBehindPartition16WithoutABlockFailsItsSocket)
{
    for (u32 n = 0; n < 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
        host().feature_set(base + "Start", 10 * n);
        host().feature_set(base + "End", 10 * n + 9);
        host().feature_set(base + "Length", 8);
    }
    // Its marks are spare bytes 0 and 5 together.
    const std::vector<sim::NandDevice::MarkByte> mark = {
        {0, 0, 0x00}, {0, 5, 0x00}, {1, 0, 0x00}, {1, 5, 0x00}};
    dev(1).mark_bad(152, mark);
    dev(2).mark_bad(165, mark);
    power_up(0x69);
    EXPECT_EQ(host().failed_dut_mask(), 0x2);
    EXPECT_TRUE(logged("Not enough blocks in partition 15 on DUT3 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    window_make(150, 10);
    ASSERT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i : {0, 2, 3})
        for (u32 b = 150; b < 160; ++b)
            for (u32 pg : {0u, 63u})
                ASSERT_EQ(dev_page(i, b, pg), window_page(b, pg))
                    << "DUT " << i << " block " << b << " page " << pg;
    for (u32 b = 150; b < 160; ++b)
        EXPECT_TRUE(dev(1).page_erased(b, 10)) << b;
}

}  // namespace
