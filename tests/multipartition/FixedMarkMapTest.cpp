// "Marvell Multiple Partition style" and "NFC MPF": the multi-partition
// maps with fixed mark patterns, and the zero fill of the NFC scheme's bad
// blocks on each device.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/multipartition/MapJob.h"
#include "tests/multipartition/MapSchemeTest.h"
#include "tests/multipartition/QmpSettings.h"

namespace {

using namespace qmp_test;

const u32 kMarvell = 0x11B;
const u32 kNfc = 0x81;

class FixedMarkMapTest : public MapSchemeTest {};

TEST_F(FixedMarkMapTest, MarkPatternsByBusWidth)
{
    struct Case {
        u32 id;
        u8 width;
        u32 entries;                             // up to and with the end code
        std::vector<std::pair<u32, u16>> codes;  // all others 0
    };
    const std::vector<Case> cases = {
        {kMarvell, 8, 225, {{0, 3}, {90, 3}, {224, 15}}},
        {kMarvell, 16, 113, {{0, 1}, {45, 1}, {112, 15}}},
        {kNfc, 8, 64, {{0, 3}, {53, 3}, {54, 15}}},
        {kNfc, 16, 64, {{0, 1}, {5, 1}, {6, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " x" << int(c.width));
        PartitionsSet(host, {{0, 9, 5}}, c.id == kMarvell ? "MMP" : "QMP");
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        p.page_size = 2048 * 8 / c.width;
        p.spare_size = 64 * 8 / c.width;
        BadBlockMgr* s = build(c.id, p);
        ASSERT_TRUE(s->HasSpecialBBmark());
        std::vector<u16> want(c.entries, 0);
        for (const auto& e : c.codes)
            want[e.first] = e.second;
        const u16* got = s->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(got, got + c.entries), want);
        EXPECT_EQ(s->FillBadBlocksWithZeros(), c.id == kNfc);
        release();
    }
}

TEST_F(FixedMarkMapTest, MarvellReadsItsOwnPartitionSettings)
{
    PartitionsSet(host, {{0, 9, 5}, {10, 19, 5}, {20, 29, 5}}, "MMP");
    host.feature_erase("MMP Partition 3 Length");
    InitializeExpect(kMarvell, "Missing parameter: MMP Partition 3 Length");
    // The QMP settings are not its own.
    PartitionsSet(host, {{0, 9, 5}});
    InitializeExpect(kMarvell, "Missing parameter: MMP Partition 3 Length");
}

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
