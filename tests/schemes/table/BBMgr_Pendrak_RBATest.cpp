// "Pendrak RBA style": the replace table of block 0 written on fresh devices
// with its codes, read back by the next job to learn the bad blocks, and the
// replacement chains.
#include <gtest/gtest.h>

#include <string>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/table/PendrakReference.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;
using pendrak_test::Crc16;
using pendrak_test::LineParityWord;

const u32 kPendrak = 0xDE;

// The spare group of a covered sector: 00, the CRC three times, the word
// three times; both over the sector's bytes reversed in fours.
Bytes Group(const u8* sector)
{
    Bytes rev(512);
    for (u32 k = 0; k < 512; ++k)
        rev[k] = sector[(k & ~3u) + 3 - (k & 3u)];
    const u8 crc = static_cast<u8>(Crc16(rev));
    const u32 w = LineParityWord(rev);
    Bytes g = {0x00, crc, crc, crc};
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 4; ++k)
            g.push_back(static_cast<u8>(w >> (8 * k)));
    return g;
}

struct Entry {
    u32 bad, repl;
};

class PendrakJob : public RbaJob {
protected:
    void SetUp() override
    {
        RbaJob::SetUp();
        // Page 0 of block 0 carries 0x00 at the mark position.
        host().feature_set("Check BB Marker In DataFile", 0);
        host().feature_set("Pen: Manufactory ID", 0xAD);
        host().feature_set("Pen: Device ID", 0xF1);
        host().feature_set("Pen: Number of Reserved blocks", 20);
        // The tables are read at power-up; a socket without one has its
        // marks read instead.
        host().feature_set("bad block detection", 1);
    }

    // Page 0 and page 63 of block 0 of socket i as the table makes them.
    void ExpectTablePages(int i, const std::vector<Entry>& entries)
    {
        Bytes p0 = window_page(0, 0);
        const u32 words[6][2] = {{0x44, 0xF1AD}, {0x48, 2048 * 64}, {0x4C, 1024u * 2048 * 64},
                                 {0x68, 20},     {0x6C, 130048},    {0x84, 2048}};
        for (const auto& w : words)
            PutLe32(&p0[w[0]], w[1]);
        const Bytes g0 = Group(p0.data());
        std::copy(g0.begin(), g0.end(), p0.begin() + 2048);
        EXPECT_EQ(dev_page(i, 0, 0), p0) << "DUT " << i;

        Bytes p63 = window_page(0, 63);
        for (size_t k = 0; k < entries.size(); ++k) {
            PutLe16(&p63[1024 + 4 * k], entries[k].repl);
            PutLe16(&p63[1026 + 4 * k], entries[k].bad);
        }
        const Bytes g = Group(&p63[1024]);
        std::copy(g.begin(), g.end(), p63.begin() + 2048 + 32);
        EXPECT_EQ(dev_page(i, 0, 63), p63) << "DUT " << i;
    }

    // Where logical blocks 0..9 landed: along each socket's chain.
    void ExpectPlacement(const std::vector<Entry> (&entries)[4])
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 lb = 1; lb < 10; ++lb) {
                u32 pb = lb;
                for (bool moved = true; moved;) {
                    moved = false;
                    for (const Entry& e : entries[i])
                        if (e.bad == pb) {
                            pb = e.repl;
                            moved = true;
                            break;
                        }
                }
                ExpectBlock(i, lb, pb);
            }
    }

    // The image, its table area of block 0 page 63 left erased: the reader
    // takes all 64 entries there, whatever the writer left of the image.
    void Image()
    {
        window_make(0, 10);
        u8* p63 = window_page_p(0, 63);
        std::fill(p63 + 1024, p63 + 1024 + 256, 0xFF);
    }

    // The first job on fresh devices.
    void FirstJob()
    {
        factory_bad(kBad);
        Image();
        power_up(kPendrak);
        ASSERT_TRUE(host().miscompares().empty());
        EXPECT_EQ(program(), 0);
        EXPECT_EQ(verify(), 0);
    }

    // The devices erased but for block 0 and the factory marks; a block
    // whose mark is gone stays bad only in the tables.
    void Reprogram(int wipeSocket, u32 wipeBlock)
    {
        m_alg->PowerDown();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::vector<Bytes> block0;
            for (u32 pg = 0; pg < 64; ++pg)
                block0.push_back(dev_page(i, 0, pg));
            dev(i).erase_all();
            for (u32 b : kBad[i])
                if (!(i == wipeSocket && b == wipeBlock))
                    dev(i).mark_bad(b);
            for (u32 pg = 0; pg < 64; ++pg)
                dev(i).page_set(0, pg, block0[pg]);
        }
        host().miscompares_clear();
        host().event_log_clear();
    }

    // Socket 1's chain: 5 -> 1023, which is bad itself -> 1022.
    const BadLists kBad = {{{}, {5, 1023}, {3, 9}, {7}}};
    const std::vector<Entry> kEntries[4] = {
        {}, {{5, 1023}, {1023, 1022}}, {{3, 1023}, {9, 1022}}, {{7, 1023}}};
};

TEST_F(PendrakJob, TablesWrittenThenReadBackByTheNextJob)
{
    FirstJob();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ExpectTablePages(i, kEntries[i]);
    ExpectPlacement(kEntries);
    const Bytes p63 = dev_page(1, 0, 63);
    EXPECT_EQ(Bytes(p63.begin() + 1024, p63.begin() + 1028), (Bytes{0xFF, 0x03, 0x05, 0x00}));

    // Block 9 of socket 2 loses its mark: only the table still knows it.
    Reprogram(2, 9);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_TRUE(scheme()->IsListedBad(2, 9));
    Image();
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ExpectTablePages(i, kEntries[i]);
    ExpectPlacement(kEntries);
    EXPECT_TRUE(host().miscompares().empty());
}

