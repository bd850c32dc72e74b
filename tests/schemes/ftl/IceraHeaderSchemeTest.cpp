// "BBM ICERA" and "BBM ICERA 4bit ECC": header and bitmap pages in the
// header copies with the socket's own boot-copy blocks and bad blocks, the
// boot copies and file-system partitions skipping bad blocks from their own
// starts, the bitmaps read back as the bad-block table, and the bad-block
// allowances of every area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "schemes/ftl/FsCodecs.h"
#include "schemes/ftl/IceraHeaderScheme.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FsJob.h"

namespace fs_test {
namespace {

const u32 kIcera = 0x98;
const u32 kIcera4 = 0xF0;

// The checksum of header bytes 4 .. 59 as the format gives it.
u32 Checksum(const u8* d)
{
    u32 sum = 0;
    for (u32 g = 0; g < 56; g += 4)
        sum += static_cast<u32>(d[g + 1]) << 16 | static_cast<u32>(d[g]) << 8 | d[g + 2];
    while (sum > 0xFFFF)
        sum = (sum & 0xFFFF) | sum >> 16;
    return ~sum;
}

// The 2-byte code of one 528-byte fragment, from its definition.
u32 TwoByteCode(const u8* d)
{
    u32 c = 0, p = 0;
    for (u32 j = 0; j < 528; ++j) {
        c ^= d[j];
        u32 ones = 0;
        for (u32 b = 0; b < 8; ++b)
            ones += (d[j] >> b) & 1u;
        if (ones & 1u)
            p ^= j;
    }
    auto bit = [c](u32 k) { return (c >> k) & 1u; };
    const u32 h0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
    const u32 h1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
    const u32 h2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
    const u32 h3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return p << 4 | h3 << 3 | h2 << 2 | h1 << 1 | h0;
}

// The spare ECC of a generated page of this device (main bytes 2048).
void SpareEcc(u32 id, Bytes& pg)
{
    for (u32 f = 0; f < 4; ++f) {
        u8* field = &pg[2056 + 16 * f];
        if (id == kIcera4) {
            ASSERT_EQ(IceraFragmentBch(&pg[528 * f], f == 3 ? 520 : 528, field), 0);
        } else {
            field[0] = field[1] = 0;
            const u32 code = TwoByteCode(&pg[528 * f]);
            field[0] = static_cast<u8>(code);
            field[1] = static_cast<u8>(code >> 8);
        }
    }
}

Bytes HeaderPage(u32 id, Bytes pg, u32 copy, const std::vector<u32>& bad)
{
    PutLe32(&pg[16], 1024);
    pg[20] = static_cast<u8>(copy);
    pg[21] = pg[22] = pg[23] = 0;
    for (u32 k = 0; k < 4; ++k)
        PutLe32(&pg[24 + 4 * k], SkipTo(bad, 4, 4 + k));
    if (id == kIcera4)
        PutLe32(&pg[56], SkipTo(bad, 4, 7));
    PutLe32(&pg[0], Checksum(&pg[4]));
    SpareEcc(id, pg);
    return pg;
}

Bytes BitmapPage(u32 id, const std::vector<u32>& bad)
{
    Bytes pg(2112, 0x00);
    std::fill(pg.begin() + 2048, pg.end(), 0xFF);
    for (u32 b : bad)
        pg[b / 8] = static_cast<u8>(pg[b / 8] | 1u << (b % 8));
    SpareEcc(id, pg);
    return pg;
}

class IceraJob : public FsJob, public ::testing::WithParamInterface<u32> {
protected:
    // Boot copies 4-7 skip from block 4, partition 0 from block 16.
    const BadLists kBad = {{{}, {5}, {13, 18}, {6, 17}}};

    void program_defaults()
    {
        factory_bad(kBad);
        window_make(0, 20);
        power_up(GetParam());
        ASSERT_TRUE(host().miscompares().empty());
        ASSERT_EQ(program(), 0);
        ASSERT_EQ(verify(), 0);
        EXPECT_TRUE(breaches().empty());
    }

