// Whole jobs of the multi-partition schemes on the simulated programmer:
// four devices with different bad blocks, then what each device holds.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>

#include "tests/multipartition/QmpSettings.h"
#include "tests/skip/SchemeJob.h"

namespace {

using engine_test::ExpectReports;
using engine_test::Report;
using namespace qmp_test;

class MultiPartitionJob : public skip_test::SchemeJob {
protected:
    // Every page of image block lb sits on DUT i's block pb.
    void ExpectImageBlock(int i, u32 lb, u32 pb)
    {
        for (u32 pg = 0; pg < kPages; ++pg) {
            SCOPED_TRACE(testing::Message()
                         << "DUT " << i << " logical " << lb << " block " << pb << " page " << pg);
            ASSERT_EQ(page(i, pb, pg), image_page(lb, pg));
        }
    }
    // The blocks of DUT i below `blocks` that are not in `used` hold no
    // data: reserves, gaps and bad blocks stay as they came (bad blocks keep
    // their marks and an erased main area).
    void ExpectNothingElse(int i, const std::set<u32>& used, u32 blocks)
    {
        const std::vector<u8> erasedMain(2048, 0xFF);
        for (u32 pb = 0; pb < blocks; ++pb) {
            if (used.count(pb))
                continue;
            if (dev(i).factory_bad_blocks().count(pb)) {
                for (u32 pg = 0; pg < kPages; ++pg) {
                    const std::vector<u8> raw = page(i, pb, pg);
                    EXPECT_EQ(std::vector<u8>(raw.begin(), raw.begin() + 2048), erasedMain)
                        << "DUT " << i << " bad block " << pb << " page " << pg;
                }
                continue;
            }
            for (u32 pg = 0; pg < kPages; ++pg)
                EXPECT_TRUE(dev(i).page_erased(pb, pg))
                    << "DUT " << i << " block " << pb << " page " << pg << " was written";
        }
    }
    // Program, then verify, then: image block lb -> physical block on every
    // DUT that is not failed, each of its pages programmed once and no other
    // page anywhere on the device; the other blocks below `near` are checked
    // one by one.
    void ProgramAndExpect(const std::array<std::map<u32, u32>, MAX_SOCKET_NUM>& landing, u8 failed,
                          u32 near)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            dev(i).counters_reset();
        EXPECT_EQ(program(), OP_PASS);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const u64 pages = failed & (1u << i) ? 0 : landing[i].size() * kPages;
            EXPECT_EQ(dev(i).counters().programs, pages) << "DUT " << i;
        }
        EXPECT_EQ(verify(), OP_PASS);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::set<u32> used;
            if (!(failed & (1u << i))) {
                for (const auto& l : landing[i]) {
                    ExpectImageBlock(i, l.first, l.second);
                    used.insert(l.second);
                }
            }
            ExpectNothingElse(i, used, near);
        }
    }
};

struct FamilyCase {
    const char* name;
    u32 id;
    const char* prefix;      // of the partition settings
    const char* dut;         // how the short-of-blocks line names socket index 3
    std::vector<u32> marks;  // spare bytes of the factory mark the scheme reads
};

void PrintTo(const FamilyCase& c, std::ostream* os)
{
    *os << c.name;
}

class FamilyJob : public MultiPartitionJob, public ::testing::WithParamInterface<FamilyCase> {};

