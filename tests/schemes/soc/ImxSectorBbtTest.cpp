// "Generic MPF NFC IMX25 BBT" and "Generic MPF NFC BBT ECC": the table page
// in the controller's 528-byte sectors (checked against an independent
// register division of the Reed-Solomon code and against the known codes of
// the empty table), the placement of the table blocks, the selections, the
// read-back, and whole jobs on each device with a programmed set read back
// with a fresh device in one socket.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"

namespace {

using bbm_test::ExpectHostError;
using ref::Bytes;
using ref::Hex;
using table_test::Rs9TablePage;
using namespace qmp_test;

const u32 kImx25 = 0xFC;
const u32 kImx35 = 0xDC;

// The code bytes of the table page of a device without bad blocks.
TEST(ImxSectorPage, EmptyTablesCarryTheKnownCodes)
{
    struct Case {
        const char* sig;
        const char* code;
    } cases[] = {
        {"Bbt0", "C8 7C A1 AC F5 D9 62 B7 EB"},
        {"1tbB", "C8 2B 8B C6 30 9A EB 9B 35"},
    };
    for (const Case& c : cases) {
        const Bytes page = Rs9TablePage({}, 1024, c.sig);
        EXPECT_EQ(Bytes(page.begin() + 519, page.begin() + 528), Hex(c.code)) << c.sig;
    }
}

class ImxSectorTest : public MapSchemeTest {
protected:
    // Initialised on a device of `blocks` blocks (2048 + 64 bytes, 64 pages).
    BadBlockMgr* build_on(u32 id, u32 blocks)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = blocks;
        p.img_blocks = blocks;
        host.block_maps_reset(blocks);
        return build(id, p);
    }
    // An image window of the last two blocks of a device of `blocks` blocks,
    // every byte a pattern.
    void window_make(u32 blocks)
    {
        m_image.assign(2u * 64 * 2112, 0);
        for (size_t k = 0; k < m_image.size(); ++k)
            m_image[k] = static_cast<u8>(k * 7 + 1);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.img_offset_lo = static_cast<u64>(blocks - 2) * 64 * 2112;
        m_window.beg_blk = blocks - 2;
        m_window.num_blks = 2;
    }
    u8* image_page(u32 blocks, u32 blk, u32 pg)
    {
        return &m_image[((blk - (blocks - 2)) * 64 + pg) * 2112];
    }
    // The pages of (blk, pg) handed to each socket; null where none.
    std::vector<const u8*> pages(BadBlockMgr* s, u32 blk, u32 pg, BadBlockMgr::DATA_MODE_E& mode)
    {
        mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(blk, pg, mode, data, m_window);
        std::vector<const u8*> out;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            out.push_back(mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[i] : data[0]);
        return out;
    }
    // A table page as the engine reads it back: one word per byte.
    static std::vector<u16> Words(const Bytes& page)
    {
        return std::vector<u16>(page.begin(), page.end());
    }
    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

// Bad block 3000 on 4096 blocks: table byte 750 at buffer byte 766, so the
// IMX25 table codes sector 1 too; bad block 2100: table byte 525 at 541.
TEST_F(ImxSectorTest, TablePagesOfBothSchemesOnALargerDevice)
{
    struct Case {
        u32 id;
        u32 bad;
        u32 at;
        u8 byte;
    } cases[] = {{kImx25, 3000, 766, 0xFC}, {kImx35, 2100, 541, 0xFC}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        host.event_log_clear();
        PartitionsSet(host, {{0, 99, 90}, {100, 4095, 4}});
        BadBlockMgr* s = build_on(c.id, 4096);
        ASSERT_FALSE(power_up(s, {{{}, {c.bad}, {}, {}}}));
        window_make(4096);
        for (u32 blk : {4095u, 4094u}) {
            const char* sig = blk == 4095 ? "Bbt0" : "1tbB";
            BadBlockMgr::DATA_MODE_E mode;
            const std::vector<const u8*> got = pages(s, blk, 0, mode);
            ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
                ASSERT_NE(got[i], nullptr) << i;
                const Bytes page(got[i], got[i] + 2112);
                EXPECT_EQ(page, Rs9TablePage(i == 1 ? std::vector<u32>{c.bad} : std::vector<u32>{},
                                             4096, sig))
                    << "DUT " << i << " block " << blk;
                if (i == 1) {
                    EXPECT_EQ(page[c.at], c.byte);
                }
            }
        }
        // Sector 1's code is that of its data.
        BadBlockMgr::DATA_MODE_E mode;
        const std::vector<const u8*> got = pages(s, 4095, 0, mode);
        if (c.id == kImx25) {
            EXPECT_NE(Bytes(got[1] + 1047, got[1] + 1056), Bytes(9, 0xFF));
        }
        release();
    }
}