    // A second job on the programmed devices with "bad block detection" 1.
    void power_up_again(u32 detection)
    {
        host().feature_set("bad block detection", detection);
        m_alg->Initialize();
        m_alg->PowerUp();
    }
};

TEST_P(IceraJob, HeaderCopiesBootCopiesAndPartitionOnEachSocket)
{
    program_defaults();
    const u32 id = GetParam();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        const std::vector<u32>& bad = kBad[i];
        const Bytes bitmap = BitmapPage(id, bad);
        for (u32 h = 0; h < 4; ++h) {
            EXPECT_EQ(dev_page(i, h, 0), HeaderPage(id, window_page(h, 0), h, bad)) << "copy " << h;
            EXPECT_EQ(dev_page(i, h, 1), bitmap) << "copy " << h;
            for (u32 pg : {2u, 63u})
                EXPECT_EQ(dev_page(i, h, pg), window_page(h, pg)) << "copy " << h;
        }
        std::vector<u32> landed;
        for (u32 lb = 4; lb < 8; ++lb)
            landed.push_back(SkipTo(bad, 4, lb));
        for (u32 lb = 16; lb < 20; ++lb)
            landed.push_back(SkipTo(bad, 16, lb));
        const u32 logical[] = {4, 5, 6, 7, 16, 17, 18, 19};
        for (u32 k = 0; k < 8; ++k)
            for (u32 pg : {0u, 1u, 63u})
                ASSERT_EQ(dev_page(i, landed[k], pg), window_page(logical[k], pg))
                    << "logical " << logical[k];
        // The boot reserve (logical 8-15) is never programmed.
        for (u32 b = 4; b < 24; ++b) {
            const bool used = std::find(landed.begin(), landed.end(), b) != landed.end() ||
                              std::count(bad.begin(), bad.end(), b);
            EXPECT_TRUE(used || dev(i).page_erased(b, 0)) << "block " << b;
        }
    }
    // The worked layout: socket 1 (block 5 bad) keeps its boot copies at 4, 6, 7 and 8.
    const Bytes h = dev_page(1, 0, 0);
    EXPECT_EQ(GetLe32(&h[24]), 4u);
    EXPECT_EQ(GetLe32(&h[28]), 6u);
    EXPECT_EQ(GetLe32(&h[36]), 8u);
    EXPECT_EQ(dev_page(2, 0, 1)[1], 0x20);  // block 13
    EXPECT_EQ(dev_page(2, 0, 1)[2], 0x04);  // block 18
}

// The second job reads the bitmaps as the bad-block table: a block marked
// bad since then is not in it, the bitmaps' blocks are.
TEST_P(IceraJob, SecondPowerUpTakesTheBadBlocksFromTheBitmaps)
{
    program_defaults();
    dev(2).mark_bad(40);
    power_up_again(1);
    EXPECT_TRUE(logged("BBM Use BBMARK_TABLE BB mark style\n"));
    EXPECT_TRUE(host().miscompares().empty());
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    for (u32 b = 0; b < 1024; ++b) {
        u8 want = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (std::count(kBad[i].begin(), kBad[i].end(), b))
                want = static_cast<u8>(want | 1u << i);
        EXPECT_EQ(info[b], want) << "block " << b;
    }
    EXPECT_FALSE(scheme()->IsListedBad(2, 40));
    EXPECT_TRUE(scheme()->IsListedBad(2, 18));
    EXPECT_EQ(static_cast<IceraHeaderScheme*>(scheme())->m_iLastTablePage, 3);
}

// A corrupted fragment in copy 2 on one socket ends the scan there and no
// table is handed over: the engine falls back to the factory marks
// (detection 2) or fails every socket (detection 1).
TEST_P(IceraJob, ACorruptedBitmapFragmentEndsTheScan)
{
    program_defaults();
    Bytes pg = dev_page(3, 2, 1);
    pg[600] ^= 0x01;  // fragment 1
    dev(3).page_set(2, 1, pg);
    dev(2).mark_bad(40);
    power_up_again(2);
    EXPECT_TRUE(logged("BB_TableAnalyzeResult ECC mismatch!\n"));
    EXPECT_TRUE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_EQ(static_cast<IceraHeaderScheme*>(scheme())->m_iLastTablePage, 1);
    EXPECT_TRUE(scheme()->IsListedBad(2, 40));  // the factory marks count
    EXPECT_TRUE(host().miscompares().empty());

    host().event_log_clear();
    bbm_test::ExpectHostError([&] { power_up_again(1); }, 553);
    EXPECT_TRUE(logged("BB_TableAnalyzeResult ECC mismatch!\n"));
    EXPECT_TRUE(logged("BB mark style As error met\n"));
    EXPECT_EQ(host().failed_dut_mask(), 0xF);
    ASSERT_FALSE(host().miscompares().empty());
    for (const auto& r : host().miscompares())
        EXPECT_EQ(r.op, AlgorithmTypes::BBDETECT);
}

INSTANTIATE_TEST_SUITE_P(Schemes, IceraJob, ::testing::Values(kIcera, kIcera4),
                         [](const ::testing::TestParamInfo<u32>& i) {
                             return std::string(i.param == kIcera ? "Icera" : "Icera4bit");
                         });

// Three partitions: 16-21 (up to the next start at 24: 2 bad blocks), 24-27
// (up to 30: 2) and 30 on (the device allowance).
class IceraAllowances : public bbm_test::SchemeTest {
protected:
    void three_partitions()
    {
        host.feature_set("ICERA: Filesystem 1st Partition Blocks", 6);
        host.feature_set("ICERA: Filesystem 2nd Partition Start Block", 24);
        host.feature_set("ICERA: Filesystem 2nd Partition Blocks", 4);
        host.feature_set("ICERA: Filesystem 3rd Partition Start Block", 30);
    }
};

TEST_F(IceraAllowances, EveryAreaCountsItsBadBlocksAndEachSocketIsReportedOnce)
{
    three_partitions();
    BadBlockMgr* s = build(kIcera);
    host.event_log_clear();
    const BadLists bad = {{
        {2, 20},                         // a header block: the first check ends it
        {4, 5, 6, 7, 8, 9, 10, 11, 12},  // nine in the boot area, eight reserved
        {17, 18, 19, 25, 26, 27},        // partitions 0 and 1 both over
        {12, 15, 22, 23, 28, 29, 40},    // reserve, gaps: all within the allowances
    }};
    EXPECT_FALSE(power_up(s, bad));
    const std::vector<std::string> want = {
        "There are too many bad blocks(1) within header copy area on DUT4, only #0 BB allowed\n",
        "There are too many bad blocks(9) within boot code copy area on DUT3, only #8 BB "
        "allowed\n",
        "There are too many bad blocks(3) within FS partition(0) on DUT2, only #2 BB allowed\n",
        "There are too many bad blocks(3) within FS partition(1) on DUT2, only #2 BB allowed\n",
    };
    EXPECT_EQ(host.event_log(), want);
    ASSERT_EQ(host.miscompares().size(), 3u);
    for (u32 k = 0; k < 3; ++k) {
        EXPECT_EQ(host.miscompares()[k].op, AlgorithmTypes::READ);
        EXPECT_EQ(host.miscompares()[k].dut_mask, 1u << k);
        EXPECT_EQ(host.miscompares()[k].address, 0u);
        EXPECT_EQ(host.miscompares()[k].data, 1u);
    }
    // The reserve and the gaps are out of the selection; the partitions' data stay.
    for (u32 b = 0; b < 40; ++b) {
        const bool kept = b < 8 || (b >= 16 && b < 22) || (b >= 24 && b < 28) || b >= 30;
        EXPECT_EQ(host.block_selected(1, b), kept) << "block " << b;
    }
    // Each partition skips from its own start.
    const u32 cases[][3] = {{3, 21, 21}, {3, 27, 27}, {3, 40, 41}, {2, 24, 24}, {2, 25, 28}};
    for (const auto& c : cases) {
        u32 phys[MAX_SOCKET_NUM];
        s->BlockNumTranslate(c[1], phys);
        EXPECT_EQ(phys[c[0]], c[2]) << "DUT " << c[0] << " logical " << c[1];
    }
}

TEST_F(IceraAllowances, SettingsThatCannotHoldAreRefused)
{
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, u32>> settings;
        const char* message;  // null = accepted
    };
    const Case cases[] = {
        {"header allowance H - 1",
         {{"ICERA: Max BB in Header Area", 3}},
         "Too many BB allowed in header area!"},
        {"header allowance below H - 1", {{"ICERA: Max BB in Header Area", 2}}, nullptr},
        {"one header copy", {{"ICERA: Header Copies", 1}}, "Too many BB allowed in header area!"},
        {"partition 0 into partition 1",
         {{"ICERA: Filesystem 1st Partition Blocks", 9},
          {"ICERA: Filesystem 2nd Partition Start Block", 24}},
         "FS partition settings overlapped!"},
        {"partition 0 touching partition 1",
         {{"ICERA: Filesystem 1st Partition Blocks", 8},
          {"ICERA: Filesystem 2nd Partition Start Block", 24}},
         nullptr},
        {"boot copies past the file system",
         {{"ICERA: Boot Code Copies", 13}},
         "Filesystem start block error"},
        {"boot copies up to the file system", {{"ICERA: Boot Code Copies", 12}}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& v : c.settings)
            host.feature_set(v.first, v.second);
        BadBlockMgr* s = build(kIcera4, false);
        if (c.message)
            bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        else
            EXPECT_NO_THROW(s->Initialize());
        release();
        for (const auto& v : c.settings)
            host.feature_erase(v.first);
    }
}

