// "Multi bad block scheme multi partition style" (0xF9) in whole jobs on the
// simulated programmer: boot groups in place, skip partitions, the BCH
// table copies on each socket's first good blocks below the location, the
// table read back in the next job, and its page check.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/kit/GeometryJob.h"
#include "tests/schemes/table/TableJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;
using table_test::Bch4TablePage;

constexpr u32 kBch4 = 0xF9;

class MbbsBch4Job : public table_test::TableJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        // Partition 0: U-Boot in blocks 0..8, data 0..5, groups of three;
        // partition 1 skips inside blocks 9..16, data 9..12. A device
        // without a table falls back on the marks.
        Partition(0, 0, 6, 9);
        Partition(1, 9, 4, 8);
        host().feature_set("bad block detection", 2);
    }
    void Partition(u32 p, u32 start, u32 len, u32 size)
    {
        const std::string base = "ALG_MBBS: Partition " + std::to_string(p) + " ";
        host().feature_set(base + "Start", start);
        host().feature_set(base + "Length", len);
        host().feature_set(base + "Size", size);
    }
    // Logical block -> block on DUT i; logical blocks not listed stay
    // unwritten there.
    void ExpectImage(int i, const std::map<u32, u32>& landing, const std::vector<u32>& empty)
    {
        for (const auto& l : landing)
            for (u32 pg : {0u, 31u, 63u})
                ASSERT_EQ(dev_page(i, l.second, pg), image_page(l.first, pg))
                    << "DUT " << i << " logical " << l.first << " page " << pg;
        for (u32 b : empty)
            EXPECT_TRUE(dev(i).page_erased(b, 0)) << "DUT " << i << " block " << b;
    }
    // Main table on block `main`, mirror on `mirror`, only page 0 written.
    void ExpectTables(int i, const std::vector<u32>& bad, u32 main, u32 mirror, u8 version)
    {
        EXPECT_EQ(dev_page(i, main, 0), Bch4TablePage(bad, 1024, "Bbt0", version))
            << "DUT " << i << " main on " << main;
        EXPECT_EQ(dev_page(i, mirror, 0), Bch4TablePage(bad, 1024, "1tbB", version))
            << "DUT " << i << " mirror on " << mirror;
        for (u32 b : {main, mirror})
            for (u32 pg : {1u, 63u})
                EXPECT_TRUE(dev(i).page_erased(b, pg)) << "DUT " << i << " block " << b;
    }
    // A second job on the same devices: power down, power up, erase.
    void NextJob()
    {
        m_alg->PowerDown();
        host().miscompares_clear();
        m_alg->PowerUp();
        EXPECT_EQ(flash().Erase(), OP_PASS);
    }
};

TEST_F(MbbsBch4Job, FirstJobPlacesImageAndNewTablesPerSocket)
{
    factory_bad({{{5, 7, 15, 1021}, {1, 10}, {3, 4, 5}, {1023}}});
    power_up(kBch4);
    ProgramImageAndTables(13);
    // By hand: partition 0 in place (a bad block is left out), partition 1
    // skipping from block 9.
    ExpectImage(0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {9, 9}, {10, 10}, {11, 11}, {12, 12}},
                {13, 1020});
    ExpectImage(1, {{0, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {9, 9}, {10, 11}, {11, 12}, {12, 13}},
                {14});
    ExpectImage(3, {{0, 0}, {5, 5}, {9, 9}, {12, 12}}, {13, 1020});
    // The worked example on DUT 0: table bytes FF 33 FF 3F, version 0xFF.
    ExpectTables(0, {5, 7, 15, 1021}, 1023, 1022, 0xFF);
    const Bytes main = dev_page(0, 1023, 0);
    EXPECT_EQ(Bytes(main.begin(), main.begin() + 4), ref::Hex("FF 33 FF 3F"));
    EXPECT_EQ(Bytes(main.begin() + 2104, main.begin() + 2109), ref::Hex("42 62 74 30 FF"));
    ExpectTables(1, {1, 10}, 1023, 1022, 0xFF);
    // Block 1023 bad: both copies move down.
    ExpectTables(3, {1023}, 1022, 1021, 0xFF);
    // DUT 2's group 3..5 has no good block: it alone fails.
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x4, 0, 1}});
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on SKT 2 \n"));
    for (u32 b : {0u, 1022u, 1023u})
        EXPECT_TRUE(dev(2).page_erased(b, 0)) << "block " << b;
}

TEST_F(MbbsBch4Job, SecondJobTakesTheBadBlocksFromTheTablesAndCountsTheVersionUp)
{
    factory_bad({{{5}, {1, 10}, {}, {1023}}});
    power_up(kBch4);
    ProgramImageAndTables(13);
    // Marks that appear later are not scanned: the tables give the bad
    // blocks, and each keeps its bytes with the next version.
    dev(1).mark_bad(500);
    dev(2).mark_bad(11);
    NextJob();
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_FALSE(scheme()->IsListedBad(static_cast<u32>(i), i == 1 ? 500 : 11)) << i;
    EXPECT_TRUE(scheme()->IsListedBad(1, 10));
    EXPECT_TRUE(scheme()->IsListedBad(3, 1023));
    ProgramImageAndTables(13);
    ExpectTables(0, {5}, 1023, 1022, 0x00);
    ExpectTables(1, {1, 10}, 1023, 1022, 0x00);
    ExpectTables(2, {}, 1023, 1022, 0x00);
    ExpectTables(3, {1023}, 1022, 1021, 0x00);
}

