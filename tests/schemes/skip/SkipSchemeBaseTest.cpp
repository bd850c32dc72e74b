// What the skip schemes share, over tables of several of them: how many
// logical blocks they count, translations past the device, the fixed mark
// arrays, where the image lands on each device in whole jobs, how the
// engine judges the factory marks with each scheme's array, and the layouts
// and memory the generating schemes refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeneratedJob.h"
#include "tests/kit/SkipScheme.h"
#include "tests/schemes/skip/SkipJob.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::BadLists;
using skip_test::MarkCodes;
using skip_test::SkipSchemeTest;

TEST_F(SkipSchemeTest, SchemesUnderOtherNamesCountLikeSkipBadBlocks)
{
    struct Case {
        u32 id;
        u32 count, full_count;  // NumBlocksProgGet with 8 image blocks and a whole device
    } cases[] = {{0x1, 8, 1004},  {0x17, 8, 1004}, {0x96, 8, 1004}, {0xC0, 8, 1004},
                 {0xFB, 8, 1004}, {0xF2, 9, 1005}, {0xB5, 8, 1004}, {0x116, 8, 1004},
                 {0x3C, 8, 1004}, {0x62, 8, 1004}, {0x8A, 8, 1004}, {0xB0, 8, 1004},
                 {0xBA, 8, 1004}, {0x8B, 8, 1004}, {0xFE, 8, 1004}};
    host.feature_set("Bad Block Marker Offset", 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->NumBlocksProgGet(), c.count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.count);
        release();

        s = build(c.id);
        EXPECT_EQ(s->NumBlocksProgGet(), c.full_count);
        EXPECT_EQ(s->NumBlocksReadGet(), c.full_count);
        release();
    }
}

TEST_F(SkipSchemeTest, TranslationBeyondTheDeviceIsError40)
{
    // 20 bad blocks on socket index 2 and one block more than the room: the
    // ReedSolomon count reaches the device end there.
    BadLists bad;
    for (u32 b = 0; b < 20; ++b)
        bad[2].push_back(100 + b);
    const u32 ids[] = {0x17, 0xF2, 0x3C, 0xFE, 0x62};
    host.feature_set("Bad Block Marker Offset", 0);
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr* s = build(id);
        power_up(s, bad);
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(1003, phys);
        EXPECT_EQ(phys[2], 1023u);
        ExpectHostError([&] { s->BlockNumTranslate(1004, phys); }, 40);
        release();
    }
    EXPECT_EQ(host.errors().back().file, "BBMgr_Skip_MLC");
}

TEST_F(SkipSchemeTest, FixedMarkArraysOfTheProtectedAndRenamedSchemes)
{
    struct Case {
        u32 id;
        u8 width;
        bool special;  // judged by the engine with the array
        u32 entries;
        std::map<u32, u16> codes;
    } cases[] = {
        {0x58, 8, false, 64, {{5, 4}, {21, 4}, {37, 4}, {53, 4}, {63, 15}}},
        {0x58, 16, false, 64, {{0, 1}, {63, 15}}},
        {0x5E, 8, false, 64, {{5, 3}, {63, 15}}},
        {0x5E, 16, false, 64, {{0, 1}, {63, 15}}},
        {0x96, 8, true, 64, {{5, 3}, {63, 15}}},
    };
    host.feature_set("Required good block area: Start block", 0);
    host.feature_set("Required good block area: Number of blocks", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "scheme 0x" << std::hex << c.id << " x" << std::dec << int(c.width));
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->HasSpecialBBmark(), c.special);
        ASSERT_NE(s->GetSpecialBBmark(), nullptr);
        EXPECT_EQ(MarkCodes(s->GetSpecialBBmark(), c.entries), c.codes);
        release();
    }
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.bus_width = 16;
    BadBlockMgr* s = build(0x96, p, false);
    ExpectHostError([&] { s->Initialize(); }, 553,
                    "device data width specified niether 16 nor 8!?");
    release();
    EXPECT_EQ(host.allocations_live(), 0u);
}

