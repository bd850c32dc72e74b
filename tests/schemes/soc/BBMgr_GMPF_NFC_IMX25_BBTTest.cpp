// "Generic MPF NFC IMX25 BBT": the table in the top four blocks of the last
// partition with the failures around them, the mark array, the table
// blocks' other pages erased, and whole jobs on each device with a
// programmed set read back with a fresh device in one socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/schemes/soc/ImxSectorJob.h"

namespace {

using namespace imxsector_test;
using ref::Hex;
using table_test::Rs9TablePage;

TEST_F(ImxSectorTest, Imx25TopFourBlocksAndTheirFailures)
{
    struct Case {
        const char* what;
        Part parts[2];
        std::vector<u32> bad;  // on socket index 0
        std::map<u32, u32> map;
        u8 failed;
        u32 address;
    } cases[] = {
        {"bad 1023 and 1020",
         {{0, 999, 990}, {1000, 1023, 4}},
         {1020, 1023},
         {{1023, 1022}, {1022, 1021}, {1021, 1019}, {1020, 1018}},
         0,
         0},
        {"six bad at the end: 1023 lands six below",
         {{0, 999, 990}, {1000, 1023, 4}},
         {1018, 1019, 1020, 1021, 1022, 1023},
         {{1023, 1017}},
         0x1,
         6},
        {"a last partition of two blocks fails every socket",
         {{0, 999, 990}, {1022, 1023, 2}},
         {},
         {{1023, 1023}, {1022, 1022}},
         0xF,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.event_log_clear();
        host.miscompares_clear();
        PartitionsSet(host, {c.parts[0], c.parts[1]});
        BadBlockMgr* s = build(kImx25);
        power_up(s, {{c.bad, {}, {}, {}}});
        for (const auto& m : c.map)
            EXPECT_EQ(Phys(s, m.first, 0), m.second) << m.first;
        u8 failed = 0;
        for (const auto& r : host.miscompares()) {
            failed |= r.dut_mask;
            EXPECT_EQ(r.address, c.address);
            EXPECT_EQ(r.data, 0x4444);
        }
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(host.miscompares().size(), c.failed == 0xF ? 4u : c.failed ? 1u : 0u);
        const std::vector<std::string>& log = host.event_log();
        EXPECT_EQ(std::find(log.begin(), log.end(),
                            "Too many bad (" + std::to_string(c.address) +
                                ") blocks in part 1 on DUT4") != log.end(),
                  c.failed != 0);
        release();
    }
}

// The mark array: spare byte 0, and the byte the job names.
TEST_F(ImxSectorTest, Imx25MarkArray)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 4}});
    host.feature_set("Bad Block Marker Offset", 6);
    BadBlockMgr* s = build(kImx25);
    ASSERT_TRUE(s->HasSpecialBBmark());
    const u16* m = s->GetSpecialBBmark();
    for (u32 k = 0; k < 63; ++k)
        EXPECT_EQ(m[k], k == 0 || k == 6 ? 3 : 0) << k;
    EXPECT_EQ(m[63], 15);
}

TEST_F(ImxSectorTest, Imx25OtherPagesOfTheTableBlocksAreErased)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 4}});
    BadBlockMgr* s = build(kImx25);
    ASSERT_FALSE(power_up(s, {{{}, {1023}, {}, {}}}));
    window_make(1024);
    for (u32 blk : {1022u, 1023u}) {
        BadBlockMgr::DATA_MODE_E mode;
        const std::vector<const u8*> got = pages(s, blk, 1, mode);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            ASSERT_NE(got[i], nullptr);
            EXPECT_EQ(Bytes(got[i], got[i] + 2112), Bytes(2112, 0xFF)) << blk << " " << i;
        }
    }
    // The lower two of the four take the image.
    BadBlockMgr::DATA_MODE_E mode;
    m_window.img_offset_lo = 1020ull * 64 * 2112;
    m_window.beg_blk = 1020;
    EXPECT_EQ(pages(s, 1021, 3, mode)[0], &m_image[(64 + 3) * 2112]);
}

// Partition 0 [0,31] with 28 image blocks, partition 1 [32,63]: its top four
// blocks on the four highest good blocks, the table in 63 and 62.
TEST_F(ImxSectorJob, Imx25TablesAndImageOnEachDeviceThenReadBack)
{
    SetUpJob({{0, 31, 28}, {32, 63, 4}}, {{{}, {5, 63}, {10, 61, 62}, {58, 59, 60, 61, 62, 63}}});
    power_up(kImx25);
    // Index 3: its four highest good blocks reach 57, six below 63.
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Too many bad (6) blocks in part 1 on DUT1"));
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].address, 6u);
    EXPECT_EQ(host().miscompares()[0].data, 0x4444);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);

    const std::vector<Bytes> erased(7, Bytes(2112, 0xFF));
    auto table = [&](const std::vector<u32>& bad, const char* sig) {
        std::vector<Bytes> pages = {Rs9TablePage(bad, 64, sig)};
        pages.insert(pages.end(), erased.begin(), erased.end());
        return pages;
    };
    Blocks want;
    const std::vector<u32> bad[3] = {{}, {5, 63}, {10, 61, 62}};
    // Top four: logical 63, 62, 61, 60 on each socket.
    const u32 top[3][4] = {{63, 62, 61, 60}, {62, 61, 60, 59}, {63, 60, 59, 58}};
    const u32 skip[3] = {28, 5, 10};  // first logical block moved up by one
    for (int i = 0; i < 3; ++i) {
        for (u32 l = 0; l < 28; ++l)
            Image(want, i, l, l < skip[i] ? l : l + 1);
        want[i][top[i][0]] = table(bad[i], "Bbt0");
        want[i][top[i][1]] = table(bad[i], "1tbB");
        Image(want, i, 61, top[i][2]);
        Image(want, i, 60, top[i][3]);
    }
    ExpectBlocks(want, 0x8);
    // The text's codes of an empty table.
    EXPECT_EQ(Bytes(want[0][63][0].begin() + 519, want[0][63][0].begin() + 528),
              Hex("C8 7C A1 AC F5 D9 62 B7 EB"));

    ReadBackWithAFreshDevice("Fresh and Reprogram devices are mixed 3", 0x8);
    EXPECT_TRUE(scheme()->IsListedBad(1, 5));
    EXPECT_TRUE(scheme()->IsListedBad(1, 63));
    EXPECT_TRUE(scheme()->IsListedBad(2, 61));
    EXPECT_FALSE(scheme()->IsListedBad(0, 7));
    EXPECT_EQ(verify(), 0);
}

}  // namespace