TEST_F(MbbsBch4Job, AnOldTableGivesItsBadBlocksToEverySocket)
{
    // The worked example: a table of version 5 with block 300 bad.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).page_set(1023, 0, Bch4TablePage({300}, 1024, "Bbt0", 5));
    power_up(kBch4);
    EXPECT_EQ(flash().Erase(), OP_PASS);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        EXPECT_TRUE(scheme()->IsListedBad(s, 300)) << s;
    ProgramImageAndTables(13);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ExpectTables(i, {300}, 1023, 1022, 6);
}

TEST_F(MbbsBch4Job, TheTablePageIsCheckedBySignatureAndCodes)
{
    // DUT 1's page varies; the others carry a sound table with block 300
    // bad. A page that is not accepted leaves DUT 1 without a table, so the
    // marks are scanned and DUT 1's list lacks block 300.
    struct Case {
        const char* name;
        u32 blk;          // where DUT 1's page lies
        const char* sig;  // its signature
        int flip;         // flash offset of a byte flipped after coding, -1 none
        bool accepted;
    } cases[] = {
        {"main table", 1023, "Bbt0", -1, true},
        {"mirror alone", 1023, "1tbB", -1, true},
        {"one block lower", 1022, "Bbt0", -1, true},
        {"wrong code byte, sector 0", 1023, "Bbt0", 515, false},
        {"wrong code byte, sector 3", 1023, "Bbt0", 2079, false},
        {"wrong table byte", 1023, "Bbt0", 3, false},
        {"no signature", 1023, "Bbt1", -1, false},
        {"below the reserved blocks", 1019, "Bbt0", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            dev(i).erase_all();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (i != 1)
                dev(i).page_set(1023, 0, Bch4TablePage({300}, 1024, "Bbt0", 5));
        Bytes page = Bch4TablePage({300}, 1024, c.sig, 5);
        if (c.flip >= 0)
            page[static_cast<size_t>(c.flip)] ^= 0x01;
        dev(1).page_set(c.blk, 0, page);
        if (m_alg == nullptr)
            start(kBch4);
        host().miscompares_clear();
        m_alg->PowerUp();
        EXPECT_TRUE(host().miscompares().empty());
        EXPECT_EQ(scheme()->IsListedBad(1, 300), c.accepted);
        // Without a table on every socket the marks give every socket's
        // list; the tables found keep their bytes.
        EXPECT_EQ(scheme()->IsListedBad(0, 300), c.accepted);
        m_alg->PowerDown();
    }
}

struct Refusal {
    const char* name;
    const char* geometry;
    std::vector<std::pair<std::string, u32>> settings;
    const char* text;
};

class MbbsBch4Refusal : public MbbsBch4Job, public ::testing::WithParamInterface<Refusal> {};

TEST_P(MbbsBch4Refusal, InitializeRefusesWith553)
{
    const Refusal& c = GetParam();
    geometry_use(kit_test::Geometry(c.geometry));
    for (const auto& s : c.settings)
        host().feature_set(s.first, s.second);
    try {
        start(kBch4);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, c.text);
        EXPECT_EQ(e.file, "BBMgr_MBBS_MPF_BCH4");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MbbsBch4Refusal,
    ::testing::Values(
        Refusal{"Pages4096", "Large4096", {}, "This BBM only support large page device."},
        Refusal{"Pages512", "Small512", {}, "This BBM only support large page device."},
        Refusal{"GroupNotAMultiple",
                "H27U1G8F2BTR",
                {{"MBBS BCH4: Blocks Group for U-Boot", 4}},
                "U-Boot Size must be multiple of Blocks Group."},
        Refusal{"GroupZero",
                "H27U1G8F2BTR",
                {{"MBBS BCH4: Blocks Group for U-Boot", 0}},
                "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\""},
        Refusal{"LengthOverSize",
                "H27U1G8F2BTR",
                {{"ALG_MBBS: Partition 1 Length", 9}},
                "Partition size too small for data."},
        Refusal{"Overlap",
                "H27U1G8F2BTR",
                {{"ALG_MBBS: Partition 2 Start", 12},
                 {"ALG_MBBS: Partition 2 Length", 1},
                 {"ALG_MBBS: Partition 2 Size", 2}},
                "Partition overlap."},
        Refusal{"BeyondTheDevice",
                "H27U1G8F2BTR",
                {{"ALG_MBBS: Partition 1 Size", 1016}},
                "Invalid setting for \"ALG_MBBS: Partition 1 Size\""},
        Refusal{"AfterAnUnusedPartition",
                "H27U1G8F2BTR",
                {{"ALG_MBBS: Partition 3 Start", 20},
                 {"ALG_MBBS: Partition 3 Length", 1},
                 {"ALG_MBBS: Partition 3 Size", 2}},
                "Invalid setting for \"ALG_MBBS: Partition 3 Start\""},
        Refusal{"LocationBeyondTheDevice",
                "H27U1G8F2BTR",
                {{"BB-Table location", 1024}},
                "BB-Table location or reserved block number error."},
        Refusal{"OneReservedBlock",
                "H27U1G8F2BTR",
                {{"BB-Table reserved block number", 1}},
                "BB-Table location or reserved block number error."}),
    [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

}  // namespace
