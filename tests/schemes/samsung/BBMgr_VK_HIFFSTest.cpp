// The HiFFS map-sector scheme (0xD6): the bad-block limit and a
// replacement on the scheme alone; a whole job with image blocks on their
// own blocks or a reserved block from the top down, the two map copies in
// the two lowest good reserved blocks with their sequence numbers and
// checksums, the reserved area's image blocks left out, and the socket
// with more bad blocks than the reserve holds failed alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/GbbmLayout.h"
#include "tests/schemes/samsung/HiffsReference.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// The HiFFS map-sector scheme takes the record's bad-block limit: above 120
// the map sector cannot describe the reserve. Bad blocks 5 and 1023: 1023
// keeps itself, 5 takes 1022.
TEST_F(GbbmLayout, HiffsLimitAndReplacement)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.blk_bad_max = 121;
    bbm_test::ExpectHostError([&] { build(0xD6, p); }, 553, "Too many bad block allowed");
    const auto& log = host.event_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                        "m_blk_bad_max = #121\n"),
              log.end());
    release();
    BadBlockMgr* s = build(0xD6);
    EXPECT_FALSE(power_up(s, {{{5, 1023}, {}, {}, {}}}));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 1022u);
    EXPECT_EQ(phys[1], 5u);
    s->BlockNumTranslate(1003, phys);
    EXPECT_EQ(phys[0], 1003u);
    release();
}

struct HiffsSocket {
    u32 copy1, copy2;            // blocks of map copies 1 and 2
    std::map<u32, u32> moved;    // logical block -> replacement
    std::map<u32, u32> entries;  // map entries that are not "free"
};

// 20 bad blocks allowed: the reserve is blocks 1002 .. 1023, the copies'
// logical blocks 1003 (copy 1) and 1002 (copy 2).
const kit_test::BadLists kBadHiffs = {
    {{}, {998, 1023}, {997, 1002}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    21, 22, 23, 24, 25, 26, 27, 28, 29, 30}}};
const HiffsSocket kHiffs[3] = {
    {1003, 1002, {}, {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}}},
    // 1023 is bad: 998 takes 1022.
    {1003, 1002, {{998, 1022}}, {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}, {21, 0x00FFFFF9}, {20, 998}}},
    // 1002 is bad: the copies move up, 997 takes 1023.
    {1004, 1003, {{997, 1023}}, {{0, 0x00FFFFF9}, {1, 0x00FFFFFC}, {2, 0x00FFFFFC}, {21, 997}}},
};

TEST_F(GbbmJob, HiffsMapSectorsAndReplacements)
{
    factory_bad(kBadHiffs);
    window_make(996, 14);  // image blocks 996 .. 1001, the copies, six reserved blocks
    power_up(0xD6);
    EXPECT_TRUE(
        logged("The two sectors(#1003, #1002) of sector table are reserved as 'BBM map "
               "blocks' and there should be empty in your data file\n"));
    EXPECT_TRUE(
        logged("Image blocks 1002 to 1023 lie in the reserved area and are not programmed"));
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 3; ++i) {
        const HiffsSocket& h = kHiffs[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used = {h.copy1, h.copy2};
        Landing l;
        l.moved = h.moved;
        ExpectBlocks(i, l, 996, 1001, 0, used);
        EXPECT_EQ(dev_page(i, h.copy2, 0), MapSector(1, h.entries, 22));
        Bytes one = MapSector(0, h.entries, 22);
        EXPECT_EQ(dev_page(i, h.copy1, 0), one);
        // The copies differ in the sequence number and a checksum one less.
        for (u32 pg = 1; pg < 64; ++pg) {
            ASSERT_EQ(dev_page(i, h.copy1, pg), window_page(1003, pg)) << "page " << pg;
            ASSERT_EQ(dev_page(i, h.copy2, pg), window_page(1002, pg)) << "page " << pg;
        }
        ExpectErased(i, 990, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 blk : {1002u, 1003u})
        samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, 0);
}

}  // namespace
