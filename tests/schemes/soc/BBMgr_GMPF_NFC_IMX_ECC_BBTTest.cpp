// "Generic MPF NFC_IMX_ECC & BBT": the table page and block, the read-back
// of tables, and whole jobs: the table block programmed before the image on
// each device, then the programmed set read back with a fresh device in one
// socket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schemes/soc/ImxNfcBbt.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/soc/SmallDevice.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;
using imx_test::kImx64;

const u32 kImx = 0xAD;

class ImxBbtTest : public MapSchemeTest {
protected:
    // An image of the last two blocks, page 0 of block 1023 carrying the
    // table header, the other bytes a pattern.
    void image_make(bool header = true)
    {
        m_image.assign(2u * 64 * 2112, 0);
        for (size_t k = 0; k < m_image.size(); ++k)
            m_image[k] = static_cast<u8>(k * 7 + 1);
        if (header)
            std::memcpy(&m_image[64 * 2112], "Bbt0\x01\xFF", 6);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.img_offset_lo = 1022u * 64 * 2112;
        m_window.num_blks = 2;
    }
    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

TEST_F(ImxBbtTest, TablePageOfEachSocketOverTheImagePage)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 1}});
    BadBlockMgr* s = build(kImx);
    ASSERT_FALSE(power_up(s, {{{}, {1, 6, 1000}, {}, {}}}));
    image_make();
    host.current_op_set(3);
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {};
    s->PageDataGet(1023, 0, mode, data, m_window);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(data[i], nullptr);
        std::vector<u8> want(m_image.begin() + 64 * 2112, m_image.begin() + 65 * 2112);
        std::memset(want.data(), 0xFF, 512);
        if (i == 1) {
            want[0] = 0xF3;    // block 1
            want[1] = 0xCF;    // block 6
            want[250] = 0xFC;  // block 1000
        }
        std::memcpy(&want[512], "Bbt0\x01\xFF", 6);
        const u32 e = make_ecc_512byte(want.data());
        const u32 h = make_ecc_3byte(&want[512]);
        const u8 codes[5] = {static_cast<u8>(e), static_cast<u8>(e >> 8), static_cast<u8>(e >> 16),
                             static_cast<u8>(h), static_cast<u8>(h >> 8)};
        std::memcpy(&want[518], codes, 5);
        EXPECT_EQ(std::vector<u8>(data[i], data[i] + 2112), want);
    }
    // The other pages of the block are the image's.
    s->PageDataGet(1023, 1, mode, data, m_window);
    EXPECT_EQ(data[0], &m_image[65 * 2112]);
}

TEST_F(ImxBbtTest, AnImageWithoutTheTableHeaderIsRefused)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 1}});
    BadBlockMgr* s = build(kImx);
    ASSERT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    image_make(false);
    host.event_log_clear();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {};
    ExpectHostError([&] { s->PageDataGet(1023, 0, mode, data, m_window); }, 552,
                    "Bbt0 Signature not found in image.bin");
    EXPECT_EQ(host.event_log(), std::vector<std::string>{"BB-TABLE not found in image.bin - 0"});
}

TEST_F(ImxBbtTest, TableBlockIsTheHighestGoodBlockOfTheLastPartition)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 1}});
    BadBlockMgr* s = build(kImx);
    host.event_log_clear();
    ASSERT_FALSE(power_up(s, {{{1022, 1023}, {}, {}, {}}}));
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"Mapped socket: 4  BB/PP-table blocks to: 1021 "});
    EXPECT_EQ(Phys(s, 1023, 0), 1021u);
    EXPECT_EQ(Phys(s, 1023, 1), 1023u);
    // The last partition is written in place.
    EXPECT_EQ(Phys(s, 100, 0), 100u);
    u32 phys[MAX_SOCKET_NUM] = {};
    EXPECT_EQ(s->GetNumBlocksPreProg(), 1);
    EXPECT_EQ(s->GetPreProgBlock(0, phys), 1023);
    EXPECT_EQ(phys[0], 1021u);
    EXPECT_EQ(phys[3], 1023u);
    ExpectHostError([s] { Phys(s, 1024, 0); }, 552, "Wrong Block # Passed In");
}

TEST_F(ImxBbtTest, ALastPartitionWithoutRoomForTheTableFailsEverySocket)
{
    PartitionsSet(host, {{0, 99, 90}, {1023, 1023, 1}});
    BadBlockMgr* s = build(kImx);
    host.event_log_clear();
    active(0xF);
    EXPECT_TRUE(power_up(s, {{{}, {}, {}, {}}}));
    for (int skt = 4; skt >= 1; --skt)
        EXPECT_TRUE(std::find(host.event_log().begin(), host.event_log().end(),
                              "Too many bad (0) blocks in partition 1 on DUT" +
                                  std::to_string(skt)) != host.event_log().end())
            << skt;
    ASSERT_EQ(host.miscompares().size(), 4u);
    for (const auto& r : host.miscompares()) {
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 0x4444);
    }
    // The partition checks of the strict map.
    PartitionsSet(host, {{0, 100, 90}, {100, 1023, 1}});
    InitializeExpect(kImx, "Partition overlap.");
}

