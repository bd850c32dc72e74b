// "Generic MPF IMX27 BBT": the reserve of the last four blocks and the two
// table copies placed in it, the table pages ("Bbt0" and the mirror
// "1tbB") against codes computed here bit by bit, the read-back that stops
// once every socket has a table, and whole jobs: both copies programmed
// before the image on each device, then the set read back, first as it
// stands and then with a fresh device in one socket.
#include <gtest/gtest.h>

#include <algorithm>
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

const u32 kImx27 = 0x10E;

// The inverted line-and-column code, bit by bit: line parity (t, v) over
// the bytes whose index has bit t equal to v, column parity j over bit
// group j of every byte.
u32 Parity(const u8* d, u32 n, int t, int v, u8 columns)
{
    u32 p = 0;
    for (u32 i = 0; i < n; ++i) {
        if (t >= 0 && static_cast<int>((i >> t) & 1u) != v)
            continue;
        for (u32 k = 0; k < 8; ++k)
            if (columns & (1u << k))
                p ^= (d[i] >> k) & 1u;
    }
    return p ^ 1u;
}
const u8 kCol[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};

u32 RefCode512(const u8* d)
{
    u32 v = 0;
    for (int t = 1; t <= 8; ++t) {
        v |= Parity(d, 512, t, 0, 0xFF) << (2 * (t - 1));
        v |= Parity(d, 512, t, 1, 0xFF) << (2 * (t - 1) + 1);
    }
    for (int j = 0; j < 6; ++j)
        v |= Parity(d, 512, -1, 0, kCol[j]) << (16 + j);
    return v | Parity(d, 512, 0, 0, 0xFF) << 22 | Parity(d, 512, 0, 1, 0xFF) << 23;
}

u32 RefCode3(const u8* d)
{
    u32 v = Parity(d, 3, 1, 0, 0xFF) | Parity(d, 3, 1, 1, 0xFF) << 1;
    for (int j = 0; j < 6; ++j)
        v |= Parity(d, 3, -1, 0, kCol[j]) << (2 + j);
    return v | Parity(d, 3, 0, 0, 0xFF) << 8 | Parity(d, 3, 0, 1, 0xFF) << 9;
}

// The table page of a device of `page_bytes` (main area 2048) for the bad
// blocks given: all 0xFF but the table, the header at 512 and its codes.
kit_test::Bytes TablePage(u32 page_bytes, const std::vector<u32>& bad, const char* sig)
{
    kit_test::Bytes want(page_bytes, 0xFF);
    for (u32 b : bad)
        want[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    std::memcpy(&want[512], sig, 4);
    want[516] = 0x01;
    const u32 e = RefCode512(want.data());
    const u32 h = RefCode3(&want[512]);
    const u8 codes[5] = {static_cast<u8>(e), static_cast<u8>(e >> 8), static_cast<u8>(e >> 16),
                         static_cast<u8>(h), static_cast<u8>(h >> 8)};
    std::memcpy(&want[518], codes, 5);
    return want;
}

TEST(Imx27Codes, TheCodesComputedHereMeetTheKnownVectors)
{
    // The check of the reference itself, so the pages below stand on it.
    std::vector<u8> block(512, 0x00);
    EXPECT_EQ(RefCode512(block.data()), 0xFFFFFFu);
    block[0] = 0x01;
    EXPECT_EQ(RefCode512(block.data()), 0xAAAAAAu);
    block[0] = 0x00;
    block[511] = 0x80;
    EXPECT_EQ(RefCode512(block.data()), 0x555555u);
    EXPECT_EQ(RefCode3(reinterpret_cast<const u8*>("Bbt")), 0x1AAu);
    EXPECT_EQ(RefCode3(reinterpret_cast<const u8*>("abc")), 0xC3u);
}

class Imx27Test : public MapSchemeTest {};

TEST_F(Imx27Test, ThePartitionsMustLeaveTheLastFourBlocksFree)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1019, 900}});
    BadBlockMgr* s = build(kImx27);
    ASSERT_NE(s, nullptr);
    // The image blocks and the two table blocks are programmed.
    EXPECT_TRUE(Selected(999));
    EXPECT_FALSE(Selected(1000));
    EXPECT_FALSE(Selected(1020));
    EXPECT_FALSE(Selected(1021));
    EXPECT_TRUE(Selected(1022));
    EXPECT_TRUE(Selected(1023));
    EXPECT_EQ(s->GetNumBlocksPreProg(), 2);
    release();
    PartitionsSet(host, {{0, 99, 90}, {100, 1020, 900}});
    InitializeExpect(kImx27, "There are no enough blocks for BBTs.");
    PartitionsSet(host, {{0, 100, 90}, {100, 1019, 900}});
    InitializeExpect(kImx27, "Partition overlap.");
    // A mark offset must leave the array's end code in place.
    PartitionsSet(host, {{0, 99, 90}, {100, 1019, 900}});
    host.feature_set("Special BB Mark Valid", 1);
    host.feature_set("Bad Block Marker Offset", 63);
    InitializeExpect(kImx27, "Invalid setting for \"Bad Block Marker Offset\"");
    host.feature_set("Bad Block Marker Offset", 62);
    BadBlockMgr* marked = build(kImx27);
    const u16* marks = marked->GetSpecialBBmark();
    EXPECT_EQ(marks[0], 3);
    EXPECT_EQ(marks[62], 3);
    EXPECT_EQ(marks[63], 15);
}

