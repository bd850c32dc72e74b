// "Multi bad block scheme multi partition style": the three bad-block
// groups (in place, pairs, skip), the settings it refuses, and a whole job
// on four devices with different bad blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

const u32 kMbbs = 0xF3;

struct MbbsPart {
    u32 start, length, size;
};

// Partitions 0.. as given; the others have no settings (unused).
void MbbsSet(sim::SimHost& host, const std::vector<MbbsPart>& parts)
{
    for (u32 i = 0; i < 16; ++i) {
        const std::string base = "ALG_MBBS: Partition " + std::to_string(i) + " ";
        if (i < parts.size()) {
            host.feature_set(base + "Start", parts[i].start);
            host.feature_set(base + "Length", parts[i].length);
            host.feature_set(base + "Size", parts[i].size);
        } else {
            host.feature_erase(base + "Start");
            host.feature_erase(base + "Length");
            host.feature_erase(base + "Size");
        }
    }
}

class MbbsMapTest : public MapSchemeTest {};

// Defaults: partition 0 in place, partition 1 in pairs, partition 2 skips.
TEST_F(MbbsMapTest, EachGroupHandlesItsBadBlocksItsOwnWay)
{
    MbbsSet(host, {{10, 4, 4}, {20, 4, 4}, {30, 8, 10}});
    BadBlockMgr* s = build(kMbbs);
    host.event_log_clear();
    ASSERT_FALSE(power_up(s, {{{}, {11}, {21}, {31, 32, 33}}}));
    struct Row {
        int socket;
        std::vector<u32> logical, phys;
    };
    const std::vector<Row> rows = {
        {0, {10, 11, 12, 13, 20, 21, 22, 23, 30, 37}, {10, 11, 12, 13, 20, 21, 22, 23, 30, 37}},
        {1, {10, 11, 12, 13}, {10, NO, 12, 13}},
        {2, {20, 21, 22, 23}, {NO, NO, 22, 23}},
        // Three bad blocks in a reserve of two: reported, still mapped.
        {3, {30, 31, 36, 37, 38, 39}, {30, 34, 39, NO, NO, NO}},
    };
    for (const Row& r : rows)
        for (size_t k = 0; k < r.logical.size(); ++k)
            EXPECT_EQ(Phys(s, r.logical[k], r.socket), r.phys[k])
                << "socket " << r.socket << " block " << r.logical[k];
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"Not enough blocks in partition 2 on SKT 1 \n"});
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x8);

    // Socket index 1 gets no buffer for any page of block 11.
    std::vector<u8> image(12u * 64 * 2112, 0x00);
    ImagePageInfo w = {};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.img_offset_lo = 10u * 64 * 2112;
    w.num_blks = 12;
    for (u32 pg : {0u, 63u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(11, pg, mode, data, w);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        EXPECT_EQ(data[1], nullptr);
        EXPECT_NE(data[0], nullptr);
        EXPECT_NE(data[2], nullptr);
    }
    EXPECT_TRUE(s->BBMDisturbBlankCheck());
}

TEST_F(MbbsMapTest, APartitionWithoutAGoodBlockOrPairFailsTheSocket)
{
    host.feature_set("ALG_MBBS: BBS 0 partition", 1);
    host.feature_set("ALG_MBBS: BBS 1 partition", 2);
    // In place 0 and 1, pairs 2 (odd span: block 25 alone is not used).
    MbbsSet(host, {{0, 2, 2}, {2, 2, 2}, {20, 6, 6}});
    BadBlockMgr* s = build(kMbbs);
    host.event_log_clear();
    ASSERT_FALSE(power_up(s, {{{}, {2, 3}, {21, 22, 24}, {}}}));
    EXPECT_EQ(host.event_log(),
              (std::vector<std::string>{"Not enough blocks in partition 1 on SKT 3 \n",
                                        "Not enough blocks in partition 2 on SKT 2 \n"}));
    ASSERT_EQ(host.miscompares().size(), 2u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[1].dut_mask, 0x4);
    EXPECT_EQ(Phys(s, 22, 0), 22u);
    EXPECT_EQ(Phys(s, 25, 0), 25u);
}

