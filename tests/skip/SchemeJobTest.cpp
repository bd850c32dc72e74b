// Whole jobs on the simulated programmer: where every logical block lands on
// each device, which pages stay erased, and which sockets fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "tests/skip/SchemeJob.h"

namespace {

using skip_test::SchemeJob;
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> Lists;
using Mark = sim::NandDevice::MarkByte;

using engine_test::ExpectReports;
using engine_test::Report;

struct JobCase {
    const char* name;
    u32 id;
    std::map<std::string, u32> settings;
    Lists bad;                 // factory bad blocks per DUT
    u32 image_blocks;
    Lists landing;             // per DUT: physical block of logical block 0, 1, ...
    std::set<std::pair<u32, u32>> erased;  // (logical block, page) left unprogrammed
    u8 failed;                 // DUTs that fail at power-up
    std::vector<Report> reports;  // socket failures of the whole job
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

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

std::set<std::pair<u32, u32>> Block0Pages(u32 first, u32 last) {
    std::set<std::pair<u32, u32>> s;
    for (u32 pg = first; pg <= last; ++pg)
        s.emplace(0, pg);
    return s;
}

const Lists kBad = {{{}, {1, 2}, {3}, {5}}};
const Lists kSkipLanding = {{{0, 1, 2, 3, 4}, {0, 3, 4, 5, 6}, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4}}};
const Lists kSkipLanding6 = {
    {{0, 1, 2, 3, 4, 5}, {0, 3, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6}, {0, 1, 2, 3, 4, 6}}};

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

TEST_F(SchemeJob, Mlc3LeavesTheBlankPagesOfTheImageErased)
{
    factory_bad(kBad);
    power_up(0x8B);
    image_make(3);
    for (u32 q : {1u, 64u + 7u}) {
        const auto at = m_image.begin() + static_cast<size_t>(q) * kPageBytes;
        std::fill(at, at + kPageBytes, 0xFF);
    }
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][0], 1)) << i;
        EXPECT_TRUE(dev(i).page_erased(kSkipLanding[i][1], 7)) << i;
        EXPECT_EQ(page(i, kSkipLanding[i][1], 8), image_page(1, 8)) << i;
    }
    EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 7\n"), std::string::npos);
}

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
        MarkCase{"ReadBackStyle", 0x8C,
                 {{"BBM RB: BB Mark Style", 4}, {"BBM RB: BB Mark Location", 2}}, 0x0, 0x0, 0x2}),
    [](const ::testing::TestParamInfo<MarkCase>& i) { return std::string(i.param.name); });

// On a 16-bit device the masks setting picks which byte of words 0, 5 and
// the offset word carries the mark.
TEST_F(SchemeJob, SpecialMarkMasksOnA16BitDevice)
{
    struct Case {
        u32 masks;
        u8 bad;  // DUTs on which block 10 counts bad
    } cases[] = {{0, 0x3}, {1, 0x2}, {2, 0x1}};
    sim::NandParams x16;
    x16.geo.bus_width = 16;
    // The device definition turned into a 16-bit one for this test only.
    struct WidthGuard {
        DEVPARMS& parms;
        u8 width;
        ~WidthGuard() { parms.data_width = width; }
    } guard{HYN_H27U1G8F2BTR_J207_TSOP48_DevParms,
            HYN_H27U1G8F2BTR_J207_TSOP48_DevParms.data_width};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.masks);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            prog().socket_fill(i, x16);
        // Words are sent high byte first: spare byte 2w is the high byte of
        // spare word w. DUT 0 marks the high bytes of words 0, 5 and 7,
        // DUT 1 their low bytes.
        dev(0).mark_bad(10, {Mark{0, 0, 0x00}, Mark{0, 10, 0x00}, Mark{0, 14, 0x00}});
        dev(1).mark_bad(10, {Mark{0, 1, 0x00}, Mark{0, 11, 0x00}, Mark{0, 15, 0x00}});
        host().feature_set("Bad Block Marker Offset", 7);
        host().feature_set("Bad Block Mark Masks", c.masks);
        guard.parms.data_width = 16;
        power_up(0x3C);
        const u8* info = m_engine->PrimaryBadBlockInfoGet();
        EXPECT_EQ(info[10], c.bad);
        u32 others = 0;
        for (u32 b = 0; b < 1024; ++b)
            others += b != 10 && info[b] != 0;
        EXPECT_EQ(others, 0u);
        EXPECT_TRUE(host().miscompares().empty());
        m_alg->PowerDown();
        m_module.destroy();
        m_module.unload();
    }
}

// A read job with the read-back window: each chip block of the window lands
// in the image in place or moved down to block 0; bad blocks stay out.
TEST_F(SchemeJob, ReadBackWindowFillsTheImage)
{
    struct Case {
        bool move;
        std::vector<long> chip;  // chip block per image block 0..9, -1 = left alone
    } cases[] = {{false, {-1, -1, -1, -1, 4, 5, -1, 7, 8, -1}},
                 {true, {4, 5, -1, 7, 8, -1, -1, -1, -1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move ? "moved" : "in place");
        // Every device holds the same data, block 6 is bad on DUT 2.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b = 0; b < 10; ++b)
                for (u32 pg = 0; pg < kPages; ++pg) {
                    std::vector<u8> raw(kPageBytes, static_cast<u8>(b * 16 + pg));
                    std::fill(raw.begin() + 2048, raw.end(), 0xFF);
                    dev(i).page_set(b, pg, raw);
                }
        dev(2).mark_bad(6);
        host().feature_set("BBM RB: Move Read Blocks", c.move);
        host().feature_set("BBM RB: Read Chip Blocks From", 4);
        host().feature_set("BBM RB: Total Read Blocks", 5);
        power_up(0x8C);
        image_make(10);
        std::fill(m_image.begin(), m_image.end(), 0x11);
        EXPECT_EQ(read(), OP_PASS);
        for (u32 b = 0; b < 10; ++b) {
            for (u32 pg : {0u, 63u}) {
                const std::vector<u8> got = image_page(b, pg);
                if (c.chip[b] < 0) {
                    EXPECT_EQ(got, std::vector<u8>(kPageBytes, 0x11)) << "image block " << b;
                } else {
                    EXPECT_EQ(got, page(0, static_cast<u32>(c.chip[b]), pg)) << "image block " << b;
                }
            }
        }
        EXPECT_TRUE(host().miscompares().empty());
        m_alg->PowerDown();
        m_module.destroy();
        m_module.unload();
    }
}

}  // namespace
