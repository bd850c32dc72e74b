// "Multi-Partition w NFC an BBT": the table page in sector 0 (table, "Bbt0"
// and version in its spare bytes, the sector's Reed-Solomon code checked
// here as a codeword over GF(2^9)), the partition checks, the blocks that
// carry the table page, and a whole job: each device's image blocks with
// the table page on page 0 of every one from the last partition on, and the
// initial bad blocks filled with zeros.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/soc/SmallDevice.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;
using imx_test::kImx64;

const u32 kLin = 0xA0;

// GF(2^9) with x^9 + x^4 + 1, alpha = x.
u32 GfMul(u32 a, u32 b)
{
    u32 r = 0;
    for (; b != 0; b >>= 1) {
        if (b & 1u)
            r ^= a;
        a <<= 1;
        if (a & 0x200u)
            a ^= 0x211u;
    }
    return r;
}

// Whether the first 528 bytes of `sector` are a codeword: the 519 bytes
// inverted, lowest bit first, give 462 nine-bit symbols (symbol 0 the
// highest coefficient, the last with 3 bits), then the parity symbols
// R7 .. R0 from the nine inverted code bytes; the polynomial must vanish at
// alpha^1 .. alpha^8.
bool IsCodeword(const u8* sector)
{
    auto bit = [sector](u32 first, u32 n, u32 k) {
        return k < n ? ((sector[first + k / 8] ^ 0xFFu) >> (k % 8)) & 1u : 0u;
    };
    std::vector<u32> symbols;
    for (u32 j = 0; j < 462; ++j) {
        u32 v = 0;
        for (u32 k = 0; k < 9; ++k)
            v |= bit(0, 519 * 8, 9 * j + k) << k;
        symbols.push_back(v);
    }
    for (u32 j = 0; j < 8; ++j) {
        u32 v = 0;
        for (u32 k = 0; k < 9; ++k)
            v |= bit(519, 72, 9 * j + k) << k;
        symbols.push_back(v);
    }
    u32 root = 1;
    for (int j = 1; j <= 8; ++j) {
        root = GfMul(root, 2);
        u32 acc = 0;
        for (u32 c : symbols)
            acc = GfMul(acc, root) ^ c;
        if (acc != 0)
            return false;
    }
    return true;
}

TEST(LinBbtCode, TheCodewordCheckAcceptsTheKnownCodesOnly)
{
    std::vector<u8> sector(528, 0xFF);
    EXPECT_TRUE(IsCodeword(sector.data()));  // erased
    std::memset(sector.data(), 0x00, 519);
    const u8 zeros[9] = {0x0F, 0xBD, 0xB0, 0x78, 0xC0, 0x40, 0x41, 0xB5, 0x28};
    std::memcpy(&sector[519], zeros, 9);
    EXPECT_TRUE(IsCodeword(sector.data()));
    sector[519] ^= 0x01;
    EXPECT_FALSE(IsCodeword(sector.data()));
}

