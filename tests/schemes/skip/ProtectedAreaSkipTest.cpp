// The skip schemes with an area that must hold no bad block: what they
// refuse on their own, and the socket a bad block in the area fails in a
// whole job.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/kit/SkipScheme.h"
#include "tests/schemes/skip/SkipJob.h"

namespace {

using bbm_test::ExpectHostError;
using kit_test::Landing;
using skip_test::SchemeJob;
using skip_test::SkipSchemeTest;
using skip_test::placement::BadLists;

TEST_F(SkipSchemeTest, ProtectedAreaSchemesRefuseWhatTheyCannotHold)
{
    // RGB needs both settings; the three area schemes need 64 spare words.
    host.feature_set("Required good block area: Start block", 5);
    BadBlockMgr* s = build(0x5E, false);
    ExpectHostError([&] { s->Initialize(); }, 553,
                    "Missed Special Feature 'Required good block area: Number of blocks'");
    release();
    host.feature_erase("Required good block area: Start block");
    host.feature_set("Blocks of Private Area", 10);
    const u32 ids[] = {0x58, 0x5E, 0x6B};
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.page_size = 512;
        p.spare_size = 16;
        s = build(id, p, false);
        ExpectHostError([&] { s->Initialize(); }, 553,
                        "Only Large page devices supportted by this BBM now");
        release();
    }
}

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

}  // namespace