// On a 16-bit bus the finished page has the bytes of each pair exchanged
// before the codes are computed over it.
TEST_F(ImxSectorTest, TablePagesOnA16BitBus)
{
    for (u32 id : {kImx25, kImx35}) {
        SCOPED_TRACE(id);
        PartitionsSet(host, {{0, 99, 90}, {100, 1023, 4}});
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = 16;
        p.page_size = 1024;
        p.spare_size = 32;
        BadBlockMgr* s = build(id, p);
        ASSERT_FALSE(power_up(s, {{{}, {6, 1000}, {}, {}}}));
        window_make(1024);
        BadBlockMgr::DATA_MODE_E mode;
        const std::vector<const u8*> got = pages(s, 1023, 0, mode);
        ASSERT_NE(got[1], nullptr);
        // The page as built in memory, its pairs exchanged, then each coded
        // sector's code over its first 519 bytes, code bytes taken as 0xFF.
        Bytes want(2112, 0xFF);
        want[1] = 0xCF;    // block 6
        want[250] = 0xFC;  // block 1000
        std::memcpy(&want[512], "Bbt0\x01", 5);
        const Bytes stored = Hex("C8 7C A1 AC F5 D9 62 B7 EB");
        std::copy(stored.begin(), stored.end(), want.begin() + 519);
        for (size_t k = 0; k < want.size(); k += 2)
            std::swap(want[k], want[k + 1]);
        for (u32 k = 0; k < (id == kImx25 ? 1u : 4u); ++k) {
            std::fill(want.begin() + 528 * k + 519, want.begin() + 528 * k + 528, 0xFF);
            const Bytes code = table_test::Rs9ByRegisters(
                Bytes(want.begin() + 528 * k, want.begin() + 528 * k + 519));
            std::copy(code.begin(), code.end(), want.begin() + 528 * k + 519);
        }
        EXPECT_EQ(Bytes(got[1], got[1] + 2112), want);
        release();
    }
}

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