// Three partitions: [0,4] with 3 image blocks, [5,11] with 4, [12,17] with
// 3. The image covers blocks 0..14; every block that is no partition's
// image (3..4, 9..11, 15 and up) stays out of the program selection.
TEST_P(FamilyJob, EachPartitionSkipsItsOwnBadBlocksOnEachDevice)
{
    const FamilyCase& c = GetParam();
    PartitionsSet(host(), {{0, 4, 3}, {5, 11, 4}, {12, 17, 3}}, c.prefix);
    // DUT 3 has four bad blocks in partition 2, whose reserve is three.
    const Lists bad = {{{}, {1, 6}, {13, 16, 30}, {5, 7, 8, 10}}};
    std::vector<sim::NandDevice::MarkByte> pattern;
    for (u32 pg : {0u, 1u})
        for (u32 byte : c.marks)
            pattern.push_back({pg, byte, 0x00});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : bad[i])
            dev(i).mark_bad(b, pattern);
    power_up(c.id);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged(std::string("Not enough blocks in partition 1 on ") + c.dut + " \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 b = 0; b < 1024; ++b) {
        const bool image = b <= 2 || (b >= 5 && b <= 8) || (b >= 12 && b <= 14);
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), image) << b;
    }

    image_make(15);
    // DUT 1 skips block 1 in partition 1 and block 6 in partition 2; DUT 2
    // block 13 in partition 3 (16 is its reserve, 30 outside).
    const std::map<u32, u32> plain = {{0, 0}, {1, 1}, {2, 2},   {5, 5},   {6, 6},
                                      {7, 7}, {8, 8}, {12, 12}, {13, 13}, {14, 14}};
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> landing = {{plain, plain, plain, {}}};
    landing[1][1] = 2;
    landing[1][2] = 3;
    landing[1][6] = 7;
    landing[1][7] = 8;
    landing[1][8] = 9;
    landing[2][13] = 14;
    landing[2][14] = 15;
    ProgramAndExpect(landing, 0x8, 32);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
}

INSTANTIATE_TEST_SUITE_P(
    Schemes, FamilyJob,
    ::testing::Values(FamilyCase{"QualcommMPF", 0x1A, "QMP", "SKT 1", {0}},
                      FamilyCase{"Skip_MPF_OMAP", 0xD9, "QMP", "SKT 1", {0}},
                      FamilyCase{"OstrumMPF", 0xBE, "QMP", "DUT1", {0}},
                      FamilyCase{"OstrumMPF_V2", 0xDD, "QMP", "DUT1", {0}},
                      FamilyCase{"SkipMPF_MLC", 0x99, "QMP", "DUT1", {0}},
                      FamilyCase{"Skip_MixedECC", 0x103, "QMP", "SKT 1", {0}},
                      FamilyCase{"Marvell", 0x69, "QMP", "DUT1", {0, 5}},
                      FamilyCase{"InfinionMPF", 0x88, "IMP", "DUT1", {0, 52, 53}},
                      FamilyCase{"QMP_BRCM_ECC", 0xE7, "QMP", "SKT 1", {0}},
                      FamilyCase{"GenericMPF", 0x74, "QMP", "DUT1", {0}},
                      FamilyCase{"XLoader_Skip", 0x72, "QMP", "DUT1", {0}},
                      // Its second mark word, spare byte 90, lies beyond this
                      // device's spare area.
                      FamilyCase{"MarvellMPF", 0x11B, "MMP", "SKT 1", {0}}),
    [](const ::testing::TestParamInfo<FamilyCase>& i) { return std::string(i.param.name); });

// "X-Loader Skip" is "Generic Multiple Partition" under another name: the
// same job leaves the same bytes on every device.
TEST_F(MultiPartitionJob, XLoaderSkipAndGenericGiveIdenticalDevices)
{
    std::vector<std::vector<u8>> devices[2];
    const u32 ids[2] = {0x74, 0x72};
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            m_module.destroy();
            m_module.unload();
            rebuild(sim::FpgaKind::standard());
        }
        // Partition 2 unused between two used ones, which this scheme allows.
        PartitionsSet(host(), {{0, 3, 2}, {kUnused, kUnused, 0}, {6, 9, 3}});
        factory_bad({{{2}, {1, 8}, {7}, {}}});
        power_up(ids[run]);
        image_make(10);
        ASSERT_EQ(program(), OP_PASS);
        ASSERT_EQ(verify(), OP_PASS);
        EXPECT_TRUE(host().miscompares().empty());
        m_alg->PowerDown();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 pb = 0; pb < 12; ++pb)
                for (u32 pg = 0; pg < kPages; ++pg)
                    devices[run].push_back(page(i, pb, pg));
    }
    EXPECT_TRUE(devices[0] == devices[1]);
    // And the placement is the walk inside each partition.
    EXPECT_EQ(page(1, 2, 0), image_page(1, 0));
    EXPECT_EQ(page(1, 9, 0), image_page(8, 0));
    EXPECT_EQ(page(2, 8, 0), image_page(7, 0));
    EXPECT_EQ(page(2, 9, 5), image_page(8, 5));
    EXPECT_TRUE(dev(0).page_erased(4, 0));
    EXPECT_TRUE(dev(3).page_erased(9, 0));
}

