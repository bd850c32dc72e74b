// "GBBM v2.2 for SMD Image Format" on the scheme alone: a reserve filled
// exactly, the partition list and the settings it refuses, the work space
// its pages need.
#include <gtest/gtest.h>

#include <string>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmLayout.h"

namespace {

using namespace gbbm_test;

// Eight reserve blocks in the 6-slot form allow two bad blocks; two in the
// unlocked area fill the reserve exactly.
TEST_F(GbbmLayout, ReserveExactlyFull)
{
    GbbmScheme* s = make(0x5F, {1016, 8, 0, 500});
    EXPECT_EQ(s->m_blk_bad_max, 2u);
    EXPECT_FALSE(power_up(s, {{{600, 700}, {}, {}, {}}}));
    EXPECT_EQ(s->m_bad_blk_table[0][0].replace_blk, 1020u);
    EXPECT_EQ(s->m_bad_blk_table[0][1].replace_blk, 1021u);
    EXPECT_EQ(s->m_ctl_blk[0][4], 1023u);
    EXPECT_EQ(s->m_ctl_blk[0][5], 1022u);
}

TEST_F(GbbmLayout, PartitionList)
{
    // None: no partition setting is asked for.
    host.features_clear();
    Gbbm22Set(host, {}, 2112);
    GbbmScheme* s = make(0x5F, {1004, 20, 0, 500});
    EXPECT_EQ(s->m_part.count, 0u);
    release();
    // Two given, the third never asked for.
    Gbbm22Set(host, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 2112);
    s = make(0x5F, {1004, 20, 0, 500});
    EXPECT_EQ(s->m_part.count, 2u);
    EXPECT_EQ(s->m_part.Length[1], 8u);
    for (const std::string& c : host.calls())
        EXPECT_EQ(c.find("Partition 3"), std::string::npos) << c;
    release();
    // A missing setting of an entry below the count.
    host.feature_erase("Partition 2 Length");
    bbm_test::ExpectHostError(
        [&] {
            make(0x5F, {1004, 20, 0, 500});
        },
        553, "Missing parameter: Partition 2 Length");
    release();
    // More than the page holds.
    host.feature_set("NumOfPartEntry", 32);
    bbm_test::ExpectHostError(
        [&] {
            make(0x5F, {1004, 20, 0, 500});
        },
        553, "NumOfPartEntry is larger than 31");
    release();
}

TEST_F(GbbmLayout, WorkSpaceTooSmall)
{
    host.work_space_set(28 * 2112 - 1);
    bbm_test::ExpectHostError([&] { make(0x5F, {1004, 20, 0, 500}); }, 545);
    release();
}

}  // namespace
