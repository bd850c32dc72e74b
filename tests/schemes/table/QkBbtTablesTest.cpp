// "Skip_QK_BBT" (0xE3) and "Skip_QK_BBT_MPF" (0xF4) in whole jobs on the
// simulated programmer: the image by skip rule or partitions, each device's
// header and map pages with their 16-bit codes in its last two good blocks,
// image blocks that would land on a table copy, and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/kit/GeometryJob.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/table/TableJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;

// The 16-bit code of 256 bytes straight from its definition.
u16 CodeByDefinition(const u8* d)
{
    auto column = [&](std::initializer_list<int> bits) {
        u32 p = 0;
        for (u32 i = 0; i < 256; ++i)
            for (int b : bits)
                p ^= (d[i] >> b) & 1u;
        return p;
    };
    u32 c = column({1, 3, 5, 7}) | column({2, 3, 6, 7}) << 1 | column({4, 5, 6, 7}) << 2;
    for (u32 k = 0; k < 8; ++k) {
        u32 p = 0;
        for (u32 i = 0; i < 256; ++i)
            if ((i >> k) & 1u)
                for (int b = 0; b < 8; ++b)
                    p ^= (d[i] >> b) & 1u;
        c |= p << (3 + k);
    }
    c |= column({0, 2, 4, 6}) << 12 | column({0, 1, 4, 5}) << 13;
    u32 check = (c >> 13) & 1u;
    for (u32 k = 1; k <= 10; ++k)
        check ^= (c >> k) & 1u;
    return static_cast<u16>(c | check << 15);
}

// Page p of a socket's set (0 main header, 1 main map, 2 mirror header, 3
// mirror map) as the format gives it.
Bytes QkPage(const std::vector<u32>& bad, u32 p)
{
    Bytes page(2112, 0xFF);
    if (p % 2 == 0) {
        std::fill(page.begin(), page.begin() + 31, 0x00);
        const Bytes magic = ref::Hex("42 42 54 00");
        std::copy(magic.begin(), magic.end(), page.begin());
        page[8] = static_cast<u8>(p / 2);
        page[13] = 0x02;
        page[16] = static_cast<u8>(bad.size());
    } else {
        const Bytes t = table_test::TwoBitTable(bad, 256);
        std::copy(t.begin(), t.end(), page.begin());
    }
    for (u32 m = 0; m < 8; ++m) {
        const u16 c = CodeByDefinition(&page[256 * m]);
        page[2048 + 2 * m] = static_cast<u8>(c);
        page[2049 + 2 * m] = static_cast<u8>(c >> 8);
    }
    return page;
}

TEST(QkCode, TheTextsVectors)
{
    Bytes chunk(256, 0x00);
    EXPECT_EQ(CodeByDefinition(chunk.data()), 0x0000);
    chunk[0] = 0x01;
    EXPECT_EQ(CodeByDefinition(chunk.data()), 0xB000);
    chunk[0] = 0x00;
    chunk[255] = 0x80;
    EXPECT_EQ(CodeByDefinition(chunk.data()), 0x07FF);
    EXPECT_EQ(CodeByDefinition(Bytes(256, 0xFF).data()), 0x0000);
    const Bytes header = QkPage({}, 0), mirror = QkPage({}, 2);
    EXPECT_EQ(Bytes(header.begin() + 2048, header.begin() + 2050), ref::Hex("79 10"));
    EXPECT_EQ(Bytes(mirror.begin() + 2048, mirror.begin() + 2050), ref::Hex("39 20"));
}

class QkBbtJob : public table_test::TableJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        host().work_space_set(33792);
    }
    // The factory mark of these devices' software: spare byte 48.
    void MarkBad48(const kit_test::BadLists& bad)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : bad[i])
                dev(i).mark_bad(b, {{0, 48, 0x00}, {1, 48, 0x00}});
    }
    // Pages 0 and 1 of the main and mirror blocks hold the set; page 2 on
    // holds the image of logical 1023 and 1022.
    void ExpectTables(int i, const std::vector<u32>& bad, u32 main, u32 mirror)
    {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        for (u32 p = 0; p < 4; ++p)
            EXPECT_EQ(dev_page(i, p < 2 ? main : mirror, p % 2), QkPage(bad, p)) << "page " << p;
        EXPECT_EQ(dev_page(i, main, 2), image_page(1023, 2));
        EXPECT_EQ(dev_page(i, mirror, 63), image_page(1022, 63));
    }
};

