// "Multiple Partition Uboot" in whole jobs on the simulated programmer: the
// partitions on each socket's good blocks, the main table and mirror in the
// last two blocks in the controller's sector order, the table area checks,
// the page-check reading of the initial bad blocks and the refused layouts.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/kit/GeometryJob.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/table/TableJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;
using table_test::Rs9TablePage;

constexpr u32 kUboot = 0xB8;

class MpfUbootJob : public table_test::TableJob {
protected:
    // Partition 1 holds logical blocks 0..3 in blocks 0..7, partition 2
    // logical 8..10 in blocks 8..1019.
    void TwoPartitions(u32 end2 = 1019, u32 len2 = 3)
    {
        qmp_test::PartitionsSet(host(), {{0, 7, 4}, {8, end2, len2}});
    }
    void ExpectBlock(int i, u32 lb, u32 pb)
    {
        for (u32 pg = 0; pg < geo().pages_per_block; pg += 21)
            ASSERT_EQ(dev_page(i, pb, pg), table_test::ImagePage(lb, pg))
                << "DUT " << i << " logical " << lb << " block " << pb << " page " << pg;
    }
    void ExpectTables(int i, const std::vector<u32>& bad)
    {
        const u32 d = geo().blocks;
        EXPECT_EQ(dev_page(i, d - 1, 0), Rs9TablePage(bad, d, "Bbt0")) << "DUT " << i;
        EXPECT_EQ(dev_page(i, d - 2, 0), Rs9TablePage(bad, d, "1tbB")) << "DUT " << i;
        const Bytes blank(geo().page_bytes(), 0xFF);
        for (u32 b : {d - 2, d - 1})
            for (u32 pg = 1; pg < geo().pages_per_block; pg += 9)
                EXPECT_EQ(dev_page(i, b, pg), blank) << "DUT " << i << " block " << b;
    }
};

TEST_F(MpfUbootJob, TablesAndPartitionsOnFourSocketsWithTheirOwnBadBlocks)
{
    TwoPartitions();
    factory_bad({{{}, {2, 9}, {1, 3, 5}, {5, 1020}}});
    power_up(kUboot);
    ProgramImageAndTables(11);
    // By hand: each partition skips its own bad blocks.
    const std::map<u32, u32> landing[3] = {
        {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {8, 8}, {9, 9}, {10, 10}},
        {{0, 0}, {1, 1}, {2, 3}, {3, 4}, {8, 8}, {9, 10}, {10, 11}},
        {{0, 0}, {1, 2}, {2, 4}, {3, 6}, {8, 8}, {9, 9}, {10, 10}},
    };
    for (int i = 0; i < 3; ++i)
        for (const auto& l : landing[i])
            ExpectBlock(i, l.first, l.second);
    ExpectTables(0, {});
    ExpectTables(1, {2, 9});
    ExpectTables(2, {1, 3, 5});
    // The worked example: no bad blocks, the main table's and the mirror's
    // sector 0 codes; sectors 1..3 erased.
    const Bytes main = dev_page(0, 1023, 0), mirror = dev_page(0, 1022, 0);
    EXPECT_EQ(Bytes(main.begin() + 512, main.begin() + 528),
              ref::Hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_EQ(Bytes(mirror.begin() + 512, mirror.begin() + 528),
              ref::Hex("31 74 62 42 01 FF FF C8 2B 8B C6 30 9A EB 9B 35"));
    EXPECT_EQ(Bytes(main.begin() + 528, main.end()), Bytes(2112 - 528, 0xFF));
    // DUT 3 has a bad block among the last four: it alone fails, untouched.
    ExpectReports(host().miscompares(), {{AlgorithmTypes::BBDETECT, 0x8, 0, 0}});
    EXPECT_TRUE(logged("Device failed due to bad block in table area: skt:3 blkNum:1020"));
    for (u32 b : {0u, 8u, 1022u, 1023u})
        EXPECT_TRUE(dev(3).page_erased(b, 0)) << "block " << b;
}

TEST_F(MpfUbootJob, DataSkippedOntoATableBlockFailsThatSocket)
{
    // Partition 2 reaches the device end; its data end right below the
    // tables, so one bad block pushes the last data block onto block 1022.
    TwoPartitions(1023, 1014);
    factory_bad({{{}, {9}, {}, {}}});
    power_up(kUboot);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_TRUE(logged("Device failed due to data block 1021 on table block 1022: skt:1"));
    window_make(0, 11);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    ExpectBlock(0, 9, 9);
    EXPECT_TRUE(dev(1).page_erased(0, 0));
}

TEST_F(MpfUbootJob, ReserveBlocksOverTheTablesFailNoSocket)
{
    // Partition 2 reaches the device end but its data end at block 10: the
    // blocks its reserve skips onto the tables hold no data.
    TwoPartitions(1023, 3);
    factory_bad({{{}, {9}, {}, {}}});
    power_up(kUboot);
    EXPECT_TRUE(host().miscompares().empty());
    ProgramImageAndTables(11);
    ExpectBlock(1, 9, 10);
    ExpectTables(1, {9});
}

TEST_F(MpfUbootJob, PageCheckFindsOnlyBlocksWithAllThreeBytesWritten)
{
    // The controller marks a bad block in spare bytes 0 and 5 of sector 0
    // and the device's own first spare byte; one or two of them are not
    // enough. The blocks lie in the gap after partition 2's data, so
    // nothing is programmed there.
    struct Case {
        u32 blk;
        std::vector<u32> written;
        bool bad;
    } cases[] = {
        {30, {512, 517, 2048}, true}, {31, {512, 2048}, false}, {32, {517}, false},
        {33, {2048}, false},          {34, {}, false},
    };
    for (const Case& c : cases) {
        Bytes raw(2112, 0xFF);
        for (u32 k : c.written)
            raw[k] = 0x00;
        dev(1).page_set(c.blk, 0, raw);
    }
    Bytes raw(2112, 0xFF);
    raw[512] = raw[517] = raw[2048] = 0x12;
    dev(2).page_set(40, 0, raw);
    host().feature_set("bad block detection", 1);
    TwoPartitions();
    power_up(kUboot);
    EXPECT_TRUE(host().miscompares().empty());
    ProgramImageAndTables(11);
    ExpectTables(0, {});
    ExpectTables(1, {30});
    ExpectTables(2, {40});
    ExpectTables(3, {});
}

struct Refusal {
    const char* name;
    kit_test::TestGeometry geo;
    u32 end2, len2;
    u32 code;
    const char* text;
};

class MpfUbootRefusal : public MpfUbootJob, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MpfUbootRefusal, InitializeRefusesBeforeAnythingIsProgrammed)
{
    const Refusal& c = GetParam();
    geometry_use(c.geo);
    TwoPartitions(c.end2, c.len2);
    try {
        start(kUboot);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.text);
        EXPECT_EQ(e.file, "BBMgr_MPF_Uboot");
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev(i).counters().programs, 0u);
}

