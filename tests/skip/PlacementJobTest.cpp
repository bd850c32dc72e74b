// Where the image lands around bad blocks for the skip schemes, which pages
// stay erased and which sockets fail: whole jobs, read back from the devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "bbm/BBMgr_Skip.h"
#include "tests/skip/SchemeJob.h"

namespace {

using kit_test::Landing;
using skip_test::SchemeJob;
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;
typedef std::set<std::pair<u32, u32>> Pages;

// Bad blocks that move every socket's data differently.
const BadLists kBad = {{{}, {1, 2}, {3, 10}, {5}}};
// Where logical blocks 0..7 land on each socket under the skip rule.
const u32 kSkipLanding[MAX_SOCKET_NUM][8] = {{0, 1, 2, 3, 4, 5, 6, 7},
                                             {0, 3, 4, 5, 6, 7, 8, 9},
                                             {0, 1, 2, 4, 5, 6, 7, 8},
                                             {0, 1, 2, 3, 4, 6, 7, 8}};

void ExpectSkipLanding(const Landing& r, u32 blocks)
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(r.landed[i].size(), blocks) << "socket " << i;
        for (u32 lb = 0; lb < blocks; ++lb)
            EXPECT_EQ(r.landed[i].at(kSkipLanding[i][lb]), lb) << "socket " << i << " block " << lb;
    }
}

Pages Block0Pages(u32 first, u32 last)
{
    Pages s;
    for (u32 pg = first; pg <= last; ++pg)
        s.emplace(0, pg);
    return s;
}

struct NameCase {
    const char* name;
    u32 id;
    Pages left_out;                     // the MLC schemes leave pages of logical block 0 out
    std::vector<u32> mark_bytes = {0};  // spare bytes of the factory mark
};
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkipUnderOtherNames : public SchemeJob, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SkipUnderOtherNames, PlaceLikeSkipBadBlocks)
{
    const NameCase& c = GetParam();
    host().feature_set("Bad Block Marker Offset", 0);
    std::vector<sim::NandDevice::MarkByte> mark;
    for (u32 pg : {0u, 1u})
        for (u32 byte : c.mark_bytes)
            mark.push_back({pg, byte, 0x00});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : kBad[i])
            dev(i).mark_bad(b, mark);
    power_up(c.id);
    image_make(8);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    const Landing r = landing();
    ExpectSkipLanding(r, 8);
    EXPECT_EQ(r.left_out, c.left_out);
    // Read takes every page back from its image position.
    u8* dst = nullptr;
    scheme()->PageDataGetRead(0, 4, dst, m_window);
    EXPECT_EQ(dst, window_page_p(0, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipUnderOtherNames,
    ::testing::Values(NameCase{"SkipBadBlocks", 0x1, {}}, NameCase{"Morvek", 0x17, {}},
                      NameCase{"Sorbanth", 0x96, {}, {5}}, NameCase{"Monahans", 0xC0, {}},
                      NameCase{"BCH24EC", 0xFB, {}}, NameCase{"ReedSolomon", 0xF2, {}},
                      NameCase{"SkipB5", 0xB5, {}}, NameCase{"Skip116", 0x116, {}},
                      NameCase{"Skip3C", 0x3C, {}, {0, 5}},
                      NameCase{"Mlc", 0x62, Block0Pages(2, 5)},
                      NameCase{"Mlc2", 0x8A, Block0Pages(4, 9)},
                      NameCase{"Mlc4", 0xB0, Block0Pages(4, 9)},
                      NameCase{"Mlc5", 0xBA, Block0Pages(4, 9)}, NameCase{"Mlc3", 0x8B, {}},
                      NameCase{"CheckImageEcc", 0xFE, {}}),
    [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.name); });

