// Whole jobs of "Samsung Windows CE style" on the simulated programmer: the
// image one page lower on each device, every bad image block on its
// replacement, and the table block with the image's first page and the
// BBFI table byte for byte; the sockets whose tables cannot be written fail
// with their texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "bbm/EccGen.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"

namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;
using kit_test::Bytes;

// 1024 blocks, 20 bad blocks allowed: the table block is logical 1003, the
// reserve physical 1003 .. 1023.
const u32 kTableLog = 1003;

struct CeSocket {
    std::vector<u32> bad;
    u32 table;  // physical table block
    u32 used;   // the count in slot 0
    std::map<u32, u32> replaced;
};
// By hand: the table block is the highest good block; replacements go down
// from below it, a bad candidate counted and skipped.
const CeSocket kSockets[MAX_SOCKET_NUM] = {
    {{}, 1023, 0, {}},
    {{5, 9}, 1023, 2, {{5, 1022}, {9, 1021}}},
    {{3, 1022}, 1023, 3, {{3, 1021}, {1022, 1020}}},
    {{2}, 1023, 1, {{2, 1022}}},
};

class CeTableJob : public kit_test::GeometryJob {
protected:
    // The host's image holds blocks first .. first + count, the window one
    // block fewer: the window's last page comes from the block after it.
    void ShiftedWindow(u32 first, u32 count)
    {
        window_make(first, count + 1);
        m_window.num_blks = count;
        m_window.end_data_p = m_image.data() + static_cast<size_t>(count) * geo().block_bytes() - 1;
    }
    // Device page p of block lb's physical block holds image page p + 1.
    Bytes Shifted(u32 lb, u32 pg) const
    {
        return pg + 1 < geo().pages_per_block ? window_page(lb, pg + 1) : window_page(lb + 1, 0);
    }
};

// The table of one socket: 63 pages of 2112 bytes, 16-bit slots; slot 0
// the count, slot j + 1 + 64 x ((j + 1) / 2048) block j's entry.
Bytes CeTable(const CeSocket& c)
{
    Bytes t(63 * 2112, 0xFF);
    t[0] = static_cast<u8>(c.used);
    t[1] = static_cast<u8>(c.used >> 8);
    for (const auto& r : c.replaced) {
        const u32 k = r.first + 1;
        const u32 at = 2 * (k + 64 * (k / 2048));
        t[at] = static_cast<u8>(r.second);
        t[at + 1] = static_cast<u8>(r.second >> 8);
    }
    return t;
}

TEST_F(CeTableJob, ImageShiftedOnePageAndTheTableInTheLastGoodBlock)
{
    std::array<std::vector<u32>, MAX_SOCKET_NUM> bad;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        bad[i] = kSockets[i].bad;
    factory_bad(bad);
    // The image from block 0, so that its first page is the one moved.
    ShiftedWindow(0, 10);
    const Bytes firstPage = window_page(0, 0);
    power_up(0x10);
    ASSERT_TRUE(host().miscompares().empty());
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 10; ++lb) {
            const auto r = kSockets[i].replaced.find(lb);
            const u32 pb = r == kSockets[i].replaced.end() ? lb : r->second;
            for (u32 pg : {0u, 31u, 62u, 63u})
                ASSERT_EQ(dev_page(i, pb, pg), Shifted(lb, pg))
                    << "DUT " << i << " logical " << lb << " on " << pb << " page " << pg;
        }
    }

    window_make(kTableLog, 1);
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        const CeSocket& c = kSockets[i];
        EXPECT_EQ(dev_page(i, c.table, 0), firstPage);
        const Bytes t = CeTable(c);
        for (u32 pg = 1; pg < 64; ++pg)
            ASSERT_EQ(dev_page(i, c.table, pg),
                      Bytes(t.begin() + (pg - 1) * 2112, t.begin() + pg * 2112))
                << "page " << pg;
        for (u32 b = 1003; b < 1024; ++b) {
            bool used = b == c.table;
            for (const auto& r : c.replaced)
                used = used || r.second == b;
            if (!used && !dev(i).factory_bad_blocks().count(b)) {
                EXPECT_TRUE(dev(i).page_erased(b, 0)) << "reserve " << b;
            }
        }
    }
}

struct FailCase {
    const char* name;
    std::vector<u32> bad;  // DUT index 1, socket number 3
    const char* line;
};
void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}
std::vector<u32> Run(u32 from, u32 count)
{
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k)
        v.push_back(from + k);
    return v;
}
const FailCase kFails[] = {
    // The count reaches the allowance of 20.
    {"TwentyBadBlocks", Run(10, 20), "Number of bad blocks exceeds maximum on dut3"},
    // The base checks fail the socket first; it gets no table and no
    // second report.
    {"OverTheLimit", Run(10, 21), "To many bad blocks on Skt3, need:22 blocks"},
    // Block 1023's slot is spare bytes 0-1 of the first table page: its
    // replacement would stand at the bad-block mark.
    {"LastBlockBad", {1023}, "Bad block table would write a bad block mark on dut3"},
};
class CeTableFails : public CeTableJob, public ::testing::WithParamInterface<FailCase> {};