TEST_F(IceraAllowances, PartitionSettingsOutOfOrderOrRangeAreIgnored)
{
    host.feature_set("ICERA: Filesystem 2nd Partition Start Block", 16);    // not above 16
    host.feature_set("ICERA: Filesystem 3rd Partition Start Block", 1004);  // not below N
    host.feature_set("ICERA: Filesystem 1st Partition Blocks", 988);        // not below N - 16
    auto* s = static_cast<IceraHeaderScheme*>(build(kIcera));
    EXPECT_EQ(s->m_dwFSPartStart[0], 16u);
    EXPECT_EQ(s->m_dwFSPartDataBlocks[0], 988u);
    EXPECT_EQ(s->m_dwFSPartMaxBB[0], 20);
    for (u32 m = 1; m < 5; ++m)
        EXPECT_EQ(s->FindFSPartition(static_cast<int>(s->m_dwFSPartStart[m])), -1) << m;
    EXPECT_EQ(s->FindFSPartition(1003), 0);
    EXPECT_EQ(s->FindFSPartition(15), -1);
}

// Without header copies no table is read, so none is handed over.
TEST_F(IceraAllowances, NoHeaderCopiesHandNoTableOver)
{
    host.feature_set("ICERA: Header Copies", 0);
    BadBlockMgr* s = build(kIcera);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    s->BB_InitialHandleBBMark();
    std::vector<u8> info(1024, 0xEE);
    EXPECT_FALSE(s->BB_GetBadBlockInfo(info.data()));
}

