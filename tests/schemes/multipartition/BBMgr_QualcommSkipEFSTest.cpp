// "Qualcomm MSM EFS Skip" through the scheme interface: the image padding
// that continues the code partition's walk, and the erase selection it
// leaves.
#include <gtest/gtest.h>

#include "tests/kit/MapSchemeTest.h"
#include "tests/schemes/multipartition/EfsAreaFixtures.h"

namespace {

using namespace qmp_test;

TEST_F(EfsAreaTest, PaddingThatWouldReachTheEfsAreaLeavesTheEraseSelection)
{
    EfsSet(host, 100, 105, 106);
    BadBlockMgr* s = build(kSkipEfs);
    // Socket index 1: code 0..99 on 0..101, padding 100..103 on 102..105.
    ASSERT_FALSE(power_up(s, {{{}, {2, 3}, {}, {}}}));
    EXPECT_EQ(Phys(s, 103, 1), 105u);
    EXPECT_EQ(Phys(s, 104, 0), 104u);
    for (u32 b = 95; b < 110; ++b)
        EXPECT_EQ(Selected(b, sim::SimHost::SELECT_MAP_ERASE), b != 104) << b;
}

}  // namespace