// A table page with one wrong code byte is no table for that socket: its
// marks are read, so its block 9, whose mark is gone, is good again; the
// other sockets keep their tables (socket 1's block 1023 lost its mark too).
TEST_F(PendrakJob, TableWithAWrongCodeByteIsIgnoredForThatSocket)
{
    FirstJob();
    Reprogram(2, 9);
    dev(1).page_set(1023, 0, Bytes(2112, 0xFF));
    dev(1).page_set(1023, 1, Bytes(2112, 0xFF));
    Bytes p63 = dev_page(2, 0, 63);
    p63[2048 + 36] ^= 0x01;
    dev(2).page_set(0, 63, p63);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_FALSE(scheme()->IsListedBad(2, 9));
    EXPECT_TRUE(scheme()->IsListedBad(2, 3));
    EXPECT_TRUE(scheme()->IsListedBad(1, 1023));
    EXPECT_TRUE(scheme()->IsListedBad(3, 7));
}

// A fresh device among programmed ones has no table: the mark scan serves
// every socket, and the fresh one gets its table.
TEST_F(PendrakJob, FreshDeviceAmongProgrammedOnes)
{
    FirstJob();
    Reprogram(-1, 0);
    dev(3).erase_all();
    dev(3).mark_bad(7);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_TRUE(scheme()->IsListedBad(3, 7));
    Image();
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ExpectTablePages(i, kEntries[i]);
    ExpectPlacement(kEntries);
}

class PendrakWordOrder : public PendrakJob,
                         public ::testing::WithParamInterface<std::pair<u32, Bytes>> {};

// The block-size word 0x00010000 (1024 words x 64 pages on a 16-bit bus) in
// each swap mode: 0 big-endian, 1 halves high first, 2 little-endian.
TEST_P(PendrakWordOrder, HeaderWordsInTheSwapMode)
{
    geometry_use(kit_test::Geometry("x16"));
    host().feature_set("Pen: Data Swap Mode", GetParam().first);
    factory_bad({{{}, {}, {}, {}}});
    window_make(0, 1);
    power_up(kPendrak);
    EXPECT_EQ(program(), 0);
    const Bytes p0 = dev_page(0, 0, 0);
    EXPECT_EQ(Bytes(p0.begin() + 0x48, p0.begin() + 0x4C), GetParam().second);
}

INSTANTIATE_TEST_SUITE_P(Modes, PendrakWordOrder,
                         ::testing::Values(std::make_pair(0u, Bytes{0x00, 0x01, 0x00, 0x00}),
                                           std::make_pair(1u, Bytes{0x01, 0x00, 0x00, 0x00}),
                                           std::make_pair(2u, Bytes{0x00, 0x00, 0x01, 0x00})));

class PendrakScheme : public bbm_test::SchemeTest {
protected:
    void Settings()
    {
        host.feature_set("Pen: Manufactory ID", 0xAD);
        host.feature_set("Pen: Device ID", 0xF1);
        host.feature_set("Pen: Number of Reserved blocks", 20);
    }
};

TEST_F(PendrakScheme, SettingsOutOfRangeAreRefused)
{
    struct Case {
        const char* name;
        u32 value;
        const char* message;
    } cases[] = {
        {"Pen: Number of Reserved blocks", 1025,
         "the value of 'Pen: Number of Reserved blocks' is over range!"},
        {"Pen: Next Block of Reserved Area", 1025,
         "the value of 'Pen: Next Block of Reserved Area' is over range!"},
        {"Pen: Next Block of Reserved Area", 1003,
         "the value of 'Pen: Next Block of Reserved Area' is over range!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings();
        host.feature_set(c.name, c.value);
        BadBlockMgr* s = build(kPendrak, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
        host.feature_erase("Pen: Next Block of Reserved Area");
    }
    Settings();
    host.feature_erase("Pen: Device ID");
    BadBlockMgr* s = build(kPendrak, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553,
                              "Missed Special Feature 'Pen: Device ID'");
}

// The replacements count down from the next block; a socket with more bad
// blocks than the reserve below it fails; a chain longer than the list is
// an error.
TEST_F(PendrakScheme, ReplacementsAndChains)
{
    Settings();
    host.feature_set("Pen: Next Block of Reserved Area", 1010);
    BadBlockMgr* s = build(kPendrak);
    BadLists bad = {{{4, 8}, {}, {}, {}}};
    for (u32 b = 100; b < 107; ++b)
        bad[1].push_back(b);
    EXPECT_FALSE(power_up(s, bad));
    bool logged = false;
    for (const auto& l : host.event_log())
        logged = logged || l == "Found too many bad blocks: 7, on DUT3, max allowed is 6 \n";
    EXPECT_TRUE(logged);
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(8, phys);
    EXPECT_EQ(phys[0], 1008u);
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[0], 1009u);
    // A circle: 4 -> 8 -> 4.
    s->m_bad_blk_table[0][0].replace_blk = 8;
    s->m_bad_blk_table[0][1].replace_blk = 4;
    bbm_test::ExpectHostError([&] { s->BlockNumTranslate(4, phys); }, 40);
}

}  // namespace
