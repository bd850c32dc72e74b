// "Skip with mixed ECC" in a whole job on the simulated programmer: what
// verify compares in each partition.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

// "Skip with mixed ECC": from partition 2 on the device's on-chip ECC owns
// the spare area, so verify leaves it out there and only there.
TEST_F(MultiPartitionJob, MixedEccLeavesTheSpareOutOfVerifyFromPartitionTwo)
{
    PartitionsSet(host(), {{0, 3, 2}, {4, 7, 2}});
    power_up(0x103);
    image_make(6);
    ASSERT_EQ(program(), OP_PASS);
    // A spare byte that differs from the image: on DUT 1 in partition 1,
    // on DUT 2 in partition 2.
    const std::pair<int, u32> changed[] = {{1, 1}, {2, 5}};
    for (const auto& c : changed) {
        std::vector<u8> raw = page(c.first, c.second, 3);
        raw[2048 + 10] = 0x00;
        dev(c.first).page_set(c.second, 3, raw);
    }
    host().miscompares_clear();
    EXPECT_EQ(verify(), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12 | 3);
}

}  // namespace
