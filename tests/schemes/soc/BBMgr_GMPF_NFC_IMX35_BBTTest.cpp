// "Generic MPF NFC BBT ECC": without the table setting the image handed out
// as it is, the table block the highest good block of the last partition,
// and whole jobs on each device with and without the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/schemes/soc/ImxSectorJob.h"

namespace {

using namespace imxsector_test;
using table_test::Rs9TablePage;

TEST_F(ImxSectorTest, Imx35WithoutTheTableHandsOutTheImage)
{
    host.feature_set("BBT Enabled", 1);
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 4}});
    BadBlockMgr* s = build(kImx35);
    ASSERT_FALSE(power_up(s, {{{1023}, {}, {}, {}}}));
    // The last partition skips its bad blocks like the others.
    EXPECT_EQ(Phys(s, 1022, 0), 1022u);
    EXPECT_EQ(Phys(s, 103, 0), 103u);
    window_make(1024);
    host.event_log_clear();
    BadBlockMgr::DATA_MODE_E mode;
    EXPECT_EQ(pages(s, 1023, 0, mode)[2], image_page(1024, 1023, 0));
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"PageDataGet Blk:1023 P:0 S:2112 BBT-enabled? 1"});
}

TEST_F(ImxSectorTest, Imx35TableBlockIsTheHighestGoodBlockOfTheLastPartition)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 1}});
    BadBlockMgr* s = build(kImx35);
    host.event_log_clear();
    ASSERT_FALSE(power_up(s, {{{5, 500, 1023}, {}, {}, {}}}));
    EXPECT_EQ(Phys(s, 1023, 0), 1022u);
    EXPECT_EQ(Phys(s, 1023, 1), 1023u);
    EXPECT_EQ(Phys(s, 5, 0), 6u);
    u32 phys[MAX_SOCKET_NUM] = {};
    EXPECT_EQ(s->GetNumBlocksPreProg(), 1);
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 1023);
    EXPECT_EQ(phys[0], 1022u);
    const std::vector<std::string>& log = host.event_log();
    for (const char* line :
         {"Mapped socket: 4  BB/PP-table blocks to: 1022 ", "SKT:4, Blocks mapped 5 --> 6",
          "SKT:4, Blocks mapped 500 --> Not used", "SKT:4, Blocks mapped 1023 --> 1022",
          "PreProgram (BB-table) Block # 1023 "})
        EXPECT_TRUE(std::find(log.begin(), log.end(), line) != log.end()) << line;
}

// Partition 0 [0,31] with 28 image blocks, partition 1 [32,63] whose last
// two blocks are written in place, its highest good block the table block,
// programmed before the image.
TEST_F(ImxSectorJob, Imx35TablesAndImageOnEachDeviceThenReadBack)
{
    SetUpJob({{0, 31, 28}, {32, 63, 2}}, {{{}, {5, 62}, {10, 63}, {2, 3, 4, 30, 31}}});
    power_up(kImx35);
    // Index 2: its table block would be image block 62; index 3: five bad
    // blocks in partition 0, which keeps four in reserve.
    ASSERT_EQ(host().failed_dut_mask(), 0xC);
    EXPECT_TRUE(logged("Too many bad (1) blocks in partition 1 on DUT2"));
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT1 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_TRUE(logged("PreProgram (BB-table) Block # 63 "));
    EXPECT_EQ(verify(), 0);

    auto table = [&](const std::vector<u32>& bad, const char* sig, u32 logical) {
        std::vector<Bytes> pages = ImageBlock(logical);
        pages[0] = Rs9TablePage(bad, 64, sig);
        return pages;
    };
    Blocks want;
    for (u32 l = 0; l < 28; ++l) {
        Image(want, 0, l, l);
        Image(want, 1, l, l < 5 ? l : l + 1);
    }
    want[0][63] = table({}, "Bbt0", 63);
    want[0][62] = table({}, "1tbB", 62);
    // Block 62 is bad on index 1: no mirror there.
    want[1][63] = table({5, 62}, "Bbt0", 63);
    ExpectBlocks(want, 0xC);

    ReadBackWithAFreshDevice("Fresh and Reprogram devices are mixed 3", 0xC);
    EXPECT_TRUE(scheme()->IsListedBad(1, 5));
    EXPECT_TRUE(scheme()->IsListedBad(1, 62));
    EXPECT_FALSE(scheme()->IsListedBad(0, 7));
    EXPECT_EQ(verify(), 0);
}

// With "BBT Enabled" 1 the last partition skips its bad blocks like the
// others and no table is written anywhere.
TEST_F(ImxSectorJob, Imx35WithoutTheTableWritesTheImageAlone)
{
    host().feature_set("BBT Enabled", 1);
    SetUpJob({{0, 31, 28}, {32, 63, 4}}, {{{}, {33}, {5, 40}, {63}}});
    power_up(kImx35);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    Blocks want;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 l = 0; l < 28; ++l)
            Image(want, i, l, i == 2 && l >= 5 ? l + 1 : l);
        for (u32 l = 32; l < 36; ++l)
            Image(want, i, l, i == 1 && l >= 33 ? l + 1 : l);
    }
    ExpectBlocks(want, 0);
}

}  // namespace