TEST_F(ImxSectorTest, SelectionsOfBothSchemes)
{
    struct Case {
        const char* what;
        u32 id;
        u32 bbt_enabled;  // 2 = not set
        std::vector<u32> selected;
    } cases[] = {
        {"IMX25: the image of partition 1, the top four blocks", kImx25, 2, {0, 89, 1020, 1023}},
        {"IMX35: the last Length blocks of the table partition", kImx35, 2, {0, 89, 1022, 1023}},
        {"IMX35 without the table: the first Length blocks", kImx35, 1, {0, 89, 1000, 1001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.feature_erase("BBT Enabled");
        if (c.bbt_enabled != 2)
            host.feature_set("BBT Enabled", c.bbt_enabled);
        PartitionsSet(host, {{0, 99, 90}, {1000, 1023, 2}});
        build(c.id);
        // Committed: nothing is left pending.
        for (u32 b = 0; b < 1024; ++b) {
            const bool want = (b >= c.selected[0] && b <= c.selected[1]) ||
                              (b >= c.selected[2] && b <= c.selected[3]);
            ASSERT_EQ(Selected(b), want) << b;
            ASSERT_EQ(host.block_pending(sim::SimHost::SELECT_MAP_PROGRAM, b), want) << b;
        }
        release();
    }
}

TEST_F(ImxSectorTest, SettingsRefused)
{
    struct Case {
        u32 id;
        Part parts[2];
        const char* feature;
        u32 value;
        const char* text;
    } cases[] = {
        {kImx25,
         {{0, 99, 90}, {100, 1022, 4}},
         nullptr,
         0,
         "Last partition must end at the last device block."},
        {kImx35,
         {{0, 99, 90}, {100, 1022, 4}},
         nullptr,
         0,
         "Last partition must end at the last device block."},
        {kImx25,
         {{0, 99, 90}, {200, 150, 4}},
         nullptr,
         0,
         "Partition Start address exceeds end address."},
        {kImx25, {{0, 99, 101}, {100, 1023, 4}}, nullptr, 0, "Partition length exceeds part size."},
        {kImx35,
         {{0, 99, 101}, {100, 1023, 4}},
         nullptr,
         0,
         "Partition length exceeds partition size."},
        {kImx35, {{0, 100, 90}, {100, 1023, 4}}, nullptr, 0, "Partition overlap."},
        {kImx25,
         {{0, 99, 90}, {100, 1024, 4}},
         nullptr,
         0,
         "Partition End Address exceeds device size."},
        {kImx25,
         {{0, 99, 90}, {100, 1023, 4}},
         "Bad Block Marker Offset",
         63,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {kImx35,
         {{0, 99, 90}, {100, 1023, 4}},
         "Bad Block Marker Offset",
         63,
         "Invalid setting for \"Bad Block Marker Offset\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        PartitionsSet(host, {c.parts[0], c.parts[1]});
        host.feature_erase("Bad Block Marker Offset");
        host.feature_set("Special BB Mark Valid", 1);
        if (c.feature != nullptr)
            host.feature_set(c.feature, c.value);
        InitializeExpect(c.id, c.text);
    }
    // The IMX35's table page needs four sectors.
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 4}});
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.page_size = 512;
    p.spare_size = 16;
    BadBlockMgr* s = build(kImx35, p, false);
    ExpectHostError([s] { s->Initialize(); }, 552, "Page Size is not supported");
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

// Read back on both schemes: socket index 2 holds, in block D - 3 (index 1),
// a table marking blocks 9 and 2000 and the table's own block; socket index
// 1 holds only a mirror.
TEST_F(ImxSectorTest, TablesReadBack)
{
    for (u32 id : {kImx25, kImx35}) {
        SCOPED_TRACE(id);
        host.event_log_clear();
        host.miscompares_clear();
        PartitionsSet(host, {{0, 99, 90}, {100, 4095, 4}});
        BadBlockMgr* s = build_on(id, 4096);
        active(0x6);
        // D - 3 = 4093 is table byte 1023, pair 1.
        const std::vector<u16> table = Words(Rs9TablePage({9, 2000, 4093}, 4096, "Bbt0"));
        const std::vector<u16> mirror = Words(Rs9TablePage({9}, 4096, "1tbB"));
        const std::vector<u16> erased(2112, 0xFF);
        // Block 4093 out of both selections, to be seen coming back.
        host.BlockSelectSet(sim::SimHost::SELECT_MAP_ERASE, 4093, 0);
        host.BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, 4093, 0);
        host.BlockSelectCommit();
        ASSERT_EQ(s->BB_InitialHandleBBMark(), 1);
        for (int i = 0; i < 4; ++i) {
            const std::vector<u16>* p[MAX_SOCKET_NUM] = {&erased, &mirror,
                                                         i == 1 ? &table : &erased, &erased};
            u16* w[MAX_SOCKET_NUM];
            for (int k = 0; k < MAX_SOCKET_NUM; ++k)
                w[k] = const_cast<u16*>(p[k]->data());
            EXPECT_EQ(s->BB_TableAnalyzeResult(i, w), 1) << i;
        }
        std::vector<u8> info(4096, 0xEE);
        ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
        for (u32 b = 0; b < 4096; ++b)
            ASSERT_EQ(info[b], b == 9 || b == 2000 ? 0x4 : 0x0) << b;
        const std::vector<std::string>& log = host.event_log();
        // The IMX25 scan writes no event-log line of its own.
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [](const std::string& l) { return l.find("Searching") != l.npos; }),
                  id == kImx25 ? 0 : 1);
        EXPECT_TRUE(std::find(log.begin(), log.end(), "Fresh and Reprogram devices are mixed 1") !=
                    log.end());
        ASSERT_EQ(host.miscompares().size(), 1u);
        EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
        EXPECT_EQ(host.miscompares()[0].address, 0x4242u);
        // The table's mark on its own block: the IMX25 selects that block
        // again; the IMX35 at its default debug level takes D - 1 out.
        if (id == kImx25) {
            EXPECT_TRUE(Selected(4093, sim::SimHost::SELECT_MAP_ERASE));
            EXPECT_TRUE(Selected(4093));
        } else {
            EXPECT_FALSE(Selected(4093, sim::SimHost::SELECT_MAP_ERASE));
            EXPECT_FALSE(Selected(4095, sim::SimHost::SELECT_MAP_ERASE));
            EXPECT_FALSE(Selected(4095));
            EXPECT_TRUE(std::find(log.begin(), log.end(),
                                  "BBmark found: s:2 b:4093 i:1 ofst:10, Disabling Erase & "
                                  "Program for BBTABLE block.") != log.end());
        }
        active(0xF);
        release();
    }
}

