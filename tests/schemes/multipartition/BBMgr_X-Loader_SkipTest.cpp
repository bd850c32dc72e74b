// "X-Loader Skip" in a whole job on the simulated programmer, beside
// "Generic Multiple Partition": four devices with different bad blocks.
#include <gtest/gtest.h>

#include <vector>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

// "X-Loader Skip" is "Generic Multiple Partition" under another name: the
// same job leaves the same bytes on every device.
TEST_F(MultiPartitionJob, XLoaderSkipAndGenericGiveIdenticalDevices)
{
    std::vector<std::vector<u8>> devices[2];
    const u32 ids[2] = {0x74, 0x72};
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            m_module.destroy();
            m_module.unload();
            rebuild(sim::FpgaKind::standard());
        }
        // Partition 2 unused between two used ones, which this scheme allows.
        PartitionsSet(host(), {{0, 3, 2}, {kUnused, kUnused, 0}, {6, 9, 3}});
        factory_bad({{{2}, {1, 8}, {7}, {}}});
        power_up(ids[run]);
        image_make(10);
        ASSERT_EQ(program(), OP_PASS);
        ASSERT_EQ(verify(), OP_PASS);
        EXPECT_TRUE(host().miscompares().empty());
        m_alg->PowerDown();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 pb = 0; pb < 12; ++pb)
                for (u32 pg = 0; pg < kPages; ++pg)
                    devices[run].push_back(page(i, pb, pg));
    }
    EXPECT_TRUE(devices[0] == devices[1]);
    // And the placement is the walk inside each partition.
    EXPECT_EQ(page(1, 2, 0), image_page(1, 0));
    EXPECT_EQ(page(1, 9, 0), image_page(8, 0));
    EXPECT_EQ(page(2, 8, 0), image_page(7, 0));
    EXPECT_EQ(page(2, 9, 5), image_page(8, 5));
    EXPECT_TRUE(dev(0).page_erased(4, 0));
    EXPECT_TRUE(dev(3).page_erased(9, 0));
}

}  // namespace
