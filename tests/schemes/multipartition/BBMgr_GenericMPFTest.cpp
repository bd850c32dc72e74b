// "Generic Multiple Partition" and the scheme that is it under another name
// ("X-Loader Skip"): only the image blocks of each used partition are
// selected, and each socket's walk stays inside its partition.
#include <gtest/gtest.h>

#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

TEST_F(PartitionMapTest, GenericSelectsTheImageBlocksAlone)
{
    for (u32 id : {0x74u, 0x72u}) {
        SCOPED_TRACE(id);
        // Nothing used: nothing selected, no block mapped.
        host.block_maps_reset(1024);
        PartitionsSet(host, {});
        BadBlockMgr* s = build(id);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_FALSE(Selected(b)) << b;
        ASSERT_FALSE(power_up(s, {{{3}, {}, {}, {}}}));
        for (u32 k = 0; k < 1024; k += 31)
            ASSERT_EQ(Phys(s, k, 0), NO) << k;
        release();

        // Bad blocks at Start, Start + 1 and Start + 3 of [20, 29].
        host.block_maps_reset(1024);
        PartitionsSet(host,
                      {{kUnused, kUnused, 0}, {20, 29, 5}, {kUnused, kUnused, 0}, {40, 49, 2}});
        s = build(id);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(Selected(b), (b >= 20 && b < 25) || b == 40 || b == 41) << b;
        ASSERT_FALSE(power_up(s, {{{}, {20, 21, 23}, {}, {}}}));
        const u32 want[] = {22, 24, 25, 26, 27, 28, 29, NO, NO, NO};
        for (u32 k = 0; k < 10; ++k) {
            EXPECT_EQ(Phys(s, 20 + k, 1), want[k]) << 20 + k;
            EXPECT_EQ(Phys(s, 20 + k, 0), 20 + k);
        }
        EXPECT_EQ(Phys(s, 19, 0), NO);
        EXPECT_EQ(Phys(s, 40, 1), 40u);
        release();
    }
}

}  // namespace
