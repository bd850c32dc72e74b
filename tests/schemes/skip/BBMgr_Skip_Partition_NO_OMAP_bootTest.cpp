// "Skip with Partition style" (0x95): the first partition's whole span is
// programmed and its last blocks never spill into the next partition.
#include <gtest/gtest.h>

#include "schemes/skip/SmpPartitionSkip.h"
#include "sim/SimHost.h"
#include "tests/schemes/skip/PartitionDevice.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace {

using partition_test::BadLists;
using partition_test::Devices;
using partition_test::PartitionDevice;

TEST_F(PartitionDevice, NoOmapKeepsTheFirstTailInsideItsPartition)
{
    partition_test::SmpSet(host(), {{0, 9, 5 * 64}, {10, 19, 5 * 64}});
    window(20);
    BadBlockMgr* s = build(0x95);
    EXPECT_FALSE(s->HasSpecialBBmark());
    for (u32 b = 0; b < 24; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 15) << b;

    // The first partition's whole span is programmed; a socket with two
    // bad blocks there has room for only eight of its ten blocks, and the
    // last two never spill into the second partition.
    const BadLists bad = {{{}, {2, 7}, {12}, {}}};
    const Devices dev = program(bad);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    expect_in_partition(dev, bad, 0, 0, 10, 0, 9);
    expect_in_partition(dev, bad, 1, 0, 8, 0, 9);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        expect_in_partition(dev, bad, i, 10, 5, 10, 19);
    EXPECT_EQ(dev[1].size(), 13u);
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(9, phys);
    EXPECT_EQ(phys[1], PARTITION_NO_BLOCK);
}

}  // namespace
