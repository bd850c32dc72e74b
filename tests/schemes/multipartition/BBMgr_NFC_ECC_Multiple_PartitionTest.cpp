// "NFC MPF" in a whole job on the simulated programmer: the zero fill of
// each device's bad blocks, and each socket's walk past its own.
#include <gtest/gtest.h>

#include <map>

#include "tests/kit/MapJob.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

class NfcJob : public MapJob {};

// Partitions [0,4] with 3 image blocks and [5,9] with 4; the factory marks
// at spare bytes 0 and 53. The first program fills pages 0 and 1 of each
// socket's bad blocks with zeros there only.
TEST_F(NfcJob, BadBlocksGetZerosOnTheirOwnSocketOnly)
{
    PartitionsSet(host(), {{0, 4, 3}, {5, 9, 4}});
    geometry_default();
    const kit_test::BadLists bad = {{{7}, {1}, {6, 3}, {}}};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : bad[i])
            dev(i).mark_bad(b, {{0, 0, 0x00}, {0, 53, 0x00}, {1, 0, 0x00}, {1, 53, 0x00}});
    window_make(0, 10);
    power_up(kNfc);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const kit_test::Bytes zeros(2112, 0x00);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 b : bad[i]) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " block " << b);
            EXPECT_EQ(dev_page(i, b, 0), zeros);
            EXPECT_EQ(dev_page(i, b, 1), zeros);
            EXPECT_TRUE(dev(i).page_erased(b, 2));
        }
    }
    // Each socket's image blocks skip its own bad blocks only.
    const std::map<u32, u32> at[MAX_SOCKET_NUM] = {
        {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 8}, {8, 9}},
        {{0, 0}, {1, 2}, {2, 3}, {5, 5}, {6, 6}, {7, 7}, {8, 8}},
        {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {6, 7}, {7, 8}, {8, 9}},
        {{0, 0}, {1, 1}, {2, 2}, {5, 5}, {6, 6}, {7, 7}, {8, 8}},
    };
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (const auto& l : at[i])
            for (u32 pg : {0u, 1u, 63u})
                ASSERT_EQ(dev_page(i, l.second, pg), window_page(l.first, pg))
                    << "DUT " << i << " logical " << l.first << " page " << pg;
}

}  // namespace