// The table page of an x8 device of `page_bytes` for the bad blocks given,
// its code left for the check above.
kit_test::Bytes TablePage(u32 page_bytes, const std::vector<u32>& bad, const u8* code)
{
    kit_test::Bytes want(page_bytes, 0xFF);
    for (u32 b : bad)
        want[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    std::memcpy(&want[512], "Bbt0\x01", 5);
    std::memcpy(&want[519], code, 9);
    return want;
}

class LinBbtTest : public MapSchemeTest {
protected:
    // The page through a window of the one image block blk.
    std::vector<u8*> Page(BadBlockMgr* s, u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode)
    {
        m_image.assign(64 * 2112, static_cast<u8>(blk));
        ImagePageInfo window = {};
        window.beg_data_p = m_image.data();
        window.end_data_p = m_image.data() + m_image.size() - 1;
        window.beg_blk = blk;
        window.img_offset_lo = static_cast<u64>(blk) * 64 * 2112;
        window.num_blks = 1;
        u8* data[MAX_SOCKET_NUM] = {};
        mode = BadBlockMgr::DATA_MODE_GANG;
        s->PageDataGet(blk, page, mode, data, window);
        return std::vector<u8*>(data, data + MAX_SOCKET_NUM);
    }
    std::vector<u8> m_image;
};

TEST_F(LinBbtTest, PageZeroFromTheLastPartitionOnIsEachSocketsTable)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr* s = build(kLin);
    ASSERT_FALSE(power_up(s, {{{}, {5, 10, 15, 1000}, {}, {}}}));
    BadBlockMgr::DATA_MODE_E mode;
    for (u32 blk : {100u, 101u, 999u}) {
        SCOPED_TRACE(blk);
        const std::vector<u8*> d = Page(s, blk, 0, mode);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const u8 none[9] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
        for (int i : {0, 2, 3})
            EXPECT_EQ(kit_test::Bytes(d[i], d[i] + 2112), TablePage(2112, {}, none)) << i;
        EXPECT_EQ(kit_test::Bytes(d[1], d[1] + 2112),
                  TablePage(2112, {5, 10, 15, 1000}, d[1] + 519));
        EXPECT_EQ(d[1][1], 0xF3);
        EXPECT_EQ(d[1][2], 0xCF);
        EXPECT_EQ(d[1][3], 0x3F);
        EXPECT_EQ(d[1][250], 0xFC);
        EXPECT_TRUE(IsCodeword(d[1]));
    }
    // Other pages, and every page below the last partition, are the image.
    std::vector<u8*> d = Page(s, 100, 1, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(d[0], &m_image[2112]);
    d = Page(s, 89, 0, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(d[0], &m_image[0]);
    ExpectHostError([&] { Page(s, 1024, 0, mode); }, 40, nullptr);
    ExpectHostError([&] { Page(s, 5, 64, mode); }, 40, nullptr);
    // Socket index 1 skips its bad blocks inside each partition.
    EXPECT_EQ(Phys(s, 5, 1), 6u);
    EXPECT_EQ(Phys(s, 89, 1), 92u);
    EXPECT_EQ(Phys(s, 1000, 1), 1001u);
    EXPECT_EQ(Phys(s, 1000, 0), 1000u);
    EXPECT_TRUE(s->FillBadBlocksWithZeros());
}

TEST_F(LinBbtTest, ASinglePartitionHasNoTablePageAndOtherBlocksNoAddress)
{
    PartitionsSet(host, {{10, 1023, 1000}});
    BadBlockMgr* s = build(kLin);
    ASSERT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    BadBlockMgr::DATA_MODE_E mode;
    for (u32 blk : {10u, 500u, 1023u}) {
        const std::vector<u8*> d = Page(s, blk, 0, mode);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG) << blk;
        EXPECT_EQ(d[0], &m_image[0]) << blk;
    }
    EXPECT_TRUE(Selected(10));
    EXPECT_TRUE(Selected(1009));
    EXPECT_FALSE(Selected(1010));
    EXPECT_FALSE(Selected(9));
    EXPECT_EQ(Phys(s, 10, 2), 10u);
    ExpectHostError([s] { Phys(s, 9, 0); }, 40, nullptr);
    ExpectHostError([s] { Phys(s, 1024, 0); }, 40, nullptr);
    release();
    // The only partition used need not be the first.
    PartitionsSet(host, {{kUnused, kUnused, 0}, {10, 1023, 1000}});
    s = build(kLin);
    ASSERT_FALSE(power_up(s, {{{}, {1023}, {}, {}}}));
    EXPECT_EQ(Page(s, 500, 0, mode)[0], &m_image[0]);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    // A socket short of good blocks in a partition gets no block there;
    // the others keep theirs.
    const std::vector<u8*> d = Page(s, 1023, 0, mode);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(d[1], nullptr);
    EXPECT_EQ(d[0], &m_image[0]);
    EXPECT_EQ(Phys(s, 1023, 1), NO);
    EXPECT_EQ(Phys(s, 1023, 0), 1023u);
}

TEST_F(LinBbtTest, ATableThatWouldReachTheHeaderIsRefused)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.dev_blocks = 2052;
    p.img_blocks = 2052;
    InitializeExpect(kLin, p, "Page Size is not supported");
    p = params();
    p.page_size = 512;
    p.spare_size = 15;
    InitializeExpect(kLin, p, "Page Size is not supported");
}

