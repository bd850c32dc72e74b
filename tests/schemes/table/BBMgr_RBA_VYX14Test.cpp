// "RBAVYX14": user blocks from block 1, replacements from the device end
// downward, one table copy in block 0 laid out in 528-byte units with their
// Reed-Solomon codes.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/table/RbaCodes.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;

const u32 kVyx14 = 0x115;

struct Entry {
    u32 bad, repl;
};
struct Table {
    u32 count, next;
    std::vector<Entry> entries;
    u32 listed;  // the stream runs to 12 + 8 x listed bytes
};

// Every unit 512 bytes 0x00 and 16 bytes 0xFF, the stream through the data
// parts, then each unit's code.
Bytes UnitPage(const kit_test::TestGeometry& g, const Bytes& stream)
{
    Bytes page(g.page_bytes(), 0xFF);
    const u32 units = g.main_bytes() / 512;
    for (u32 u = 0; u < units; ++u)
        std::fill(page.begin() + 528 * u, page.begin() + 528 * u + 512, 0x00);
    for (size_t d = 0; d < stream.size(); ++d)
        page[d + 16 * (d / 512)] = stream[d];
    for (u32 u = 0; u < units; ++u) {
        const Bytes code = Rs10UnitCode(&page[528 * u]);
        std::copy(code.begin(), code.end(), page.begin() + 528 * u + 518);
    }
    return page;
}

Bytes TablePage(const kit_test::TestGeometry& g, const Table& t)
{
    Bytes stream(12 + 8 * t.listed, 0x00);
    PutLe32(&stream[0], 0x8192A5A6);
    PutLe32(&stream[4], t.count);
    PutLe32(&stream[8], t.next);
    for (size_t k = 0; k < t.entries.size(); ++k) {
        PutLe32(&stream[12 + 8 * k], t.entries[k].bad);
        PutLe32(&stream[16 + 8 * k], t.entries[k].repl);
    }
    return UnitPage(g, stream);
}

// The units run over the bad-block mark position (data bytes of the last
// unit are 0x00 there), so the image's marks are not checked.
class Vyx14Job : public RbaJob {
protected:
    void SetUp() override
    {
        RbaJob::SetUp();
        host().feature_set("Check BB Marker In DataFile", 0);
    }
};

TEST_F(Vyx14Job, UserBlocksFromBlockOneAndTheTableInBlockZero)
{
    // Reserve 960..1023. Socket 1 is the worked example {5, 1023}; socket 2
    // has block 1, where logical block 0 would land, bad; socket 3 a bad
    // reserved block that is passed over and one that is not reached.
    const BadLists bad = {{{}, {5, 1023}, {1, 961, 1000}, {2, 1022, 1023}}};
    const Table tables[4] = {
        {0, 1023, {}, 0},
        {2, 1021, {{5, 1022}}, 2},
        {1, 1022, {{1, 1023}}, 3},
        {3, 1020, {{2, 1021}}, 3},
    };
    factory_bad(bad);
    window_make(0, 6);
    power_up(kVyx14);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 960u);
    EXPECT_TRUE(logged("Device Total Blocks=1024, Reserved Area Blocks = 64"));
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 959));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 960));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 6; ++lb) {
            u32 pb = lb + 1;
            for (const Entry& e : tables[i].entries)
                if (e.bad == lb + 1)
                    pb = e.repl;
            ExpectBlock(i, lb, pb);
        }
        // Nothing of the image reaches block 0 or the unused reserve.
        ExpectErased(i, 0);
        for (u32 pb = 1010; pb < 1020; ++pb)
            ExpectErased(i, pb);
    }

    window_make(959, 1);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    Bytes bank = UnitPage(geo(), {});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, 0, 0), TablePage(geo(), tables[i]));
        for (u32 pg = 1; pg < 64; pg += 9)
            EXPECT_EQ(dev_page(i, 0, pg), bank) << "page " << pg;
    }
    // The worked example of a socket without bad blocks.
    const Bytes p0 = dev_page(0, 0, 0);
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 12),
              (Bytes{0xA6, 0xA5, 0x92, 0x81, 0, 0, 0, 0, 0xFF, 0x03, 0, 0}));
    EXPECT_TRUE(host().miscompares().empty());
}

TEST_F(Vyx14Job, BadBlockZeroIsReportedByTheTableCheck)
{
    factory_bad({{{}, {}, {}, {0, 4}}});
    window_make(0, 3);
    power_up(kVyx14);
    EXPECT_TRUE(logged("0 block is bad block on DUT1 \n"));
    EXPECT_FALSE(logged("Block 0 is bad on Skt1"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(program(), 0);
    for (u32 pb = 0; pb < 8; ++pb)
        ExpectUntouched(3, pb);
    ExpectBlock(2, 0, 1);
}

// More than 62 entries: the stream goes on in the second unit's data part
// at page byte 528. 64 bad blocks on one socket of a 4096-block definition
// whose pages hold eight units.
TEST_F(Vyx14Job, LongTableContinuesInTheSecondUnit)
{
    geometry_use(kit_test::Geometry("Large4096"));
    BadLists bad;
    for (u32 b = 100; b < 164; ++b)
        bad[2].push_back(b);
    bad[1] = {7};
    factory_bad(bad);
    window_make(959, 1);
    power_up(kVyx14);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    Table t = {64, 4095 - 64, {}, 64};
    for (u32 k = 0; k < 64; ++k)
        t.entries.push_back({100 + k, 4095 - k});
    const Bytes got = dev_page(2, 0, 0);
    EXPECT_EQ(got, TablePage(geo(), t));
    // Entry 62's replacement is the first word of the second unit.
    EXPECT_EQ(Bytes(got.begin() + 528, got.begin() + 532), (Bytes{0xC1, 0x0F, 0, 0}));
    EXPECT_EQ(dev_page(1, 0, 0), TablePage(geo(), {1, 4094, {{7, 4095}}, 1}));
    EXPECT_EQ(dev_page(0, 0, 0), TablePage(geo(), {0, 4095, {}, 0}));
}

}  // namespace