// A bitmap bit beyond the device's last block (1020 blocks: byte 127
// holds 1016-1023) is not taken.
TEST_F(IceraAllowances, BitmapBitsBeyondTheDeviceAreLeftOut)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.dev_blocks = p.img_blocks = 1020;
    host.feature_set("ICERA: Header Copies", 2);
    auto* s = static_cast<IceraHeaderScheme*>(build(kIcera, p));
    Bytes pg = BitmapPage(kIcera, {3});
    pg[127] = 0xFF;
    SpareEcc(kIcera, pg);
    std::vector<u16> words(pg.begin(), pg.end());  // 8-bit bus: the byte in the low half
    u16* pages[MAX_SOCKET_NUM] = {words.data(), words.data(), words.data(), words.data()};
    s->BB_InitialHandleBBMark();
    EXPECT_EQ(s->BB_TableAnalyzeResult(0, pages), 1);
    EXPECT_EQ(s->BB_TableAnalyzeResult(1, pages), 1);
    std::vector<u8> info(1020, 0xEE);
    ASSERT_TRUE(s->BB_GetBadBlockInfo(info.data()));
    for (u32 b = 0; b < 1020; ++b)
        EXPECT_EQ(info[b], b == 3 || b >= 1016 ? 0xF : 0) << "block " << b;
}