TEST_F(LinBbtTest, PartitionSettingsOutsideTheDeviceOrOverlappingAreRefused)
{
    struct Case {
        std::vector<Part> parts;
        const char* text;
    };
    const Case cases[] = {
        {{{0, 99, 90}, {100, 1024, 1}}, "Partition End Address exceeds device size."},
        {{{0, 99, 90}, {1030, 1020, 1}}, "Partition Start Address is invalid value."},
        {{{0, 99, 90}, {1000, 1023, 30}}, "Partition Length is invalid value."},
        {{{0, 100, 90}, {100, 1023, 1}}, "Invalid setting for \"QMP Partition 2 Start\""},
        {{{0, 99, 90}, {100, 499, 450}}, "Invalid setting for \"QMP Partition 2 Length\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::vector<Part>& p = c.parts;
        PartitionsSet(host, {p[0], p[1]});
        InitializeExpect(kLin, c.text);
    }
    // A partition not used between two used ones is allowed.
    PartitionsSet(host, {{0, 99, 90}, {kUnused, kUnused, 0}, {100, 1023, 900}});
    InitializeExpect(kLin, nullptr);
}

TEST_F(LinBbtTest, OnA16BitBusTheHeaderWordsAreExchanged)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.bus_width = 16;
    p.page_size = 1024;
    p.spare_size = 32;
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr* s = build(kLin, p);
    ASSERT_FALSE(power_up(s, {{{}, {}, {9}, {}}}));
    BadBlockMgr::DATA_MODE_E mode;
    const std::vector<u8*> d = Page(s, 200, 0, mode);
    ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    kit_test::Bytes want(2112, 0xFF);
    want[2] = 0xF3;  // block 9; the table bytes are not exchanged
    const u8 header[6] = {'b', 'B', '0', 't', 0xFF, 0x01};
    std::memcpy(&want[512], header, 6);
    std::memcpy(&want[519], d[2] + 519, 9);
    EXPECT_EQ(kit_test::Bytes(d[2], d[2] + 2112), want);
    EXPECT_TRUE(IsCodeword(d[2]));
    // The x16 mark array: spare words 0 and 5, then the end.
    ASSERT_TRUE(s->HasSpecialBBmark());
    const u16* marks = s->GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(marks, marks + 7), (std::vector<u16>{1, 0, 0, 0, 0, 1, 15}));
}

// On the small device: partitions [0,31] with 28 image blocks and [32,63]
// with 24, so page 0 of logical blocks 32 to 55 is the table page.
class LinBbtJob : public MapJob {};

TEST_F(LinBbtJob, TablePagesOnEachDeviceAndBadBlocksZeroFilled)
{
    geometry_use(kImx64);
    PartitionsSet(host(), {{0, 31, 28}, {32, 63, 24}});
    // Index 3: five bad blocks in partition 0, whose reserve is four.
    const kit_test::BadLists bad = {{{}, {5, 40}, {33, 50, 63}, {1, 2, 3, 4, 6}}};
    // The controller's marks: spare bytes 0 and 53 of pages 0 and 1.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : bad[i])
            dev(i).mark_bad(b, {{0, 0, 0x00}, {0, 53, 0x00}, {1, 0, 0x00}, {1, 53, 0x00}});
    window_make(0, 64);
    power_up(kLin);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT1 \n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    const kit_test::Bytes zeros(2112, 0x00);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::map<u32, u32> at;  // physical -> logical
        for (u32 part = 0; part < 2; ++part) {
            u32 phys = 32 * part;
            for (u32 k = 0; k < (part == 0 ? 28u : 24u); ++k, ++phys) {
                while (std::count(bad[i].begin(), bad[i].end(), phys) != 0)
                    ++phys;
                at[phys] = 32 * part + k;
            }
        }
        for (u32 b = 0; b < 64; ++b) {
            SCOPED_TRACE(testing::Message() << "block " << b);
            if (std::count(bad[i].begin(), bad[i].end(), b) != 0) {
                EXPECT_EQ(dev_page(i, b, 0), zeros);
                EXPECT_EQ(dev_page(i, b, 1), zeros);
                EXPECT_TRUE(dev(i).page_erased(b, 2));
                continue;
            }
            if (at.count(b) == 0) {
                for (u32 pg = 0; pg < 8; ++pg)
                    EXPECT_TRUE(dev(i).page_erased(b, pg)) << pg;
                continue;
            }
            const u32 logical = at[b];
            for (u32 pg = 1; pg < 8; ++pg)
                ASSERT_EQ(dev_page(i, b, pg), window_page(logical, pg)) << pg;
            if (logical < 32) {
                ASSERT_EQ(dev_page(i, b, 0), window_page(logical, 0));
                continue;
            }
            const kit_test::Bytes got = dev_page(i, b, 0);
            ASSERT_EQ(got, TablePage(2112, bad[i], got.data() + 519));
            EXPECT_TRUE(IsCodeword(got.data()));
        }
    }
    // The socket that failed was left alone.
    for (u32 b = 7; b < 64; ++b)
        EXPECT_TRUE(dev(3).page_erased(b, 0)) << b;
}

}  // namespace