TEST_F(SkipSchemeTest, NoMemoryForAMarkArrayIsReported)
{
    host.feature_set("Bad Block Marker Offset", 7);
    const u32 ids[] = {0x3C, 0x58, 0x96};
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr* s = build(id, false);
        // The base lists come from the heap; the array is the only host
        // memory Initialize asks for.
        host.malloc_refuse_after(0);
        ExpectHostError([&] { s->Initialize(); }, 553, "No memory for the bad block mark array");
        host.malloc_allow();
        release();
    }
}

// Whole jobs under the skip rule, for the schemes that place like "Skip Bad
// Blocks" under other names.
namespace other_names {

using kit_test::Landing;
using skip_test::SchemeJob;
using skip_test::placement::Block0Pages;
using skip_test::placement::ExpectSkipLanding;
using skip_test::placement::kBad;
using skip_test::placement::Pages;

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

}  // namespace other_names

// Whole jobs on the simulated programmer: where every logical block lands on
// each device, which pages stay erased, and which sockets fail.
namespace jobs {

using skip_test::SchemeJob;
using skip_test::jobs::Block0Pages;
using skip_test::jobs::kBad;
using skip_test::jobs::kSkipLanding;
using skip_test::jobs::kSkipLanding6;
using skip_test::jobs::Lists;
using Mark = sim::NandDevice::MarkByte;

using engine_test::ExpectReports;
using engine_test::Report;

struct JobCase {
    const char* name;
    u32 id;
    std::map<std::string, u32> settings;
    Lists bad;  // factory bad blocks per DUT
    u32 image_blocks;
    Lists landing;                         // per DUT: physical block of logical block 0, 1, ...
    std::set<std::pair<u32, u32>> erased;  // (logical block, page) left unprogrammed
    u8 failed;                             // DUTs that fail at power-up
    std::vector<Report> reports;           // socket failures of the whole job
};

void PrintTo(const JobCase& c, std::ostream* os)
{
    *os << c.name;
}

class SkipSchemeJob : public SchemeJob, public ::testing::WithParamInterface<JobCase> {};

TEST_P(SkipSchemeJob, PlacesTheImageOnEachDevice)
{
    const JobCase& c = GetParam();
    for (const auto& s : c.settings)
        host().feature_set(s.first, s.second);
    factory_bad(c.bad);
    power_up(c.id);
    EXPECT_EQ(host().failed_dut_mask(), c.failed);
    image_make(c.image_blocks);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    ExpectReports(host().miscompares(), c.reports);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (c.failed & (1u << i))
            continue;
        std::set<u32> used;
        for (u32 lb = 0; lb < c.landing[i].size(); ++lb) {
            const u32 pb = c.landing[i][lb];
            used.insert(pb);
            for (u32 pg = 0; pg < kPages; ++pg) {
                SCOPED_TRACE(testing::Message() << "DUT " << i << " logical " << lb << " block "
                                                << pb << " page " << pg);
                if (c.erased.count({lb, pg})) {
                    EXPECT_TRUE(dev(i).page_erased(pb, pg));
                } else {
                    ASSERT_EQ(page(i, pb, pg), image_page(lb, pg));
                }
            }
        }
        // Nothing else on the device was written.
        for (u32 pb = 0; pb < 64; ++pb) {
            if (!used.count(pb) && !dev(i).factory_bad_blocks().count(pb)) {
                EXPECT_TRUE(dev(i).page_erased(pb, 0)) << "DUT " << i << " block " << pb;
            }
        }
    }
    m_alg->PowerDown();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SkipSchemeJob,
    ::testing::Values(
        JobCase{"SkipBadBlocks", 0x1, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        JobCase{"Morvek", 0x17, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        JobCase{"Monahans", 0xC0, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        JobCase{"BCH24EC", 0xFB, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        JobCase{"ReedSolomon", 0xF2, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        JobCase{"Sorbanth",
                0x96,
                {},
                {},
                6,
                {{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}},
                {},
                0,
                {}},
        JobCase{"ZonedSkip", 0x15, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        JobCase{"ZonedSkip2", 0x36, {}, kBad, 6, kSkipLanding6, {}, 0, {}},
        // Block 0 bad on DUT 3: that socket fails, the others go on.
        JobCase{"SkipBlock0Bad",
                0x1,
                {},
                {{{}, {1, 2}, {3}, {0}}},
                5,
                kSkipLanding,
                {},
                0x8,
                {{AlgorithmTypes::READ, 0x8, 0, 1}}},
        // Block 0 in place; a bad block 0 (see the scheme's own tests).
        JobCase{"CheckImageEcc", 0xFE, {}, kBad, 5, kSkipLanding, {}, 0, {}},
        // Blocks 0 to 9 must be good: DUT 2 fails for block 3.
        JobCase{"Galdruss",
                0x58,
                {},
                {{{}, {12}, {3}, {10}}},
                5,
                {{{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}, {}, {0, 1, 2, 3, 4}}},
                {},
                0x4,
                {{AlgorithmTypes::READ, 0x4, 0x3000, 1}}},
        JobCase{"RequiredGood",
                0x5E,
                {{"Required good block area: Start block", 3},
                 {"Required good block area: Number of blocks", 2}},
                kBad,
                5,
                {{{0, 1, 2, 3, 4}, {0, 3, 4, 5, 6}, {}, {0, 1, 2, 3, 4}}},
                {},
                0x4,
                {{AlgorithmTypes::READ, 0x4, 0x3000, 1}}},
        JobCase{"PrivateArea",
                0x6B,
                {{"Blocks of Private Area", 3}},
                kBad,
                5,
                {{{0, 1, 2}, {0, 3, 4}, {0, 1, 2}, {0, 1, 2}}},
                {},
                0,
                {}},
        JobCase{"Block0Only", 0xD1, {}, kBad, 5, {{{0}, {0}, {0}, {0}}}, {}, 0, {}},
        JobCase{"Mlc", 0x62, {}, kBad, 5, kSkipLanding, Block0Pages(2, 5), 0, {}},
        JobCase{"Mlc2", 0x8A, {}, kBad, 5, kSkipLanding, Block0Pages(4, 9), 0, {}},
        JobCase{"Mlc4", 0xB0, {}, kBad, 5, kSkipLanding, Block0Pages(4, 9), 0, {}},
        JobCase{"Mlc5", 0xBA, {}, kBad, 5, kSkipLanding, Block0Pages(4, 9), 0, {}}),
    [](const ::testing::TestParamInfo<JobCase>& i) { return std::string(i.param.name); });

// The engine judges the factory marks with each scheme's mark array: a
// block is bad on the sockets whose marks match what the array asks for.
struct MarkCase {
    const char* name;
    u32 id;
    std::map<std::string, u32> settings;
    u8 bad10, bad11, bad12;  // DUTs on which blocks 10, 11 and 12 count bad
};

void PrintTo(const MarkCase& c, std::ostream* os)
{
    *os << c.name;
}

class SchemeMarks : public SchemeJob, public ::testing::WithParamInterface<MarkCase> {};

// Block 10: DUT 0 marks bytes 0, 5 and 7, DUT 1 bytes 0 and 5, DUT 2 byte 0.
// Block 11: DUT 3 byte 5 only. Block 12: DUT 1 byte 2 only.
TEST_P(SchemeMarks, JudgeEachSocketsMarks)
{
    const MarkCase& c = GetParam();
    dev(0).mark_bad(10, {Mark{0, 0, 0x00}, Mark{0, 5, 0x00}, Mark{0, 7, 0x00}});
    dev(1).mark_bad(10, {Mark{0, 0, 0x00}, Mark{0, 5, 0x00}});
    dev(2).mark_bad(10, {Mark{0, 0, 0x00}});
    dev(3).mark_bad(11, {Mark{1, 5, 0x7E}});
    dev(1).mark_bad(12, {Mark{0, 2, 0x00}});
    for (const auto& s : c.settings)
        host().feature_set(s.first, s.second);
    power_up(c.id);
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    EXPECT_EQ(info[10], c.bad10);
    EXPECT_EQ(info[11], c.bad11);
    EXPECT_EQ(info[12], c.bad12);
    for (u32 b = 0; b < 1024; ++b) {
        if (b < 10 || b > 12) {
            ASSERT_EQ(info[b], 0) << "block " << b;
        }
    }
    // A block bad on a socket is listed for that socket only.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(scheme()->m_bad_blk_listed[i],
                  u32(((c.bad10 >> i) & 1) + ((c.bad11 >> i) & 1) + ((c.bad12 >> i) & 1)))
            << "DUT " << i;
    EXPECT_TRUE(host().miscompares().empty());
    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SchemeMarks,
    ::testing::Values(
        // The engine's own mark: spare byte 0.
        MarkCase{"SkipBadBlocks", 0x1, {}, 0x7, 0x0, 0x0},
        // Words 0, 5 and the offset word must all be marked.
        MarkCase{"SpecialMarkOffset7", 0x3C, {{"Bad Block Marker Offset", 7}}, 0x1, 0x0, 0x0},
        MarkCase{"SpecialMarkOffset5", 0x3C, {{"Bad Block Marker Offset", 5}}, 0x3, 0x0, 0x0},
        // Spare byte 5 alone.
        MarkCase{"Sorbanth", 0x96, {}, 0x3, 0x8, 0x0},
        // The read-back scheme's own style and location: any mark at byte 2.
        MarkCase{"ReadBackStyle",
                 0x8C,
                 {{"BBM RB: BB Mark Style", 4}, {"BBM RB: BB Mark Location", 2}},
                 0x0,
                 0x0,
                 0x2}),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

}  // namespace jobs

// Layouts the generating schemes refuse before anything is programmed, and
// a host without memory.
namespace refused {

using generated_test::GeneratedJob;

struct Refused {
    const char* name;
    u32 id;
    const char* file;
};

class RefusedLayoutJob : public GeneratedJob, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedLayoutJob, InitializeReportsTheLayoutBeforeProgramming)
{
    const Refused& c = GetParam();
    host().feature_set("Orvantile2 - language cnt", 4);
    try {
        start(c.id);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u) << e.text();
        EXPECT_EQ(e.file, c.file);
    }
    image_make(2);
    int result = OP_PASS;
    try {
        result = program();
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
        result = OP_PROG_FAIL;
    }
    EXPECT_NE(result, OP_PASS);
    EXPECT_EQ(prog().counters().programs, 0u);
    EXPECT_EQ(prog().counters().erases, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLayoutJob,
    ::testing::Values(Refused{"PartitionTable", 0xB7, "BBMgr_Skip_Partition_Table"},
                      Refused{"Orvantile2", 0x33, "BBMgr_Orvantile2"},
                      Refused{"Orvantile2_1", 0x41, "BBMgr_Orvantile2_1_27"}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

class SchemeMemory : public bbm_test::SchemeTest {};

// A host that gives no memory gets an error report, never a write through a
// null buffer.
TEST_F(SchemeMemory, NoHostMemoryIsAnErrorReport)
{
    for (u32 n = 1; n <= 9; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        host.feature_set(p + " Start", n);
        host.feature_set(p + " End", n);
        host.feature_set(p + " Length", 1);
    }
    const u32 ids[] = {0x10B, 0xB7, 0x33, 0x41};
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr* s = build(id, false);
        host.malloc_refuse_after(0);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, 553);
        host.malloc_allow();
        release();
    }
}

}  // namespace refused

}  // namespace