// Read back: socket index 2 holds a table in block D - 2 (index 2) that
// marks blocks 9 and 1021 (and its own block), socket index 1 none.
TEST_F(ImxBbtTest, TablesReadBackAndMixedSetsAreReported)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 1}});
    BadBlockMgr* s = build(kImx);
    active(0x6);
    std::vector<u16> pages[MAX_SOCKET_NUM];
    u16* p[MAX_SOCKET_NUM];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        pages[i].assign(2112, 0xFFFF);
        p[i] = pages[i].data();
    }
    u8 table[2112];
    std::memset(table, 0xFF, sizeof table);
    table[2] = 0xF3;     // block 9: pair 00
    table[255] = 0xF3;   // block 1021: pair 00
    table[254] = 0xDF;   // block 1018: pair 01 is good
    table[255] &= 0xCF;  // block 1022, the table's own block
    std::memcpy(table + 512, "Bbt0\x01\xFF", 6);
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    host.event_log_clear();
    for (int i = 0; i < 4; ++i) {
        for (u32 k = 0; k < 2112; ++k)
            pages[2][k] = static_cast<u16>(i == 2 ? 0xAB00 | table[k] : 0xFFFF);
        EXPECT_EQ(s->BB_TableAnalyzeResult(i, p), 1) << i;
    }
    EXPECT_EQ(s->BB_TableAnalyzeResult(4, p), 0);
    std::vector<u8> info(1024, 0xEE);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(info[b], b == 9 || b == 1021 ? 0x4 : 0x0) << b;
    EXPECT_TRUE(std::find(host.event_log().begin(), host.event_log().end(),
                          "Fresh and Reprogram devices are mixed 2") != host.event_log().end());
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[0].address, 0x4242u);

    // A new scan of fresh devices only: no table.
    EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
    for (int i = 0; i < 4; ++i)
        for (auto& v : pages)
            v.assign(2112, 0xFFFF);
    for (int i = 0; i < 4; ++i)
        s->BB_TableAnalyzeResult(i, p);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(info.data()));
}

class ImxBbtJob : public MapJob {
protected:
    // Partition 0 [0,31] with 28 image blocks, partition 1 [32,63] written
    // in place, its last block the table block.
    void SetUpJob()
    {
        geometry_use(kImx64);
        PartitionsSet(host(), {{0, 31, 28}, {32, 63, 32}});
        host().feature_set("bad block detection", 2);
        factory_bad({{{}, {5}, {2, 3, 4, 30, 31}, {63}}});
        window_make(0, 64);
        std::memcpy(window_page_p(63, 0), "Bbt0\x01\xFF", 6);
        // The host hands out its own copy of the image.
        host().image_set(m_image);
    }
    kit_test::Bytes TablePage(const std::vector<u32>& bad)
    {
        kit_test::Bytes want = window_page(63, 0);
        std::memset(want.data(), 0xFF, 512);
        for (u32 b : bad)
            want[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        std::memcpy(&want[512], "Bbt0\x01\xFF", 6);
        const u32 e = make_ecc_512byte(want.data());
        const u32 h = make_ecc_3byte(&want[512]);
        want[518] = static_cast<u8>(e);
        want[519] = static_cast<u8>(e >> 8);
        want[520] = static_cast<u8>(e >> 16);
        want[521] = static_cast<u8>(h);
        want[522] = static_cast<u8>(h >> 8);
        return want;
    }
};

TEST_F(ImxBbtJob, TableBlockAndImageOnEachDeviceThenReadBack)
{
    SetUpJob();
    power_up(kImx);
    // Index 2: five bad blocks in partition 0 (reserve four); index 3: a
    // bad block in partition 1, which has no reserve, and its table block
    // would be image block 62.
    ASSERT_EQ(host().failed_dut_mask(), 0xC);
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_TRUE(logged("Not enough blocks in partition 1 on DUT1 \n"));
    EXPECT_TRUE(logged("Too many bad (1) blocks in partition 1 on DUT1"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    Landing landing = {{Identity(0, 27), Identity(0, 27), {}, {}}};
    for (u32 k = 5; k <= 27; ++k)
        landing[1][k] = k + 1;
    for (int i = 0; i < 2; ++i) {
        for (u32 b = 32; b <= 62; ++b)
            landing[i][b] = b;
        for (u32 pg = 1; pg < 8; ++pg)
            ASSERT_EQ(dev_page(i, 63, pg), window_page(63, pg)) << i;
    }
    ExpectDevices(landing, 0xC, 63);
    EXPECT_EQ(dev_page(0, 63, 0), TablePage({}));
    EXPECT_EQ(dev_page(1, 63, 0), TablePage({5}));

    // The set again, socket index 0 with a fresh device whose block 7 is
    // bad: the programmed socket reads its table, the fresh ones are mixed.
    m_alg->PowerDown();
    prog().socket_fill(0, m_device->nand);
    dev(0).mark_bad(7);
    host().miscompares_clear();
    host().event_log_clear();
    m_alg->PowerUp();
    EXPECT_TRUE(logged("Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ(host().failed_dut_mask(), 0xD);
    EXPECT_TRUE(scheme()->IsListedBad(1, 5));
    EXPECT_FALSE(scheme()->IsListedBad(1, 63));
    EXPECT_EQ(verify(), 0);
}

}  // namespace