// "Marvell File System" keeps the blocks behind the image of a used
// partition 16 selected. Its walk stays inside the partition, so a bad
// block there leaves the partition's last selected block without a block:
// that socket fails rather than passing without it. Sixteen partitions
// [10n, 10n + 9] with 8 image blocks; DUT 1 has block 152 bad, DUT 2 block
// 165 behind the partition.
TEST_F(MultiPartitionJob, MarvellSelectedBlockBehindPartition16WithoutABlockFailsItsSocket)
{
    for (u32 n = 0; n < 16; ++n) {
        const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
        host().feature_set(base + "Start", 10 * n);
        host().feature_set(base + "End", 10 * n + 9);
        host().feature_set(base + "Length", 8);
    }
    // Its marks are spare bytes 0 and 5 together.
    const std::vector<sim::NandDevice::MarkByte> mark = {
        {0, 0, 0x00}, {0, 5, 0x00}, {1, 0, 0x00}, {1, 5, 0x00}};
    dev(1).mark_bad(152, mark);
    dev(2).mark_bad(165, mark);
    power_up(0x69);
    EXPECT_EQ(host().failed_dut_mask(), 0x2);
    EXPECT_TRUE(logged("Not enough blocks in partition 15 on DUT3 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    window_make(150, 10);
    ASSERT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i : {0, 2, 3})
        for (u32 b = 150; b < 160; ++b)
            for (u32 pg : {0u, 63u})
                ASSERT_EQ(dev_page(i, b, pg), window_page(b, pg))
                    << "DUT " << i << " block " << b << " page " << pg;
    for (u32 b = 150; b < 160; ++b)
        EXPECT_TRUE(dev(1).page_erased(b, 10)) << b;
}

// The XOR-remapped map on this device: remapped block k is physical block
// k XOR 0x3E0, and each socket skips its bad blocks in the remapped
// numbering. Partitions [0,3] with 2 image blocks and [30,35] with 4.
TEST_F(MultiPartitionJob, XorRemappedPartitionsLandOnTheirWindowOnEachDevice)
{
    PartitionsSet(host(), {{0, 3, 2}, {30, 35, 4}});
    // Remapped: DUT 1 has block 0 bad, DUT 2 blocks 31 and 33, DUT 3 blocks
    // 1, 2 and 3 (more than the first partition's reserve of two).
    factory_bad({{{}, {992}, {1023, 961}, {993, 994, 995}}});
    power_up(0x56);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT1 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_FALSE(scheme()->HasSpecialBBmark());
    // The selection is in the settings' numbering.
    for (u32 b = 0; b < 1024; ++b) {
        const bool image = b <= 1 || (b >= 30 && b <= 33);
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), image) << b;
    }

    image_make(34);
    const std::map<u32, u32> plain = {{0, 992},   {1, 993},  {30, 1022},
                                      {31, 1023}, {32, 960}, {33, 961}};
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> landing = {{plain, plain, plain, {}}};
    landing[1][0] = 993;   // remapped 1
    landing[1][1] = 994;   // remapped 2
    landing[2][31] = 960;  // remapped 32
    landing[2][32] = 962;  // remapped 34
    landing[2][33] = 963;  // remapped 35
    ProgramAndExpect(landing, 0x8, 40);
}

