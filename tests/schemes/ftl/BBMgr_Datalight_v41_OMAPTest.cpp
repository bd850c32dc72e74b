// The FlashFX 4.1 OMAP scheme's on-chip ECC expectation and its settings; its
// block-map pages are checked with the other top-map variants in
// BBMgr_Datalight_v3Test.cpp.
#include <gtest/gtest.h>

#include "tests/schemes/ftl/FlashFxJob.h"

namespace flashfx_test {
namespace {

TEST_F(FlashFxJob, OmapExpectsOnChipEccFromItsBlockCount)
{
    host().feature_set("ECC store from", 60);
    power_up(0xD4);
    EXPECT_TRUE(logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(scheme()->QueryExpOnChipECCState(b), 0) << b;
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(4), 15);
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(1001), 15);
}

TEST_F(FlashFxJob, OmapBlockCountSetting)
{
    host().feature_set("OMAP ECC Block Cnt", 2);
    host().feature_set("ECC store from", 51);
    power_up(0xD4);
    EXPECT_TRUE(logged("OMAP ECC result store from #51 byte of spare area, 0 based.\n"));
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(1), 0);
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(2), 15);
}

}  // namespace
}  // namespace flashfx_test
