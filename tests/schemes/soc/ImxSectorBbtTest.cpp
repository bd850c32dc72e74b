// "Generic MPF NFC IMX25 BBT" and "Generic MPF NFC BBT ECC" side by side: the
// table page in the controller's 528-byte sectors (checked against an
// independent register division of the Reed-Solomon code and against the
// known codes of the empty table), the selections, the settings refused and
// the read-back of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/schemes/soc/ImxSectorJob.h"

namespace {

using bbm_test::ExpectHostError;
using namespace imxsector_test;
using ref::Hex;
using table_test::Rs9TablePage;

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

}  // namespace
