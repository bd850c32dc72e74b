// "RBAVYX25" and "RBAVYX22": fixed reserved areas with two table blocks,
// replacements from the device end downward and BCH-coded spare groups. Both
// need more blocks than this device has: refused here, and run whole on test
// device definitions of 2048 and 4096 blocks.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/table/RbaCodes.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;

const u32 kVyx25 = 0x113;
const u32 kVyx22 = 0x118;

struct Entry {
    u32 bad, repl;
};

// What socket's table says, worked by hand from its bad blocks.
struct Table {
    u32 count, next;
    std::vector<Entry> entries;
    u32 first, second;  // the blocks of the two copies
};

// Spare groups of 16 bytes per 512-byte sector: 9 bytes 0xFF and the code.
void SpareCode(Bytes& page, u32 mainBytes)
{
    for (u32 i = 0; i < mainBytes / 512; ++i) {
        u8* g = &page[mainBytes + 16 * i];
        std::fill(g, g + 9, 0xFF);
        Bytes msg(page.begin() + 512 * i, page.begin() + 512 * (i + 1));
        msg.insert(msg.end(), g, g + 9);
        const Bytes code = Bch14T4Parity(msg);
        std::copy(code.begin(), code.end(), g + 9);
    }
}

Bytes TablePage(const kit_test::TestGeometry& g, const Table& t)
{
    Bytes page(g.page_bytes(), 0x00);
    std::fill(page.begin() + g.main_bytes(), page.end(), 0xFF);
    PutBe32(&page[0], 0x8192A5A7);
    PutBe32(&page[4], t.count);
    PutBe32(&page[8], t.next);
    for (size_t k = 0; k < t.entries.size(); ++k) {
        PutBe32(&page[12 + 8 * k], t.entries[k].bad);
        PutBe32(&page[16 + 8 * k], t.entries[k].repl);
    }
    SpareCode(page, g.main_bytes());
    return page;
}

Bytes BankPage(const kit_test::TestGeometry& g)
{
    Bytes page(g.page_bytes(), 0x00);
    std::fill(page.begin() + g.main_bytes(), page.end(), 0xFF);
    SpareCode(page, g.main_bytes());
    return page;
}

struct Layout {
    const char* name;
    u32 id;
    const char* geometry;
    u32 bbt;       // first table block
    u32 rba;       // reserved area start
    BadLists bad;  // per socket
    Table table[4];
};

class FixedAreaJob : public RbaJob, public ::testing::WithParamInterface<Layout> {};

TEST_P(FixedAreaJob, TablesOnBothCopiesAndReplacementsFromTheTop)
{
    const Layout& c = GetParam();
    geometry_use(kit_test::Geometry(c.geometry));
    const u32 last = geo().blocks - 1;
    factory_bad(c.bad);
    window_make(0, 6);
    power_up(c.id);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), c.bbt + 2);
    EXPECT_TRUE(logged("Device Total Blocks=" + std::to_string(geo().blocks) +
                       ", Reserved Area Blocks = " + std::to_string(geo().blocks - c.rba)));
    // The table area beyond the two table blocks and the reserved area are
    // out of the program map.
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, c.bbt + 1));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, c.bbt + 2));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, last));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    window_make(c.bbt, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);

    const Bytes bank = BankPage(geo());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const Table& t = c.table[i];
        const Bytes table = TablePage(geo(), t);
        for (u32 pb : {t.first, t.second}) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " table copy " << pb);
            EXPECT_EQ(dev_page(i, pb, 0), table);
            for (u32 pg = 1; pg < geo().pages_per_block; pg += 7)
                ASSERT_EQ(dev_page(i, pb, pg), bank) << "page " << pg;
        }
    }
    window_make(0, 6);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 6; ++lb) {
            u32 pb = lb;
            for (const Entry& e : c.table[i].entries)
                if (e.bad == lb)
                    pb = e.repl;
            ExpectBlock(i, lb, pb);
        }
        // Reserved blocks that replace nothing of the image stay erased.
        for (u32 pb = c.rba; pb < c.rba + 4; ++pb)
            if (!Listed(c.bad[i], pb))
                ExpectErased(i, pb);
    }
    EXPECT_TRUE(host().miscompares().empty());
}