struct AreaCase {
    const char* name;
    u32 id;
    u32 start, count;  // required-good area settings (RGB only)
    BadLists bad;
    u8 failed;
    u32 address;  // of the failure report
    u32 landing_s1_lb3;
    const char* debug;  // the refusal on the debug channel and in the event log
};
void PrintTo(const AreaCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProtectedArea : public SchemeJob, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(ProtectedArea, FailsExactlyTheSocketWithABadBlockThere)
{
    const AreaCase& c = GetParam();
    host().feature_set("Required good block area: Start block", c.start);
    host().feature_set("Required good block area: Number of blocks", c.count);
    factory_bad(c.bad);
    rt::debug_clear();
    power_up(c.id);
    image_make(4);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_NE(rt::debug_text().find(c.debug), std::string::npos) << rt::debug_text();
    EXPECT_EQ(host().failed_dut_mask(), c.failed);
    ASSERT_FALSE(host().miscompares().empty());
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().miscompares()[0].address, c.address);
    EXPECT_EQ(host().miscompares()[0].data, 1)
        << "a scheme's socket failure, as the others report it";
    EXPECT_TRUE(logged(c.debug)) << c.debug;
    // A block in the area counts as found but is not listed.
    BadBlockMgr* s = scheme();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (c.failed & (1u << i)) {
            EXPECT_EQ(s->m_bad_blk_found[i], c.bad[i].size());
            EXPECT_LT(s->m_bad_blk_listed[i], c.bad[i].size());
        } else {
            EXPECT_EQ(s->m_bad_blk_listed[i], c.bad[i].size());
        }
    }
    if (!(c.failed & 0x2)) {
        EXPECT_EQ(landing().landed[1].at(c.landing_s1_lb3), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProtectedArea,
    ::testing::Values(
        // Galdruss: blocks 0 to 9. Block 3 fails socket index 1; block 10 is skipped.
        AreaCase{"GaldrussBlock3",
                 0x58,
                 0,
                 0,
                 {{{}, {3}, {10}, {}}},
                 0x2,
                 0x3000,
                 0,
                 "BBMgr_Skip_Galdruss::ReportBadBlock() ERROR:  badblk#3 found within the "
                 "block#0~#9 is not allowed\n"},
        AreaCase{"GaldrussBlock9",
                 0x58,
                 0,
                 0,
                 {{{}, {9, 12}, {}, {}}},
                 0x2,
                 0x9000,
                 0,
                 "BBMgr_Skip_Galdruss::ReportBadBlock() ERROR:  badblk#9 found within the "
                 "block#0~#9 is not allowed\n"},
        // RGB: blocks 100 to 109; 99 and 110 are listed and skipped.
        AreaCase{"RequiredGood",
                 0x5E,
                 100,
                 10,
                 {{{}, {99, 110}, {105}, {109}}},
                 0xC,
                 105 * 4096,
                 3,
                 "BBMgr_Skip_RGB::ReportBadBlock() ERROR:  badblk#105 found within the "
                 "block#100~#109 is not allowed\n"}),
    [](const ::testing::TestParamInfo<AreaCase>& i) { return std::string(i.param.name); });

TEST_F(SchemeJob, PrivateAreaWritesAtMostItsBlocks)
{
    host().feature_set("Blocks of Private Area", 5);
    factory_bad(kBad);
    power_up(0x6B);
    image_make(8);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    // Five logical blocks on every socket; bad blocks push the last ones
    // beyond the area.
    const Landing r = landing();
    ExpectSkipLanding(r, 5);
    EXPECT_EQ(r.landed[1].rbegin()->first, 6u);
}

TEST_F(SchemeJob, Block0OnlyProgramsBlock0Alone)
{
    host().BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, 1023, 0);
    host().BlockSelectCommit();
    factory_bad(kBad);
    start(0xD1);
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 0));
    for (u32 b = 1; b < 1023; ++b)
        ASSERT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    // The last block keeps the host's choice.
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1023));
    m_alg->PowerUp();
    image_make(8);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    const Landing r = landing();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(r.landed[i].size(), 1u);
        EXPECT_EQ(r.landed[i].at(0), 0u);
    }
}

TEST_F(SchemeJob, CheckImageEccKeepsBlock0InPlace)
{
    // Block 0 bad on socket index 1 fails no socket: logical 0 stays on
    // physical 0 everywhere, and the skip rule counts block 0 as bad for
    // the rest (logical 1 on physical 2, past block 1).
    factory_bad({{{}, {0, 4}, {3}, {}}});
    power_up(0xFE);
    EXPECT_TRUE(scheme()->NeedBBMStyleErase());
    image_make(4);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0x0);
    EXPECT_TRUE(host().miscompares().empty());
    for (const std::string& line : host().event_log())
        EXPECT_EQ(line.find("Block 0 is bad"), std::string::npos) << line;
    const Landing r = landing();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(r.landed[i].at(0), 0u) << i;
    EXPECT_EQ(r.landed[1].at(2), 1u);
    EXPECT_EQ(r.landed[1].at(5), 3u);
    EXPECT_EQ(r.landed[2].at(4), 3u);
    // The translation itself does not look at the lists for block 0.
    u32 phys[MAX_SOCKET_NUM];
    static_cast<BBMgr_Skip*>(scheme())->BlockNumTranslate(0, phys, 7);
    EXPECT_EQ(phys[1], 0u);
    scheme()->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[1], 2u);
}

TEST_F(SchemeJob, Mlc3LeavesBlankPagesErasedInProgramRunsOnly)
{
    factory_bad(kBad);
    power_up(0x8B);
    image_make(2);
    window_stamp();
    for (auto pg : {std::make_pair(0u, 1u), std::make_pair(1u, 7u), std::make_pair(1u, 8u)})
        std::memset(window_page_p(pg.first, pg.second), 0xFF, kPageBytes);
    window_page_p(1, 8)[kPageBytes - 1] = 0xFE;  // the last spare byte differs
    host().image_set(m_image);
    rt::debug_clear();
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);
    const Landing r = landing();
    ExpectSkipLanding(r, 2);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][0], 1)) << i;
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][1], 7)) << i;
        EXPECT_EQ(page(i, kSkipLanding[i][1], 8), window_page(1, 8)) << i;
    }
    // Verify asks for every page, the blank ones too.
    rt::debug_clear();
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(rt::debug_text().find("Page Skip"), std::string::npos) << rt::debug_text();
}

}  // namespace
