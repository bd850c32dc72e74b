// "Marvell Multiple Partition style": the partition settings it reads.
#include <gtest/gtest.h>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

TEST_F(FixedMarkMapTest, MarvellReadsItsOwnPartitionSettings)
{
    PartitionsSet(host, {{0, 9, 5}, {10, 19, 5}, {20, 29, 5}}, "MMP");
    host.feature_erase("MMP Partition 3 Length");
    InitializeExpect(kMarvell, "Missing parameter: MMP Partition 3 Length");
    // The QMP settings are not its own.
    PartitionsSet(host, {{0, 9, 5}});
    InitializeExpect(kMarvell, "Missing parameter: MMP Partition 3 Length");
}

}  // namespace