// 2048 blocks: user 0..1975, tables 1976/1977 in the area 1976..1983,
// reserve 1984..2047. Socket 1 is the worked example {10, 2047}; socket 2
// has the first table block bad; socket 3 a bad block at the top of the
// table area and a bad reserved block passed over.
const Layout kVyx25Layout = {
    "RBAVYX25",
    kVyx25,
    "Blocks2048",
    1976,
    1984,
    {{{}, {10, 2047}, {5, 1976}, {3, 1983, 2046}}},
    {{0, 2047, {}, 1976, 1983},
     {2, 2045, {{10, 2046}}, 1976, 1983},
     {1, 2045, {{5, 2047}, {1976, 2046}}, 1977, 1983},
     {2, 2044, {{3, 2047}, {1983, 2045}}, 1976, 1982}},
};

// A 4096-block device definition: tables 3952/3953, reserve 3968..4095.
const Layout kVyx22Layout = {
    "RBAVYX22",
    kVyx22,
    "Large4096",
    3952,
    3968,
    {{{4}, {}, {1, 4095, 4094}, {3953, 3967}}},
    {{1, 4094, {{4, 4095}}, 3952, 3967},
     {0, 4095, {}, 3952, 3967},
     {3, 4092, {{1, 4093}}, 3952, 3967},
     {0, 4093, {{3953, 4095}, {3967, 4094}}, 3952, 3966}},
};

INSTANTIATE_TEST_SUITE_P(Layouts, FixedAreaJob, ::testing::Values(kVyx25Layout, kVyx22Layout),
                         [](const ::testing::TestParamInfo<Layout>& i) {
                             return std::string(i.param.name);
                         });

// A table page rebuilt at the next power-up shows zeros after the entries
// that remain.
TEST_F(RbaJob, TableRebuiltAtEveryPowerUp)
{
    geometry_use(kit_test::Geometry("Blocks2048"));
    factory_bad({{{}, {7, 9}, {}, {}}});
    window_make(1976, 2);
    power_up(kVyx25);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(dev_page(1, 1976, 0),
              TablePage(geo(), {2, 2045, {{7, 2047}, {9, 2046}}, 1976, 1983}));
    m_alg->PowerDown();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).erase_all();
    dev(1).mark_bad(9);
    m_alg->PowerUp();
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(dev_page(1, 1976, 0), TablePage(geo(), {1, 2046, {{9, 2047}}, 1976, 1983}));
}

struct Refused {
    const char* name;
    u32 id;
    const char* geometry;
    const char* file;
};

class FixedAreaRefused : public RbaJob, public ::testing::WithParamInterface<Refused> {};

// A device without the fixed reserved area is refused before anything is
// programmed.
TEST_P(FixedAreaRefused, DeviceWithTooFewBlocks)
{
    const Refused& c = GetParam();
    geometry_use(kit_test::Geometry(c.geometry));
    try {
        start(c.id);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
        EXPECT_EQ(e.message, "RBA area exceeds device size.");
        EXPECT_EQ(e.file, c.file);
    }
    window_make(0, 2);
    int result = 0;
    try {
        result = program();
    } catch (const sim::HostError&) {
        result = -1;
    }
    EXPECT_NE(result, 0);
    EXPECT_EQ(prog().counters().programs, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Devices, FixedAreaRefused,
    ::testing::Values(Refused{"Vyx25OnThisDevice", kVyx25, "H27U1G8F2BTR", "BBMgr_RBA_VYX25"},
                      Refused{"Vyx22On2048Blocks", kVyx22, "Blocks2048", "BBMgr_RBA_VYX22"}),
    [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

}  // namespace