// A device of 64 blocks of 8 pages (2048 + 64 bytes), so the whole image
// stays small.
const kit_test::TestGeometry kImx64 = {"Imx64", 8, 2048, 64, 8, 64, 6, 2, NAND_READ_CONFIRM};

class ImxSectorJob : public MapJob {
protected:
    // Per socket: physical block -> its pages; every other block must be
    // erased, or for a factory bad block keep an erased main area.
    typedef std::array<std::map<u32, std::vector<Bytes>>, MAX_SOCKET_NUM> Blocks;

    void SetUpJob(std::initializer_list<Part> parts, const kit_test::BadLists& bad)
    {
        geometry_use(kImx64);
        PartitionsSet(host(), parts);
        host().feature_set("bad block detection", 2);
        factory_bad(bad);
        window_make(0, 64);
        window_stamp();
        host().image_set(m_image);
    }
    std::vector<Bytes> ImageBlock(u32 blk)
    {
        std::vector<Bytes> pages;
        for (u32 pg = 0; pg < 8; ++pg)
            pages.push_back(window_page(blk, pg));
        return pages;
    }
    void Image(Blocks& b, int i, u32 logical, u32 phys) { b[i][phys] = ImageBlock(logical); }
    void ExpectBlocks(const Blocks& want, u8 failed)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (failed & (1u << i))
                continue;
            for (u32 pb = 0; pb < 64; ++pb) {
                const auto w = want[i].find(pb);
                for (u32 pg = 0; pg < 8; ++pg) {
                    if (w != want[i].end()) {
                        ASSERT_EQ(dev_page(i, pb, pg), w->second[pg])
                            << "DUT " << i << " block " << pb << " page " << pg;
                    } else if (dev(i).factory_bad_blocks().count(pb)) {
                        const Bytes raw = dev_page(i, pb, pg);
                        ASSERT_EQ(Bytes(raw.begin(), raw.begin() + 2048), Bytes(2048, 0xFF))
                            << "DUT " << i << " bad block " << pb;
                    } else {
                        ASSERT_TRUE(dev(i).page_erased(pb, pg))
                            << "DUT " << i << " block " << pb << " page " << pg << " written";
                    }
                }
            }
        }
    }
    // The programmed set again with a fresh device (block 7 bad) in socket
    // index 0: the others read their tables back, the fresh one is mixed.
    void ReadBackWithAFreshDevice(const char* mixed, u8 failed_before)
    {
        m_alg->PowerDown();
        prog().socket_fill(0, m_device->nand);
        dev(0).mark_bad(7);
        host().miscompares_clear();
        host().event_log_clear();
        m_alg->PowerUp();
        EXPECT_TRUE(logged(mixed));
        EXPECT_EQ(host().failed_dut_mask(), failed_before | 0x1);
    }
};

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