// Main-area marks: the engine reads the scheme's pages of every block and a
// block is bad on exactly the sockets whose checked bytes are not 0xFF.
TEST_F(MultiPartitionJob, MainAreaMarkFailsTheBlockOnItsOwnSocketOnly)
{
    PartitionsSet(host(), {{0, 5, 3}, {6, 11, 3}});
    auto mainMark = [&](int i, u32 blk, u32 pg, u32 byte) {
        std::vector<u8> raw(kPageBytes, 0xFF);
        raw[byte] = 0x00;
        dev(i).page_set(blk, pg, raw);
    };
    mainMark(1, 1, 1, 0);  // page 1 only
    mainMark(2, 7, 0, 0);
    for (u32 b : {1u, 2u, 3u, 4u})
        mainMark(3, b, 0, 0);
    // Not a mark for this scheme: page 2, and byte 1 of page 0 (in the
    // reserve, which is not programmed).
    mainMark(0, 4, 2, 0);
    mainMark(0, 5, 0, 1);
    // The engine leaves the reading to the scheme only when asked to. 0
    // pages or bytes keep the defaults: byte 0 of pages 0 and 1.
    host().feature_set("bad block detection", 1);
    host().feature_set("BBM location Pages", 0);
    host().feature_set("BBM bytes in Main Area", 0);
    power_up(0xDB);
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    const std::map<u32, u8> bad = {{1, 0xA}, {2, 0x8}, {3, 0x8}, {4, 0x8}, {7, 0x4}};
    for (u32 b = 0; b < 1024; ++b) {
        const auto it = bad.find(b);
        ASSERT_EQ(info[b], it == bad.end() ? 0 : it->second) << "block " << b;
    }
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on SKT 1 \n"));
    EXPECT_TRUE(logged("In page #0 to #1, (0 based) of each block\n"));

    // The marks stay readable after programming: the image keeps its own
    // mark bytes 0xFF.
    image_make(9);
    for (u32 q = 0; q < 9 * kPages; ++q)
        m_image[static_cast<size_t>(q) * kPageBytes] = 0xFF;
    ASSERT_EQ(program(), OP_PASS);
    ASSERT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 3; ++i) {
        const u32 skip1 = i == 1 ? 1 : 0;
        const u32 skip2 = i == 2 ? 1 : 0;
        ExpectImageBlock(i, 0, 0);
        ExpectImageBlock(i, 1, 1 + skip1);
        ExpectImageBlock(i, 2, 2 + skip1);
        ExpectImageBlock(i, 6, 6);
        ExpectImageBlock(i, 7, 7 + skip2);
        ExpectImageBlock(i, 8, 8 + skip2);
    }
    for (u32 b = 0; b < 12; ++b)
        EXPECT_TRUE(dev(3).page_erased(b, 5)) << "failed DUT 3, block " << b;
    EXPECT_EQ(host().miscompares().size(), 1u);
}

// "Skip with mixed ECC": from partition 2 on the device's on-chip ECC owns
// the spare area, so verify leaves it out there and only there.
TEST_F(MultiPartitionJob, MixedEccLeavesTheSpareOutOfVerifyFromPartitionTwo)
{
    PartitionsSet(host(), {{0, 3, 2}, {4, 7, 2}});
    power_up(0x103);
    image_make(6);
    ASSERT_EQ(program(), OP_PASS);
    // A spare byte that differs from the image: on DUT 1 in partition 1,
    // on DUT 2 in partition 2.
    const std::pair<int, u32> changed[] = {{1, 1}, {2, 5}};
    for (const auto& c : changed) {
        std::vector<u8> raw = page(c.first, c.second, 3);
        raw[2048 + 10] = 0x00;
        dev(c.first).page_set(c.second, 3, raw);
    }
    host().miscompares_clear();
    EXPECT_EQ(verify(), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12 | 3);
}

}  // namespace
