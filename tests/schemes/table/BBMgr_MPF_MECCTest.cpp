// "MPF MECC" (0xEA) in whole jobs on the simulated programmer: the table
// partition with the main table on its highest good block and the mirror
// below, both in the 528-byte sector order with the Reed-Solomon code,
// programmed before the image; a table on the device read back at
// power-up; the partition without room failing its sockets.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/table/TableJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;
using table_test::Rs9TablePage;

constexpr u32 kMecc = 0xEA;

class MpfMeccJob : public table_test::TableJob {
protected:
    void SetUp() override
    {
        TableJob::SetUp();
        // Partition 1: blocks 0..19, 10 image blocks; partition 2, the
        // table partition, the last four blocks.
        qmp_test::PartitionsSet(host(), {{0, 19, 10}, {1020, 1023, 2}});
        host().feature_set("BBT Enabled", 0);
    }
    // The table blocks first (the pre-programmed block needs its window),
    // then the image.
    void ProgramTablesAndImage()
    {
        window_make(1020, 4);
        JobPasses();
        window_make(0, 10);
        JobPasses();
    }
};

TEST_F(MpfMeccJob, TablePartitionWithMainAndMirrorPerDevice)
{
    const kit_test::BadLists bad = {{{}, {1023}, {5, 9}, {1021, 1022}}};
    factory_bad(bad);
    power_up(kMecc);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_TRUE(logged("Mapped socket: 3  BB/PP-table blocks to: 1022 "));
    ProgramTablesAndImage();
    EXPECT_TRUE(logged(" PreProgram (BB-table) Block # 1023 "));
    const u32 main[4] = {1023, 1022, 1023, 1023}, mirror[4] = {1022, 1021, 1022, 1020};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, main[i], 0), Rs9TablePage(bad[i], 1024, "Bbt0"));
        EXPECT_EQ(dev_page(i, mirror[i], 0), Rs9TablePage(bad[i], 1024, "1tbB"));
    }
    // The worked example: no bad blocks.
    const Bytes m = dev_page(0, 1023, 0), r = dev_page(0, 1022, 0);
    EXPECT_EQ(Bytes(m.begin() + 512, m.begin() + 528),
              ref::Hex("42 62 74 30 01 FF FF C8 7C A1 AC F5 D9 62 B7 EB"));
    EXPECT_EQ(Bytes(r.begin() + 512, r.begin() + 528),
              ref::Hex("31 74 62 42 01 FF FF C8 2B 8B C6 30 9A EB 9B 35"));
    // The image on each socket's good blocks; selection 0..9, 1022, 1023.
    EXPECT_EQ(dev_page(2, 11, 0), image_page(9, 0));
    EXPECT_TRUE(host().BlockSelectedGet(1, 1023) && host().BlockSelectedGet(1, 1022));
    EXPECT_FALSE(host().BlockSelectedGet(1, 1020) || host().BlockSelectedGet(1, 10));
}

TEST_F(MpfMeccJob, ATableOnTheDeviceGivesTheBadBlocks)
{
    // The worked example: block 1021 holds a table with block 8 bad (byte
    // 2 = FC); DUT 3 has none and is failed as a fresh device among
    // programmed ones.
    for (int i = 0; i < 3; ++i)
        dev(i).page_set(1021, 0, Rs9TablePage({8}, 1024, "Bbt0"));
    host().feature_set("bad block detection", 1);
    power_up(kMecc);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0x4242, 1}});
    for (u32 s = 0; s < 3; ++s)
        EXPECT_TRUE(scheme()->IsListedBad(s, 8)) << s;
    EXPECT_FALSE(scheme()->IsListedBad(0, 1021));
}

TEST_F(MpfMeccJob, ATablePageWithAWrongCodeIsNotTaken)
{
    struct Case {
        const char* name;
        int flip;
        bool accepted;
    } cases[] = {{"sound", -1, true},
                 {"code byte of sector 0", 523, false},
                 {"code byte of sector 1", 1050, false},
                 {"table byte", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes page = Rs9TablePage({8}, 1024, "Bbt0");
        if (c.flip >= 0)
            page[static_cast<size_t>(c.flip)] ^= 0x10;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            dev(i).erase_all();
            dev(i).page_set(1021, 0, page);
        }
        host().feature_set("bad block detection", 2);
        if (m_alg == nullptr)
            start(kMecc);
        host().miscompares_clear();
        m_alg->PowerUp();
        EXPECT_EQ(scheme()->IsListedBad(0, 8), c.accepted);
        m_alg->PowerDown();
    }
}

TEST_F(MpfMeccJob, ATablePartitionOfOneBlockFailsEverySocket)
{
    qmp_test::PartitionsSet(host(), {{0, 19, 10}, {1023, 1023, 1}});
    // With no socket left the power-up ends with the engine's error.
    try {
        power_up(kMecc);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
    }
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 0x4444},
                                         {AlgorithmTypes::READ, 0x2, 0, 0x4444},
                                         {AlgorithmTypes::READ, 0x4, 0, 0x4444},
                                         {AlgorithmTypes::READ, 0x8, 0, 0x4444}});
    EXPECT_TRUE(logged("Too many bad (0) blocks in partition 1 on DUT4"));
}

TEST_F(MpfMeccJob, BbtEnabledOneHasNoTable)
{
    host().feature_set("BBT Enabled", 1);
    power_up(kMecc);
    EXPECT_TRUE(host().BlockSelectedGet(1, 1020) && host().BlockSelectedGet(1, 1021));
    EXPECT_FALSE(host().BlockSelectedGet(1, 1023));
    EXPECT_EQ(scheme()->GetNumBlocksPreProg(), 1);
}

}  // namespace