const char kGeometryText[] =
    "Bad block manager supports only 2048 + 64 byte pages on an 8-bit bus.";

INSTANTIATE_TEST_SUITE_P(
    Layouts, MpfUbootRefusal,
    ::testing::Values(
        Refusal{"DataReachTheTables", kit_test::Geometry("H27U1G8F2BTR"), 1023, 1015, 553,
                "Partition data reach the bad block table blocks."},
        Refusal{"Pages4096", kit_test::Geometry("Large4096"), 1019, 3, 552, kGeometryText},
        Refusal{"Bus16", kit_test::Geometry("x16"), 1019, 3, 552, kGeometryText},
        // 8193 blocks need 2049 table bytes: rounded up, more than a page.
        Refusal{"Blocks8193",
                {"Blocks8193", 8, 2048, 64, 64, 8193, 160, 3, NAND_READ_CONFIRM},
                1019,
                3,
                553,
                "Bad block manager does not support creating tables larger than 1 page."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

TEST_F(MpfUbootJob, ATableOfAWholePageOnAnEightThousandBlockDevice)
{
    // 8192 blocks fill the main area with table bytes; the last block's bits
    // are in sector 3.
    static const kit_test::TestGeometry blocks8192 = {
        "Blocks8192", 8, 2048, 64, 64, 8192, 160, 3, NAND_READ_CONFIRM};
    geometry_use(blocks8192);
    TwoPartitions();
    factory_bad({{{}, {3, 4000}, {8189}, {}}});
    power_up(kUboot);
    ProgramImageAndTables(11);
    ExpectTables(0, {});
    ExpectTables(1, {3, 4000});
    ExpectTables(3, {});
    ExpectReports(host().miscompares(), {{AlgorithmTypes::BBDETECT, 0x4, 0, 0}});
    const Bytes main = dev_page(1, 8191, 0);
    EXPECT_EQ(main[1000 + 16], 0xFC);  // block 4000 in sector 1
}

}  // namespace
