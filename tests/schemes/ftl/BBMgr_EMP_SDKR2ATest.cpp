// Whole jobs of the EMP scheme for SDKR2A on the simulated programmer: the
// file system's own factory mark, its two blocks that must be good on every
// socket, and the image moved up past a bad block.
#include <gtest/gtest.h>

#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FsJob.h"

namespace fs_test {
namespace {

using engine_test::ExpectReports;

TEST_F(FsImageJob, EmpNeedsItsTwoFileSystemBlocksGoodOnEverySocket)
{
    geometry_default();
    const std::vector<u32> mark = {0, 1, 5};
    MarkAt(1, 1, mark);
    MarkAt(2, 2, mark);
    MarkAt(3, 0, mark);
    // Byte 0 alone is not the file system's mark.
    MarkAt(0, 6, {0});
    power_up(0x92);
    const u16* codes = scheme()->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(std::vector<u16>(codes, codes + 7), std::vector<u16>({3, 3, 0, 0, 0, 3, 15}));
    EXPECT_FALSE(scheme()->IsListedBad(0, 6));
    EXPECT_TRUE(scheme()->IsListedBad(2, 2));
    EXPECT_TRUE(logged("Block 0 is bad on Skt1"));
    EXPECT_TRUE(logged("\tIFBS block of DUT2\tis bad\n"));
    EXPECT_TRUE(logged("\tMBBS block of DUT4\tis bad\n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1},
                                         {AlgorithmTypes::READ, 0x2, 0, 0},
                                         {AlgorithmTypes::READ, 0x8, 0, 0}});
    // A bad block 2 only moves the image up.
    ImageWindow(2, 3, {{{}, {}, {{2, 3}, {3, 4}, {4, 5}}, {}}}, 0x5);
}

}  // namespace
}  // namespace fs_test