TEST_F(Imx27Test, TheTwoCopiesTakeTheFirstGoodReserveBlocksFromTheTop)
{
    struct Case {
        std::vector<u32> bad;  // socket index 1
        u32 main, mirror;      // 0 = the socket fails
        const char* line;
    };
    const Case cases[] = {
        {{}, 1023, 1022, "SKT:3 BBT[0] mapped 1023 --> 1023, BBT[1] mapped 1022 --> 1022\n"},
        {{1023, 1021},
         1022,
         1020,
         "SKT:3 BBT[0] mapped 1023 --> 1022, BBT[1] mapped 1022 --> 1020\n"},
        {{1022, 1023},
         1021,
         1020,
         "SKT:3 BBT[0] mapped 1023 --> 1021, BBT[1] mapped 1022 --> 1020\n"},
        {{1020, 1021, 1023}, 0, 0, "Too many bad (3) blocks in BBTs reserved blocks on DUT3"},
        {{1020, 1021, 1022, 1023}, 0, 0, "Too many bad (4) blocks in BBTs reserved blocks on DUT3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PartitionsSet(host, {{0, 99, 90}, {100, 1019, 900}});
        BadBlockMgr* s = build(kImx27);
        host.event_log_clear();
        host.miscompares_clear();
        active(0xF);
        power_up(s, {{{}, c.bad, {}, {}}});
        EXPECT_TRUE(std::find(host.event_log().begin(), host.event_log().end(), c.line) !=
                    host.event_log().end());
        EXPECT_TRUE(std::find(host.event_log().begin(), host.event_log().end(),
                              "SKT:4 BBT[0] mapped 1023 --> 1023, BBT[1] mapped 1022 --> 1022\n") !=
                    host.event_log().end());
        if (c.main != 0) {
            EXPECT_TRUE(host.miscompares().empty());
            EXPECT_EQ(Phys(s, 1023, 1), c.main);
            EXPECT_EQ(Phys(s, 1022, 1), c.mirror);
            u32 phys[MAX_SOCKET_NUM] = {};
            EXPECT_EQ(s->GetPreProgBlock(0, phys), 1023);
            EXPECT_EQ(phys[1], c.main);
            EXPECT_EQ(s->GetPreProgBlock(1, phys), 1022);
            EXPECT_EQ(phys[1], c.mirror);
            EXPECT_EQ(phys[0], 1022u);
        } else {
            // A copy without a good block gets none, so it is written
            // neither on a bad block nor over the other copy.
            EXPECT_EQ(Phys(s, 1023, 1), c.bad.size() == 3 ? 1022u : NO);
            EXPECT_EQ(Phys(s, 1022, 1), NO);
            ASSERT_EQ(host.miscompares().size(), 1u);
            EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
            EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
            EXPECT_EQ(host.miscompares()[0].address, static_cast<u32>(c.bad.size()));
            EXPECT_EQ(host.miscompares()[0].data, 0x5555u);
        }
        // The reserve blocks between are nobody's.
        EXPECT_EQ(Phys(s, 1021, 1), 1021u);
        EXPECT_EQ(Phys(s, 1023, 0), 1023u);
        release();
    }
}

TEST_F(Imx27Test, TablePagesAreBuiltFromTheBadListAlone)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1019, 900}});
    BadBlockMgr* s = build(kImx27);
    ASSERT_FALSE(power_up(s, {{{}, {1, 6, 1000}, {}, {}}}));
    // The image's pages of the table blocks are not used.
    std::vector<u8> image(64 * 2112, 0x5A);
    ImagePageInfo window = {};
    window.beg_data_p = image.data();
    window.end_data_p = image.data() + image.size() - 1;
    window.num_blks = 1;
    for (u32 blk : {1023u, 1022u}) {
        const char* sig = blk == 1023 ? "Bbt0" : "1tbB";
        SCOPED_TRACE(sig);
        window.beg_blk = blk;
        window.img_offset_lo = blk * 64 * 2112;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(blk, 0, mode, data, window);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            ASSERT_NE(data[i], nullptr) << i;
            const std::vector<u32> bad = i == 1 ? std::vector<u32>{1, 6, 1000} : std::vector<u32>{};
            EXPECT_EQ(kit_test::Bytes(data[i], data[i] + 2112), TablePage(2112, bad, sig)) << i;
        }
        // The bytes the example gives for socket index 1.
        EXPECT_EQ(data[1][0], 0xF3);
        EXPECT_EQ(data[1][1], 0xCF);
        EXPECT_EQ(data[1][250], 0xFC);
        for (u32 pg : {1u, 63u}) {
            u8* more[MAX_SOCKET_NUM] = {};
            s->PageDataGet(blk, pg, mode, more, window);
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                EXPECT_EQ(more[i], nullptr) << pg;
        }
    }
}