TEST_F(MbbsMapTest, SettingsItCannotWorkWithAreRefused)
{
    struct Case {
        const char* what;
        std::vector<MbbsPart> parts;
        u32 bbs0, bbs1;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"valid", {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}}, 0, 1, nullptr},
        {"length above size", {{0, 5, 4}}, 0, 1, "Partition size too small for data."},
        {"overlap", {{0, 4, 4}, {4, 4, 4}, {7, 4, 6}}, 0, 1, "Partition overlap."},
        {"after an unused one", {{0, 4, 4}, {4, 4, 4}, {8, 4, 6}}, 0, 1, nullptr},
        {"beyond the device",
         {{0, 4, 4}, {4, 4, 4}, {1020, 4, 6}},
         0,
         1,
         "Invalid setting for \"ALG_MBBS: Partition 2 Size\""},
        {"no block", {{0, 0, 0}}, 0, 1, "Invalid setting for \"ALG_MBBS: Partition 0 Size\""},
        {"group index beyond the table",
         {{0, 4, 4}},
         16,
         17,
         "Invalid setting for \"ALG_MBBS: BBS 0 partition\""},
        {"second group below the first",
         {{0, 4, 4}},
         3,
         2,
         "Invalid setting for \"ALG_MBBS: BBS 1 partition\""},
        {"empty pair group",
         {{0, 4, 4}},
         3,
         3,
         "Invalid setting for \"ALG_MBBS: BBS 1 partition\""},
        {"odd pair partition with its last block free", {{0, 4, 4}, {4, 4, 5}}, 0, 1, nullptr},
        {"odd pair partition filled",
         {{0, 4, 4}, {4, 5, 5}},
         0,
         1,
         "Invalid setting for \"ALG_MBBS: Partition 1 Length\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MbbsSet(host, c.parts);
        host.feature_set("ALG_MBBS: BBS 0 partition", c.bbs0);
        host.feature_set("ALG_MBBS: BBS 1 partition", c.bbs1);
        InitializeExpect(kMbbs, c.text);
    }
    // A used partition after an unused one: the gaps of the program map
    // are counted from the partition before.
    MbbsSet(host, {{0, 4, 4}, {4, 4, 4}});
    host.feature_set("ALG_MBBS: Partition 3 Start", 20);
    host.feature_set("ALG_MBBS: Partition 3 Length", 2);
    host.feature_set("ALG_MBBS: Partition 3 Size", 2);
    InitializeExpect(kMbbs, "Invalid setting for \"ALG_MBBS: Partition 3 Start\"");
}

class MbbsJob : public MapJob {};

// Partition 0 [0,3] in place, 1 [4,9] in pairs, 2 [10,15] skips with 4
// image blocks. Socket index 0 has three bad blocks in partition 2 (reserve
// two) and fails; index 1 leaves block 2 out, index 2 the pair 4/5, index 3
// skips block 11.
TEST_F(MbbsJob, ThreeGroupsOnEachDevice)
{
    MbbsSet(host(), {{0, 4, 4}, {4, 6, 6}, {10, 4, 6}});
    factory_bad({{{12, 13, 14}, {2}, {5}, {11}}});
    window_make(0, 14);
    power_up(kMbbs);
    ASSERT_EQ(host().failed_dut_mask(), 0x1);
    EXPECT_TRUE(logged("Not enough blocks in partition 2 on SKT 4 \n"));
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 14) << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const std::map<u32, u32> plain = Identity(0, 13);
    Landing landing = {{{}, plain, plain, plain}};
    landing[1].erase(2);
    landing[2].erase(4);
    landing[2].erase(5);
    landing[3][11] = 12;
    landing[3][12] = 13;
    landing[3][13] = 14;
    ExpectDevices(landing, 0x1, 20);
}

// A pair never reaches past its partition's End: a pair partition [4,8]
// whose image fills all five blocks has no place for block 8 on any
// device, and the layout is refused before anything is written.
TEST_F(MbbsJob, FilledOddPairPartitionIsRefused)
{
    MbbsSet(host(), {{0, 4, 4}, {4, 5, 5}, {10, 4, 6}});
    factory_bad({{{}, {5}, {}, {}}});
    ExpectHostError([&] { power_up(kMbbs); }, 553,
                    "Invalid setting for \"ALG_MBBS: Partition 1 Length\"");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(dev(i).counters().programs, 0u) << i;
}

}  // namespace
