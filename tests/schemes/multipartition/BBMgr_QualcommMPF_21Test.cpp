// The multi-partition map v2.1 ("Qualcomm Multiple Partition v2.1", "QMP
// v2.1 Enhance") and its copy "Braxlow Q520 0.4": the settings it refuses,
// the data offset, the mark position, a length beyond the span, and whole
// jobs on four devices with different bad blocks.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/V21MapFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

TEST_F(V21MapTest, SettingsItCannotWorkWithAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, u32>> settings;  // over a valid table
        const char* text;
    };
    const std::vector<Case> cases = {
        {"valid", {}, nullptr},
        {"no partitions",
         {{"QMP Max Partitions", 0}},
         "Image Error: Number of Partitions set to 0."},
        {"more partitions than blocks",
         {{"QMP Max Partitions", 1025}},
         "Invalid setting for \"QMP Max Partitions\""},
        {"offset inside a block",
         {{"QMP Data Offset", kBlockBytes + 2048}},
         "This algorithm only supports data beginning at a block offset."},
        {"end beyond the device",
         {{"QMP Partition 1 End", 1024}},
         "Partition End Address exceeds device size."},
        {"used without an end",
         {{"QMP Partition 1 End", kUnused}},
         "Partition End Address exceeds device size."},
        {"end below start",
         {{"QMP Partition 1 End", 9}},
         "Invalid setting for \"QMP Partition 1 End\""},
        {"partitions share a block",
         {{"QMP Partition 1 Start", 5}},
         "Invalid setting for \"QMP Partition 1 Start\""},
        {"mark position on the end code",
         {{"BB Mark position", 63}},
         "Invalid setting for \"BB Mark position\""},
    };
    for (u32 id : {kV21, kBraxlow}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " " + std::to_string(id));
            V21Set(host, 0, {{0, 9, 5}, {10, 19, 5}});
            host.feature_erase("BB Mark position");
            for (const auto& s : c.settings)
                host.feature_set(s.first, s.second);
            InitializeExpect(id, c.text);
        }
    }
    // Zero partitions stop before the data offset is read.
    host.feature_erase("QMP Data Offset");
    host.feature_set("QMP Max Partitions", 0);
    BadBlockMgr* s = build(kV21, false);
    ExpectHostError([s] { s->Initialize(); }, 553, "Image Error: Number of Partitions set to 0.");
}

TEST_F(V21MapTest, DataOffsetBlocksAreNotProgrammedAndShiftThePartition)
{
    V21Set(host, 2, {{0, 99, 50}, {kUnused, kUnused, 5}});
    BadBlockMgr* s = build(kV21);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(Selected(b), b >= 2 && b < 52) << b;
    ASSERT_FALSE(power_up(s, {{{}, {3}, {}, {}}}));
    EXPECT_EQ(Phys(s, 2, 0), 0u);
    EXPECT_EQ(Phys(s, 51, 0), 49u);
    // Socket index 1 skips its bad block 3.
    EXPECT_EQ(Phys(s, 4, 1), 2u);
    EXPECT_EQ(Phys(s, 5, 1), 4u);
    EXPECT_EQ(Phys(s, 51, 1), 50u);
    EXPECT_EQ(Phys(s, 0, 0), NO);
    EXPECT_EQ(Phys(s, 52, 0), NO);
}

