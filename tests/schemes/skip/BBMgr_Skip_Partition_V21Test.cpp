// "Skip with Partition V21 style": the special range placed in pairs, a pair
// with one bad block costing two.
#include <gtest/gtest.h>

#include "tests/schemes/skip/PartitionDevice.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace {

using partition_test::PartitionSchemeTest;

TEST_F(PartitionSchemeTest, V21PlacesTheSpecialRangeInPairs)
{
    host.feature_set("SWP: Special Range Start Block", 100);
    host.feature_set("SWP: Special Range End Block", 103);
    smp_set({{0, 199, 190 * 64}});
    BadBlockMgr* s = build(0xD7);
    EXPECT_TRUE(s->HasSpecialBBmark());
    ASSERT_FALSE(power_up(s, {{{}, {101, 150}, {100, 101, 150}, {98}}}));
    struct Case {
        u32 logical;
        u32 phys[MAX_SOCKET_NUM];
    } cases[] = {{99, {99, 99, 99, 100}},     {100, {100, 102, 102, 101}},
                 {101, {101, 103, 103, 102}}, {102, {102, 104, 104, 103}},
                 {103, {103, 105, 105, 104}}, {104, {104, 106, 106, 105}},
                 {148, {148, 151, 151, 149}}, {160, {160, 163, 163, 161}}};
    for (const Case& c : cases) {
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(c.logical, phys);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            EXPECT_EQ(phys[i], c.phys[i]) << "logical " << c.logical << " socket " << i;
    }
}

}  // namespace