TEST_P(CeTableFails, ThatSocketFailsAndTheOthersAreProgrammed)
{
    factory_bad({{{}, GetParam().bad, {4}, {}}});
    ShiftedWindow(0, 6);
    power_up(0x10);
    EXPECT_TRUE(logged(GetParam().line));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).counters_reset();
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(dev(1).counters().programs, 0u);
    EXPECT_EQ(dev_page(2, 1022, 5), Shifted(4, 5));
    EXPECT_EQ(dev_page(0, 4, 5), Shifted(4, 5));
    // The failed socket's table is handed to nobody, so the others get
    // theirs.
    const Bytes firstPage = window_page(0, 0);
    window_make(kTableLog, 1);
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    EXPECT_EQ(dev(1).counters().programs, 0u);
    const CeSocket others[2] = {{{}, 1023, 0, {}}, {{4}, 1023, 1, {{4, 1022}}}};
    for (int k = 0; k < 2; ++k) {
        const int i = k == 0 ? 0 : 2;
        const Bytes t = CeTable(others[k]);
        EXPECT_EQ(dev_page(i, 1023, 0), firstPage) << "DUT " << i;
        EXPECT_EQ(dev_page(i, 1023, 1), Bytes(t.begin(), t.begin() + 2112)) << "DUT " << i;
    }
    EXPECT_EQ(dev_page(3, 1023, 1), dev_page(0, 1023, 1));
}

INSTANTIATE_TEST_SUITE_P(Cases, CeTableFails, ::testing::ValuesIn(kFails),
                         [](const ::testing::TestParamInfo<FailCase>& i) {
                             return std::string(i.param.name);
                         });

// The window's last page comes from the block after it; past the image it
// is error 40.
TEST_F(CeTableJob, APageBeyondTheImageIsError40)
{
    window_make(0, 2);
    power_up(0x10);
    ExpectHostError([&] { program(); }, 40);
}

// On a 16-bit bus a table page holds 1024 slots in its main area: the
// first page is complete after block 1022's entry and takes the image's
// first spare bytes with the code of its first 512 bytes; block 1023's
// entry opens the second page. A bad last block works here: its entry is
// no mark.
TEST_F(CeTableJob, SixteenBitTablePagesCarryTheirSpareBytes)
{
    geometry_use(kit_test::Geometry("x16"));
    factory_bad({{{}, {1023}, {5, 9}, {}}});
    ShiftedWindow(0, 3);
    const Bytes firstPage = window_page(0, 0);
    power_up(0x10);
    ASSERT_TRUE(host().miscompares().empty());
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(dev_page(0, 2, 63), Shifted(2, 63));
    window_make(kTableLog, 1);
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    // DUT 1: the table block is 1022, block 1023 counted twice and
    // replaced by 1021.
    const CeSocket sockets[3] = {{{}, 1023, 0, {}},
                                 {{1023}, 1022, 2, {{1023, 1021}}},
                                 {{5, 9}, 1023, 2, {{5, 1022}, {9, 1021}}}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        const CeSocket& c = sockets[i];
        EXPECT_EQ(dev_page(i, c.table, 0), firstPage);
        Bytes t(63 * 2112, 0xFF);
        t[0] = static_cast<u8>(c.used);
        t[1] = 0;
        for (const auto& r : c.replaced) {
            const u32 k = r.first + 1;
            const u32 at = 2 * (k + 32 * (k / 1024));
            t[at] = static_cast<u8>(r.second);
            t[at + 1] = static_cast<u8>(r.second >> 8);
        }
        std::copy(firstPage.begin() + 2048, firstPage.end(), t.begin() + 2048);
        make_ecc_512(&t[0]);
        std::copy(ecc_gen, ecc_gen + 3, t.begin() + 2048 + 8);
        EXPECT_EQ(dev_page(i, c.table, 1), Bytes(t.begin(), t.begin() + 2112));
        EXPECT_EQ(dev_page(i, c.table, 2), Bytes(t.begin() + 2112, t.begin() + 2 * 2112));
    }
}

class CeTableScheme : public bbm_test::SchemeTest {};

// The table block is the last logical block the image must reach.
TEST_F(CeTableScheme, AnImageShortOfTheTableBlockIsRefused)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.img_blocks = 1003;
    BadBlockMgr* s = build(0x10, p, false);
    ASSERT_NE(s, nullptr);
    ExpectHostError([&] { s->Initialize(); }, 553, "Image too small for the table block");
}

}  // namespace