TEST_F(V21MapTest, MarkArrayChecksTheDefaultAndTheConfiguredPosition)
{
    struct Case {
        u32 id;
        u8 width;
        u32 mainBytes, spareBytes;
        int position;  // -1 = no setting
        std::vector<std::pair<u32, u16>> codes;
    };
    const std::vector<Case> cases = {
        {kV21, 8, 2048, 64, -1, {{0, 3}}},
        {kV21, 8, 2048, 64, 5, {{0, 3}, {5, 3}}},
        {kV21, 8, 512, 16, -1, {{5, 3}}},
        {kV21, 8, 512, 16, 2, {{2, 3}, {5, 3}}},
        {kV21, 16, 2048, 64, 10, {{0, 1}, {5, 1}}},
        {kBraxlow, 16, 2048, 64, 10, {{0, 1}, {10, 1}}},
        {kBraxlow, 8, 2048, 64, 5, {{0, 3}, {5, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " x" << int(c.width) << " " << c.mainBytes
                                        << " position " << c.position);
        V21Set(host, 0, {{0, 9, 5}});
        if (c.position >= 0)
            host.feature_set("BB Mark position", static_cast<u32>(c.position));
        else
            host.feature_erase("BB Mark position");
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        p.page_size = c.mainBytes * 8 / c.width;
        p.spare_size = c.spareBytes * 8 / c.width;
        host.feature_set("QMP Data Offset", 0);
        BadBlockMgr* s = build(c.id, p);
        ASSERT_TRUE(s->HasSpecialBBmark());
        std::vector<u16> want(64, 0);
        want[63] = 15;
        for (const auto& e : c.codes)
            want[e.first] = e.second;
        EXPECT_EQ(std::vector<u16>(s->GetSpecialBBmark(), s->GetSpecialBBmark() + 64), want);
        release();
    }
}

// A Length beyond the span leaves data blocks that no socket can take: every
// socket is short of blocks, in Braxlow's in-place first partition too.
TEST_F(V21MapTest, LengthAboveTheSpanIsShortOnEverySocket)
{
    const struct {
        u32 id;
        std::vector<Part> parts;
    } cases[] = {
        {kV21, {{0, 9, 10}, {10, 19, 12}}},
        {kBraxlow, {{0, 9, 10}, {10, 19, 12}}},
        {kBraxlow, {{0, 9, 12}, {20, 29, 10}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.parts[0].length);
        V21Set(host, 0, c.parts);
        BadBlockMgr* s = build(c.id);
        host.miscompares_clear();
        // With every socket short of blocks no socket is left.
        EXPECT_TRUE(power_up(s, {{{}, {}, {}, {}}}));
        ExpectFailReports(host.miscompares(), {0x1, 0x2, 0x4, 0x8});
        release();
    }
}

class V21Job : public MapJob, public ::testing::WithParamInterface<u32> {};

// Two data-offset blocks, partitions [0,5] and [6,11] with 3 image blocks
// each and a third left unused; the mark is read at spare byte 5 as well.
// Socket index 2 has block 1 bad, index 1 block 7, index 3 four bad blocks
// in partition 1.
TEST_P(V21Job, DataOffsetAndMarkPositionOnEachDevice)
{
    V21Set(host(), 2, {{0, 5, 3}, {6, 11, 3}, {kUnused, kUnused, 0}});
    host().feature_set("BB Mark position", 5);
    // The mark words combine by AND: a block is bad where both spare
    // bytes 0 and 5 are marked.
    const std::vector<sim::NandDevice::MarkByte> both = {
        {0, 0, 0x00}, {0, 5, 0x00}, {1, 0, 0x00}, {1, 5, 0x00}};
    const kit_test::BadLists bad = {{{}, {7}, {1}, {6, 7, 8, 9}}};
    geometry_default();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : bad[i])
            dev(i).mark_bad(b, both);
    // Byte 5 alone does not make block 13 bad on socket index 2: it stays
    // outside the image and unwritten.
    dev(2).mark_bad(13, {{0, 5, 0x00}, {1, 5, 0x00}});
    window_make(0, 11);
    power_up(GetParam());
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 1 on DUT1 \n"));
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b),
                  (b >= 2 && b <= 4) || (b >= 8 && b <= 10))
            << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const std::map<u32, u32> plain = {{2, 0}, {3, 1}, {4, 2}, {8, 6}, {9, 7}, {10, 8}};
    Landing landing = {{plain, plain, plain, {}}};
    landing[1][9] = 8;
    landing[1][10] = 9;
    landing[2][3] = 2;
    landing[2][4] = 3;
    ExpectDevices(landing, 0x8, 16);
}

INSTANTIATE_TEST_SUITE_P(Schemes, V21Job, ::testing::Values(kV21, kEnhance),
                         [](const ::testing::TestParamInfo<u32>& i) {
                             return std::string(i.param == kV21 ? "V21" : "Enhance");
                         });

}  // namespace