// Page 0 of the four reserve blocks as the engine hands them over: one bus
// word per byte, the high byte noise.
class Imx27ReadBack : public Imx27Test {
protected:
    void SetUp() override
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (auto& pg : m_pages[i])
                pg.assign(2112, 0xFFFF);
    }
    void TableAt(int i, u32 index, const std::vector<u32>& bad, const char* sig)
    {
        const kit_test::Bytes t = TablePage(2112, bad, sig);
        for (u32 k = 0; k < t.size(); ++k)
            m_pages[i][index][k] = static_cast<u16>(0x3C00 | t[k]);
    }
    // The results of the scan, page index by page index, up to the first 0.
    std::vector<int> Scan(BadBlockMgr* s)
    {
        std::vector<int> got;
        EXPECT_EQ(s->BB_InitialHandleBBMark(), 1);
        for (int idx = 0; idx < 4; ++idx) {
            u16* p[MAX_SOCKET_NUM];
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                p[i] = m_pages[i][idx].data();
            got.push_back(s->BB_TableAnalyzeResult(idx, p));
            if (got.back() == 0)
                break;
        }
        return got;
    }
    std::vector<u16> m_pages[MAX_SOCKET_NUM][4];
};

TEST_F(Imx27ReadBack, TheScanEndsAfterTheMirrorPagesOnceEverySocketHasATable)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1019, 900}});
    BadBlockMgr* s = build(kImx27);
    active(0x7);
    TableAt(0, 2, {9, 500}, "1tbB");
    TableAt(0, 3, {9, 500}, "Bbt0");
    TableAt(1, 1, {1023, 3}, "1tbB");  // main on 1022 (index 2)
    TableAt(1, 2, {1023, 3}, "Bbt0");
    TableAt(2, 2, {}, "1tbB");
    // Index 3 of socket index 2 would add a block: it is never read.
    TableAt(2, 3, {77}, "Bbt0");
    host.feature_set("Debug Messages in Eventlog", 2);
    host.event_log_clear();
    EXPECT_EQ(Scan(s), (std::vector<int>{1, 1, 0}));
    std::vector<u8> info(1024, 0xEE);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
    for (u32 b = 0; b < 1024; ++b) {
        const u8 want = b == 9 || b == 500 ? 0x1 : b == 3 || b == 1023 ? 0x2 : 0x0;
        ASSERT_EQ(info[b], want) << b;
    }
    EXPECT_TRUE(host.miscompares().empty());
    const std::vector<std::string> found = {
        "BB-Signature found in device: 3  block: 1021  index: 1",
        "BB-Signature found in device: 4  block: 1022  index: 2",
        "BB-Signature found in device: 3  block: 1022  index: 2",
        "BB-Signature found in device: 2  block: 1022  index: 2",
    };
    std::vector<std::string> got;
    for (const std::string& l : host.event_log())
        if (l.rfind("BB-Signature", 0) == 0)
            got.push_back(l);
    EXPECT_EQ(got, found);
}

TEST_F(Imx27ReadBack, AFreshSocketReadsAllPagesAndIsReportedMixed)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1019, 900}});
    BadBlockMgr* s = build(kImx27);
    active(0xB);
    TableAt(0, 2, {9}, "1tbB");
    TableAt(0, 3, {9, 12}, "Bbt0");
    // A mirror after the socket's main copy is not taken.
    TableAt(1, 1, {3}, "Bbt0");
    TableAt(1, 2, {4}, "1tbB");
    // Socket index 2 is not active: its table does not count.
    TableAt(2, 0, {5}, "Bbt0");
    EXPECT_EQ(Scan(s), (std::vector<int>{1, 1, 1, 1}));
    std::vector<u8> info(1024, 0xEE);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
    for (u32 b = 0; b < 1024; ++b) {
        const u8 want = b == 9 ? 0x1 : b == 12 ? 0x1 : b == 3 ? 0x2 : 0x0;
        ASSERT_EQ(info[b], want) << b;
    }
    EXPECT_TRUE(std::find(host.event_log().begin(), host.event_log().end(),
                          "Fresh and Reprogram devices are mixed 3") != host.event_log().end());
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host.miscompares()[0].address, 0x4242u);
    EXPECT_EQ(host.miscompares()[0].data, 1u);
}

