// "ZUM No Map Config style": the allowance of bad blocks inside the boot
// area fails the socket past it before anything is programmed.
#include <gtest/gtest.h>

#include "tests/schemes/table/RbaJob.h"
#include "tests/schemes/table/ZumScheme.h"

namespace {

using namespace rba_test;
using zum_test::kZumConfig;

TEST_F(RbaJob, ConfigLimitsTheBadBlocksInsideTheArea)
{
    host().feature_set("# of Allowable Bad Blocks in Boot Area", 2);
    factory_bad({{{3, 4, 700}, {3, 4, 5}, {}, {}}});
    window_make(0, 8);
    power_up(kZumConfig);
    EXPECT_TRUE(logged("Too many bad blocks in Boot Storage Area of SKT3 (3 bad blks)"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_EQ(program(), 0);
    for (u32 pb = 0; pb < 8; ++pb)
        ExpectUntouched(1, pb);
    ExpectBlock(0, 3, 511);
    ExpectBlock(0, 4, 510);
}

}  // namespace
