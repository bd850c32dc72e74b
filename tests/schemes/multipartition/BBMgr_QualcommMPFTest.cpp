// "Qualcomm Multiple Partition style" through the scheme interface: each
// socket's map after a bad-block reading, its walk kept inside each
// partition, and a partition short of good blocks.
#include <gtest/gtest.h>

#include <vector>

#include "schemes/multipartition/QmpPartitionMap.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

TEST_F(PartitionMapTest, QualcommMapSkipsBadBlocksInsideTheirOwnPartition)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr* s = build(0x1A);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(Selected(b), b < 90 || (b >= 100 && b < 1000)) << b;

    // Socket 2 has blocks 5..8 bad; socket 1 block 99, just below partition
    // 2, which partition 2 neither counts nor skips.
    ASSERT_FALSE(power_up(s, {{{}, {99}, {5, 6, 7, 8}, {}}}));
    for (u32 k = 0; k < 1024; ++k) {
        SCOPED_TRACE(k);
        // 5..85 on 9..89, the reserve 86..95 on 90..99, and no block left
        // inside the partition for 96..99.
        const u32 want2 = k < 5 ? k : k < 96 ? k + 4 : k < 100 ? NO : k;
        ASSERT_EQ(Phys(s, k, 2), want2);
        ASSERT_EQ(Phys(s, k, 0), k);
        ASSERT_EQ(Phys(s, k, 1), k == 99 ? NO : k);
    }
    auto* m = static_cast<QmpPartitionMap*>(s);
    EXPECT_EQ(m->m_part_bad_cnt[1][0], 1u);
    EXPECT_EQ(m->m_part_bad_cnt[1][1], 0u);
    EXPECT_EQ(m->m_part_bad_cnt[2][0], 4u);
    EXPECT_TRUE(host.miscompares().empty());
}

TEST_F(PartitionMapTest, PartitionShortOfGoodBlocksFailsThatSocketOnly)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr* s = build(0x1A);
    host.event_log_clear();
    // Eleven bad blocks in a partition of 100 blocks holding 90.
    std::vector<u32> eleven;
    for (u32 b = 10; b <= 20; ++b)
        eleven.push_back(b);
    ASSERT_FALSE(power_up(s, {{{}, eleven, {}, {}}}));
    ASSERT_EQ(host.event_log().size(), 1u);
    EXPECT_EQ(host.event_log()[0], "Not enough blocks in partition 0 on SKT 3 \n");
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[0].address, 0u);
    EXPECT_EQ(host.miscompares()[0].data, 1);
    // The walk stays in its partition: the block that finds no good block
    // before 99 gets none, never partition 2's block 100.
    EXPECT_EQ(Phys(s, 9, 1), 9u);
    EXPECT_EQ(Phys(s, 10, 1), 21u);
    EXPECT_EQ(Phys(s, 88, 1), 99u);
    EXPECT_EQ(Phys(s, 89, 1), NO);
    EXPECT_EQ(Phys(s, 100, 1), 100u);
    EXPECT_EQ(Phys(s, 89, 0), 89u);

    // With that socket the last one in the job, the reading fails.
    host.sockets_set(0x2);
    host.miscompares_clear();
    EXPECT_TRUE(power_up(s, {{{}, eleven, {}, {}}}));
}

}  // namespace
