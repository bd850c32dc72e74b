// The block-0-only scheme: the host's choice of the last block stays, and a
// job programs block 0 alone.
#include <gtest/gtest.h>

#include "tests/kit/SkipScheme.h"
#include "tests/schemes/skip/SkipJob.h"

namespace {

using kit_test::Landing;
using skip_test::SchemeJob;
using skip_test::SkipSchemeTest;
using skip_test::placement::kBad;

TEST_F(SkipSchemeTest, Block0OnlyKeepsTheHostsChoiceOfTheLastBlock)
{
    // The host's own selection of the last block stays; the image's blocks
    // are counted.
    host.block_maps_reset(1024, true);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
    BadBlockMgr* s = build(0xD1, p);
    EXPECT_TRUE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1023));
    EXPECT_EQ(s->NumBlocksProgGet(), 8u);
}

TEST_F(SchemeJob, Block0OnlyProgramsBlock0Alone)
{
    host().BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, 1023, 0);
    host().BlockSelectCommit();
    factory_bad(kBad);
    start(0xD1);
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 0));
    for (u32 b = 1; b < 1023; ++b)
        ASSERT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    // The last block keeps the host's choice.
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1023));
    m_alg->PowerUp();
    image_make(8);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    const Landing r = landing();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(r.landed[i].size(), 1u);
        EXPECT_EQ(r.landed[i].at(0), 0u);
    }
}

}  // namespace
