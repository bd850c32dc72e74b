// "Skip bad blocks MLC3" leaves the blank pages of the image erased.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "tests/schemes/skip/SkipJob.h"

namespace {

using skip_test::SchemeJob;

// In program runs only: verify asks for every page.
namespace placement {

using kit_test::Landing;
using skip_test::placement::ExpectSkipLanding;
using skip_test::placement::kBad;
using skip_test::placement::kSkipLanding;

// Three pages are blanked, then one gets a single byte back, so two must be skipped and one
// programmed.
TEST_F(SchemeJob, Mlc3LeavesBlankPagesErasedInProgramRunsOnly)
{
    factory_bad(kBad);
    power_up(0x8B);
    image_make(2);
    window_stamp();
    for (auto pg : {std::make_pair(0u, 1u), std::make_pair(1u, 7u), std::make_pair(1u, 8u)})
        std::memset(window_page_p(pg.first, pg.second), 0xFF, kPageBytes);
    // One cleared bit in the spare area is enough to make the page count as not blank, so page 8
    // must be programmed although all its data bytes are 0xFF.
    window_page_p(1, 8)[kPageBytes - 1] = 0xFE;  // the last spare byte differs
    host().image_set(m_image);
    rt::debug_clear();
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);
    const Landing r = landing();
    ExpectSkipLanding(r, 2);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][0], 1)) << i;
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][1], 7)) << i;
        EXPECT_EQ(page(i, kSkipLanding[i][1], 8), window_page(1, 8)) << i;
    }
    // Verify asks for every page, the blank ones too.
    rt::debug_clear();
    // Passes because an erased page reads back as 0xFF, the same as the blank image page.
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(rt::debug_text().find("Page Skip"), std::string::npos) << rt::debug_text();
}

}  // namespace placement

namespace jobs {

using skip_test::jobs::kBad;
using skip_test::jobs::kSkipLanding;

TEST_F(SchemeJob, Mlc3LeavesTheBlankPagesOfTheImageErased)
{
    factory_bad(kBad);
    power_up(0x8B);
    image_make(3);
    // Page indexes into the whole image at 64 pages per block: page 1 of block 0 and page 7 of
    // block 1.
    for (u32 q : {1u, 64u + 7u}) {
        const auto at = m_image.begin() + static_cast<size_t>(q) * kPageBytes;
        std::fill(at, at + kPageBytes, 0xFF);
    }
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][0], 1)) << i;
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][1], 7)) << i;
        EXPECT_EQ(page(i, kSkipLanding[i][1], 8), image_page(1, 8)) << i;
    }
    // The debug text names the logical block, so one line stands for all sockets although each
    // holds the block at its own physical place.
    EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);
}

}  // namespace jobs

}  // namespace
