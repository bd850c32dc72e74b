// "TOVAREK": the reserve of 20 blocks per 1024 just below the two table
// blocks at the device end, replacements from its top downward, and the
// 16-bit replace table with its Hamming code in page 0 of both table blocks.
#include <gtest/gtest.h>

#include <string>

#include "tests/schemes/table/RbaCodes.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;

const u32 kTovarek = 0xDA;

struct Entry {
    u32 bad, repl;
};

Bytes TablePage(const kit_test::TestGeometry& g, u32 count, const std::vector<Entry>& entries)
{
    Bytes page(g.page_bytes(), 0xFF);
    page[0] = 0x81;
    page[1] = 0x7E;
    PutLe16(&page[2], count);
    for (size_t k = 0; k < entries.size(); ++k) {
        PutLe16(&page[4 + 4 * k], entries[k].bad);
        PutLe16(&page[6 + 4 * k], entries[k].repl);
    }
    const Bytes code = Hamming512Inverted(Bytes(page.begin(), page.begin() + 512));
    std::copy(code.begin(), code.end(), page.begin() + g.main_bytes() + 6);
    return page;
}

class TovarekJob : public RbaJob {};

TEST_F(TovarekJob, ReplaceTableInTheLastTwoBlocks)
{
    // Reserve 1002..1021, tables 1022 and 1023. Socket 1 is the worked
    // example {7, 1021}; socket 2 has the reserve's start bad, which takes a
    // replacement, and a bad reserved block above it, which does not.
    const BadLists bad = {{{}, {7, 1021}, {2, 1002, 1020}, {4, 5}}};
    const u32 counts[4] = {0, 2, 3, 2};
    const std::vector<Entry> entries[4] = {
        {}, {{7, 1020}, {1021, 0}}, {{2, 1021}, {1002, 1019}, {1020, 0}}, {{4, 1021}, {5, 1020}}};
    factory_bad(bad);
    window_make(0, 6);
    power_up(kTovarek);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1024u);
    EXPECT_TRUE(logged("Device Total Blocks=1024, Reserved Area Blocks = 20"));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1002));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1021));
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1022));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 6; ++lb) {
            u32 pb = lb;
            for (const Entry& e : entries[i])
                if (e.bad == lb)
                    pb = e.repl;
            ExpectBlock(i, lb, pb);
        }
        for (u32 pb = 1002; pb < 1015; ++pb)
            if (!Listed(bad[i], pb))
                ExpectErased(i, pb);
    }

    window_make(1022, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const Bytes table = TablePage(geo(), counts[i], entries[i]);
        for (u32 lb : {1022u, 1023u})
            ExpectBlock(i, lb, lb, [&](u32, u32 pg, Bytes& want) {
                if (pg != 0)
                    return false;
                want = table;
                return true;
            });
    }
    const Bytes p1 = dev_page(1, 1022, 0);
    EXPECT_EQ(Bytes(p1.begin(), p1.begin() + 13), (Bytes{0x81, 0x7E, 0x02, 0x00, 0x07, 0x00, 0xFC,
                                                         0x03, 0xFD, 0x03, 0x00, 0x00, 0xFF}));
    // No bad blocks: the spare is 0xFF but the code of 81 7E 00 00 and 0xFF.
    EXPECT_EQ(dev_page(0, 1023, 0), TablePage(geo(), 0, {}));
    EXPECT_TRUE(host().miscompares().empty());
}

TEST_F(TovarekJob, HammingCodeOfAnErasedSectorIsAllOnes)
{
    EXPECT_EQ(Hamming512Inverted(Bytes(512, 0xFF)), (Bytes{0xFF, 0xFF, 0xFF}));
}

// Twenty bad user blocks leave the reserve dry: that socket fails (its last
// bad block would land on block 0) and the others go on; a bad table block
// fails its socket too.
TEST_F(TovarekJob, SocketsTheLayoutCannotServeFailAlone)
{
    BadLists bad = {{{}, {}, {1023, 3}, {6}}};
    for (u32 b = 10; b < 30; ++b)
        bad[1].push_back(b);
    std::sort(bad[2].begin(), bad[2].end());
    factory_bad(bad);
    window_make(0, 8);
    power_up(kTovarek);
    EXPECT_TRUE(logged("Not enough reserved blocks on DUT3 \n"));
    EXPECT_TRUE(logged("Not enough blocks for bad block table area 1023 on DUT2 \n"));
    EXPECT_EQ(host().failed_dut_mask(), 0x6);
    EXPECT_EQ(program(), 0);
    for (int i : {1, 2})
        for (u32 pb = 0; pb < 8; ++pb)
            ExpectUntouched(i, pb);
    ExpectBlock(3, 6, 1021);
    ExpectBlock(0, 6, 6);
}

}  // namespace