TEST_F(QkBbtJob, SkipPlacementAndTablesPerDevice)
{
    std::vector<u32> nineteen;
    for (u32 b = 10; b < 29; ++b)
        nineteen.push_back(b);
    // DUT 3's image block 1003 would be skipped onto its mirror block 1022.
    const kit_test::BadLists bad = {{{}, {5, 7}, {1, 1023}, nineteen}};
    MarkBad48(bad);
    power_up(0xE3);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("Device failed due to data block 1003 on table block 1022: skt:3"));
    ProgramImageAndTables(4);
    ExpectTables(0, bad[0], 1023, 1022);
    ExpectTables(1, bad[1], 1023, 1022);
    ExpectTables(2, bad[2], 1022, 1021);
    const Bytes map1 = dev_page(1, 1023, 1), header1 = dev_page(1, 1023, 0);
    EXPECT_EQ(map1[1], 0x33);
    EXPECT_EQ(Bytes(header1.begin() + 16, header1.begin() + 20), ref::Hex("02 00 00 00"));
    EXPECT_EQ(Bytes(header1.begin(), header1.begin() + 16),
              ref::Hex("42 42 54 00 00 00 00 00 00 00 00 00 00 02 00 00"));
    // DUT 2: logical 1 skips its bad block 1.
    EXPECT_EQ(dev_page(2, 2, 0), image_page(1, 0));
    EXPECT_EQ(dev_page(2, 4, 63), image_page(3, 63));
    EXPECT_TRUE(dev(3).page_erased(1023, 0));
    // The blocks between the image and the tables are not selected.
    EXPECT_FALSE(host().BlockSelectedGet(1, 1004));
    EXPECT_FALSE(host().BlockSelectedGet(1, 1021));
    EXPECT_TRUE(host().BlockSelectedGet(1, 1003));
}

TEST_F(QkBbtJob, PartitionPlacementAndTablesPerDevice)
{
    qmp_test::PartitionsSet(host(), {{0, 5, 3}, {6, 1023, 1}});
    for (u32 n = 1; n <= 16; ++n)
        host().feature_set("QMP Partition " + std::to_string(n) + " Attribute", n);
    const kit_test::BadLists bad = {{{}, {1}, {6, 1023}, {0 + 2, 3}}};
    MarkBad48(bad);
    power_up(0xF4);
    EXPECT_TRUE(host().miscompares().empty());
    ProgramImageAndTables(7);
    const u32 landing[4][4] = {{0, 1, 2, 6}, {0, 2, 3, 6}, {0, 1, 2, 7}, {0, 1, 4, 6}};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 logical[4] = {0, 1, 2, 6};
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(dev_page(i, landing[i][k], 0), image_page(logical[k], 0))
                << "DUT " << i << " logical " << logical[k];
    }
    ExpectTables(0, bad[0], 1023, 1022);
    ExpectTables(2, bad[2], 1022, 1021);
    ExpectTables(3, bad[3], 1023, 1022);
}

struct QkRefusal {
    const char* name;
    const char* geometry;
    u32 work_space, id, code;
    const char* text;
    const char* file;
};

class QkBbtRefusal : public QkBbtJob, public ::testing::WithParamInterface<QkRefusal> {};

TEST_P(QkBbtRefusal, InitializeRefusesBeforeAnythingIsProgrammed)
{
    const QkRefusal& c = GetParam();
    host().work_space_set(c.work_space);
    qmp_test::PartitionsSet(host(), {{0, 5, 3}});
    for (u32 n = 1; n <= 16; ++n)
        host().feature_set("QMP Partition " + std::to_string(n) + " Attribute", 0);
    geometry_use(kit_test::Geometry(c.geometry));
    try {
        start(c.id);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.text);
        EXPECT_EQ(e.file, c.file);
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev(i).counters().programs, 0u);
}

const char kWorkSpaceText[] = "Work Space not large enough, check Database !!!";

INSTANTIATE_TEST_SUITE_P(
    Cases, QkBbtRefusal,
    ::testing::Values(QkRefusal{"WorkSpace", "H27U1G8F2BTR", 33791, 0xE3, 545, kWorkSpaceText,
                                "BBMgr_Skip_QK_BBT"},
                      QkRefusal{"Pages4096", "Large4096", 33792, 0xE3, 553,
                                "Not supported NAND GEOMETRY ", "BBMgr_Skip_QK_BBT"},
                      QkRefusal{"MpfWorkSpace", "H27U1G8F2BTR", 0, 0xF4, 545, kWorkSpaceText,
                                "BBMgr_Skip_QK_BBT_MPF"},
                      QkRefusal{"MpfPages512", "Small512", 33792, 0xF4, 553,
                                "Not supported NAND GEOMETRY ", "BBMgr_Skip_QK_BBT_MPF"}),
    [](const ::testing::TestParamInfo<QkRefusal>& i) { return std::string(i.param.name); });

}  // namespace