// On the small device: partitions [0,31] with 28 image blocks and
// [32,59] with 24, the reserve 60..63.

class Imx27Job : public MapJob {
protected:
    void SetUpJob()
    {
        geometry_use(kImx64);
        PartitionsSet(host(), {{0, 31, 28}, {32, 59, 24}});
        host().feature_set("bad block detection", 2);
        factory_bad(m_bad);
        window_make(0, 64);
        host().image_set(m_image);
    }
    // The reserve of socket i: each block's page 0 as expected (the table
    // page or erased), its other pages erased.
    void ExpectReserve(int i, u32 main, u32 mirror)
    {
        for (u32 b = 60; b < 64; ++b) {
            SCOPED_TRACE("DUT " + std::to_string(i) + " block " + std::to_string(b));
            const bool bad = std::count(m_bad[i].begin(), m_bad[i].end(), b) != 0;
            if (b == main || b == mirror) {
                EXPECT_EQ(dev_page(i, b, 0),
                          TablePage(2112, m_bad[i], b == main ? "Bbt0" : "1tbB"));
            } else if (!bad) {
                EXPECT_TRUE(dev(i).page_erased(b, 0));
            }
            for (u32 pg = 1; pg < 8 && !bad; ++pg)
                EXPECT_TRUE(dev(i).page_erased(b, pg)) << pg;
        }
    }
    const kit_test::BadLists m_bad = {{{}, {5, 63}, {33, 60}, {2, 61}}};
};

TEST_F(Imx27Job, BothCopiesAndTheImageOnEachDeviceThenReadBack)
{
    SetUpJob();
    power_up(kImx27);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    EXPECT_TRUE(logged("SKT:3 BBT[0] mapped 63 --> 62, BBT[1] mapped 62 --> 61\n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    Landing landing = {{Identity(0, 27), Identity(0, 27), Identity(0, 27), Identity(0, 27)}};
    for (u32 k = 5; k <= 27; ++k)
        landing[1][k] = k + 1;
    for (u32 k = 2; k <= 27; ++k)
        landing[3][k] = k + 1;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b = 32; b <= 55; ++b)
            landing[i][b] = i == 2 && b >= 33 ? b + 1 : b;
    ExpectDevices(landing, 0, 60);
    ExpectReserve(0, 63, 62);
    ExpectReserve(1, 62, 61);
    ExpectReserve(2, 63, 62);
    ExpectReserve(3, 63, 62);

    // The set again as it stands: every socket has a table once the mirror
    // pages are read, so the main copies are not.
    m_alg->PowerDown();
    host().feature_set("Debug Messages in Eventlog", 2);
    host().event_log_clear();
    m_alg->PowerUp();
    EXPECT_EQ(host().failed_dut_mask(), 0);
    EXPECT_TRUE(logged("BB-Signature found in device: 3  block: 61  index: 1"));
    EXPECT_TRUE(logged("BB-Signature found in device: 4  block: 62  index: 2"));
    EXPECT_FALSE(logged("BB-Signature found in device: 4  block: 63  index: 3"));
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b = 0; b < 64; ++b)
            EXPECT_EQ(scheme()->IsListedBad(i, b),
                      std::count(m_bad[i].begin(), m_bad[i].end(), b) != 0)
                << i << " " << b;
    EXPECT_EQ(verify(), 0);

    // Socket index 0 with a fresh device whose block 7 is bad: all four
    // pages are read, the fresh socket is mixed and fails, the others keep
    // the bad blocks of their tables.
    m_alg->PowerDown();
    prog().socket_fill(0, m_device->nand);
    dev(0).mark_bad(7);
    host().miscompares_clear();
    host().event_log_clear();
    m_alg->PowerUp();
    EXPECT_TRUE(logged("BB-Signature found in device: 2  block: 63  index: 3"));
    EXPECT_TRUE(logged("Fresh and Reprogram devices are mixed 3"));
    EXPECT_EQ(host().failed_dut_mask(), 0x1);
    EXPECT_TRUE(scheme()->IsListedBad(1, 5));
    EXPECT_TRUE(scheme()->IsListedBad(2, 60));
    EXPECT_FALSE(scheme()->IsListedBad(0, 7));
    EXPECT_EQ(verify(), 0);
}

}  // namespace