// With a header allowance a bad header block gets nothing on its socket,
// and blank check leaves it out there.
class IceraHeaderAllowance : public FsJob {};

TEST_F(IceraHeaderAllowance, ABadHeaderBlockIsLeftAlone)
{
    host().feature_set("ICERA: Max BB in Header Area", 1);
    factory_bad({{{}, {2}, {}, {1}}});
    window_make(0, 8);
    power_up(kIcera);
    ASSERT_TRUE(host().miscompares().empty());
    std::vector<u32> blocks(8);
    for (u32 b = 0; b < 8; ++b)
        blocks[b] = b;
    select_only(1, blocks);  // a short blank check
    EXPECT_TRUE(scheme()->BBMDisturbBlankCheck());
    EXPECT_EQ(flash().BlankCheck(), 0);
    const u32 pages[] = {0, 1, 5, 63};
    std::vector<Bytes> marked;
    for (u32 pg : pages) {
        marked.push_back(dev_page(1, 2, pg));
        marked.push_back(dev_page(3, 1, pg));
    }
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(dev_page(1, 2, pages[k]), marked[2 * k]) << pages[k];
        EXPECT_EQ(dev_page(3, 1, pages[k]), marked[2 * k + 1]) << pages[k];
    }
    EXPECT_EQ(dev_page(0, 2, 1), BitmapPage(kIcera, {}));
    EXPECT_EQ(dev_page(1, 3, 1), BitmapPage(kIcera, {2}));
    EXPECT_EQ(dev_page(1, 1, 5), window_page(1, 5));
}

// On a 16-bit bus the pages are laid out with the bytes of each word
// exchanged back, and exchanged again on their way out; the bitmaps are
// still read back.
class IceraX16 : public FsJob {};

TEST_F(IceraX16, FieldsReadLittleEndianAfterTheWordsAreExchangedBack)
{
    geometry_use(kit_test::Geometry("x16"));
    const BadLists bad = {{{}, {5}, {9}, {4, 30}}};
    factory_bad(bad);
    window_make(0, 4);
    power_up(kIcera4);
    ASSERT_TRUE(host().miscompares().empty());
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    auto swapped = [](Bytes b) {
        for (size_t k = 0; k + 1 < b.size(); k += 2)
            std::swap(b[k], b[k + 1]);
        return b;
    };
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 h = 0; h < 4; ++h) {
            EXPECT_EQ(dev_page(i, h, 0),
                      swapped(HeaderPage(kIcera4, swapped(window_page(h, 0)), h, bad[i])))
                << "DUT " << i << " copy " << h;
            EXPECT_EQ(dev_page(i, h, 1), swapped(BitmapPage(kIcera4, bad[i])));
            EXPECT_EQ(dev_page(i, h, 2), window_page(h, 2));
        }
    }
    EXPECT_EQ(dev_page(3, 0, 0)[25], 5);  // block 5 takes boot copy 0 there
    host().feature_set("bad block detection", 1);
    m_alg->Initialize();
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(static_cast<IceraHeaderScheme*>(scheme())->m_iLastTablePage, 3);
    EXPECT_EQ(m_engine->PrimaryBadBlockInfoGet()[30], 0x8);
    EXPECT_EQ(m_engine->PrimaryBadBlockInfoGet()[9], 0x4);
}

}  // namespace
}  // namespace fs_test
