// The partition template whose partitions the job gives in pages, on the
// plain scheme: where the image lands on each socket, what stays erased,
// which sockets fail, the special bad-block mark array, and whole jobs read
// back from the devices; and the settings the partition schemes refuse at
// Initialize.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "schemes/skip/SmpPartitionSkip.h"
#include "sim/SimHost.h"
#include "tests/schemes/skip/PartitionDevice.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace {

using partition_test::BadLists;
using partition_test::Devices;
using partition_test::Logged;
using partition_test::PartitionDevice;
using partition_test::PartitionSchemeTest;

TEST_F(PartitionDevice, ThreePartitionsOnSocketsWithDifferentBadBlocks)
{
    // Blocks [0,9] with 8 blocks of data (449 pages, rounded up), [10,19]
    // with 7 and [20,29] with 9 (575 pages).
    partition_test::SmpSet(host(), {{0, 9, 7 * 64 + 1}, {10, 19, 7 * 64}, {20, 29, 9 * 64 - 1}});
    window(30);
    BadBlockMgr* s = build(0x42);

    // Tails and everything outside the partitions are not programmed.
    for (u32 b = 0; b < 1024; ++b) {
        const bool tail = (b >= 8 && b <= 9) || (b >= 17 && b <= 19) || b >= 29;
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), !tail) << b;
    }

    // Socket index 3 has two bad blocks in the last partition, whose tail
    // is one block: it fails, the others are programmed.
    const BadLists bad = {{{31}, {3, 12}, {15, 16, 17}, {25, 26}}};
    const Devices dev = program(bad);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host().miscompares()[0].address, 0u);
    EXPECT_EQ(host().miscompares()[0].data, 1);
    EXPECT_TRUE(Logged(host(), "Not enough blocks in partition 2 on DUT1 \n"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        expect_in_partition(dev, bad, i, 0, 8, 0, 9);
        expect_in_partition(dev, bad, i, 10, 7, 10, 19);
        expect_in_partition(dev, bad, i, 20, 9, 20, 29);
        // Nothing else: the unused blocks of each partition stay erased.
        EXPECT_EQ(dev[i].size(), 24u);
    }
    EXPECT_TRUE(dev[3].empty());

    // The failed socket's last block finds no good block inside its
    // partition and gets none, rather than the next partition's first.
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(28, phys);
    EXPECT_EQ(phys[3], PARTITION_NO_BLOCK);
    EXPECT_EQ(phys[2], 28u);
    s->BlockNumTranslate(30, phys);
    EXPECT_EQ(phys[0], PARTITION_NO_BLOCK);
}

TEST_F(PartitionSchemeTest, TheMapsFollowTheDevicesOfEveryPowerUp)
{
    smp_set({{0, 9, 7 * 64 + 1}, {10, 19, 7 * 64}, {20, 29, 9 * 64 - 1}});
    image_make(30);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(30);
    BadBlockMgr* s = build(0x42, p);
    // The first power-up fails socket index 3; the next one has it again.
    ASSERT_FALSE(power_up(s, {{{31}, {3, 12}, {15, 16, 17}, {25, 26}}}));
    host.sockets_set(0xF);
    u32 phys[MAX_SOCKET_NUM];
    const BadLists other = {{{5, 6}, {}, {}, {}}};
    ASSERT_FALSE(power_up(s, other));
    const u32 want[][2] = {{4, 4}, {5, 7}, {6, 8}, {7, 9}, {10, 10}};
    for (const auto& w : want) {
        s->BlockNumTranslate(w[0], phys);
        EXPECT_EQ(phys[0], w[1]) << "logical " << w[0];
        EXPECT_EQ(phys[1], w[0]);
    }
}

TEST_F(PartitionSchemeTest, PartitionsOfWholeBlocksFromPageAddresses)
{
    // Start and End inside a block select that block; Length rounds up.
    struct Case {
        u32 start, end, length;  // pages
        u32 first, last, tail_from;
    } cases[] = {{0, 6399, 6400, 0, 99, 100},
                 {0, 6399 + 64, 6401, 0, 100, 101},
                 {64 * 100 + 10, 64 * 120, 639, 100, 120, 110}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        host.feature_set("SMP Partition Number", 1);
        host.feature_set("SMP Partition 1 Start", c.start);
        host.feature_set("SMP Partition 1 End", c.end);
        host.feature_set("SMP Partition 1 Length", c.length);
        host.block_maps_reset(1024);
        auto* s = static_cast<SmpPartitionSkip*>(build(0x42));
        EXPECT_EQ(s->m_part_start[0], c.first);
        EXPECT_EQ(s->m_part_end[0], c.last);
        for (u32 b = 0; b < 1024; ++b) {
            const bool in = b >= c.first && b <= c.last && b < c.tail_from;
            ASSERT_EQ(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), in) << b;
        }
        release();
    }
    // No partitions: nothing is programmed.
    host.feature_set("SMP Partition Number", 0);
    host.block_maps_reset(1024);
    build(0x42);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_FALSE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
}

TEST_F(PartitionSchemeTest, NoSocketLeftStopsThePowerUp)
{
    // Only socket index 3 is in the job and its partition lacks blocks: the
    // host's answer that no socket is left ends the bad-block reading with
    // a failure, so the engine stops the power-up.
    smp_set({{0, 3, 3 * 64}, {4, 9, 4 * 64}});
    const BadLists bad = {{{}, {}, {}, {1, 2, 3, 5, 6}}};
    const u32 ids[] = {0x42, 0x95, 0x78, 0xD7, 0xCB};
    host.feature_set("SWP: Special Range End Block", 510);
    image_make(10);
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        host.sockets_set(0x8);
        host.miscompares_clear();
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(10);
        BadBlockMgr* s = build(id, p);
        EXPECT_TRUE(power_up(s, bad));
        ASSERT_FALSE(host.miscompares().empty());
        EXPECT_FALSE(host.miscompares().back().left);
        release();
    }
}

TEST_F(PartitionSchemeTest, SpecialMarkArray)
{
    struct Case {
        u8 bus_width;
        u32 page_bytes;
        u32 valid, offset, masks;
        std::vector<std::pair<u32, u16>> codes;  // the entries that are not 0
    } cases[] = {
        // This device: spare byte 0 alone, whatever the offset and masks.
        {8, 2048, 0, 7, 2, {{0, 3}}},
        {8, 512, 1, 7, 0, {{0, 3}, {5, 3}, {7, 3}}},
        {16, 2048, 1, 2, 2, {{0, 5}, {2, 5}}},
        {16, 2048, 0, 2, 2, {{0, 1}}},
        {16, 512, 1, 9, 1, {{0, 3}, {5, 3}, {9, 3}}},
        {16, 2048, 1, 62, 7, {{0, 1}, {62, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x" << int(c.bus_width) << " " << c.page_bytes
                                        << " valid " << c.valid << " offset " << c.offset);
        host.features_clear();
        host.feature_set("SMP Partition Number", 0);
        host.feature_set("Special BB Mark Valid", c.valid);
        host.feature_set("Bad Block Marker Offset", c.offset);
        host.feature_set("Bad Block Mark Masks", c.masks);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.bus_width;
        p.page_size = c.page_bytes * 8 / c.bus_width;
        p.spare_size = c.page_bytes / 32 * 8 / c.bus_width;
        for (u32 id : {0x42u, 0xD7u}) {
            BadBlockMgr* s = build(id, p);
            const u16* a = s->GetSpecialBBmark();
            ASSERT_NE(a, nullptr);
            u16 want[SmpPartitionSkip::SMP_BBMARK_ENTRIES] = {};
            want[SmpPartitionSkip::SMP_BBMARK_ENTRIES - 1] = BBMARK_END;
            for (const auto& e : c.codes)
                want[e.first] = e.second;
            for (u32 n = 0; n < SmpPartitionSkip::SMP_BBMARK_ENTRIES; ++n)
                EXPECT_EQ(a[n], want[n]) << "entry " << n;
            release();
        }
    }
}

// Real jobs on four devices with different factory bad blocks, then a look
// at what each device holds, partition by partition.
TEST_F(PartitionDevice, SmpPartitionsLandInsideThemselvesOnEveryDevice)
{
    // [0,7] with 6 blocks of data, [8,15] with 5, [16,23] with 7; DUT 2
    // has two bad blocks in the last one, whose tail is a single block.
    const u32 parts[3][3] = {{0, 7, 6}, {8, 15, 5}, {16, 23, 7}};
    host().feature_set("SMP Partition Number", 3);
    for (u32 j = 0; j < 3; ++j) {
        const std::string base = "SMP Partition " + std::to_string(j + 1) + " ";
        host().feature_set(base + "Start", parts[j][0] * kPages);
        host().feature_set(base + "End", parts[j][1] * kPages);
        host().feature_set(base + "Length", parts[j][2] * kPages);
    }
    job_start(0x42, {{{2}, {9, 10, 11}, {17, 18}, {30}}}, 24);
    EXPECT_TRUE(logged("Not enough blocks in partition 2 on DUT2 \n"));
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x4);
    EXPECT_EQ(host().miscompares()[0].address, 0u);
    EXPECT_EQ(host().miscompares()[0].data, 1);

    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0x4);
    for (int dut : {0, 1, 3}) {
        SCOPED_TRACE(dut);
        for (const auto& p : parts)
            expect_partition(dut, p[0], p[2], p[0], p[1]);
        expect_rest_erased(dut, 40);
    }
    expect_rest_erased(2, 40);
}

TEST_F(PartitionDevice, NoSocketLeftStopsThePowerUp)
{
    host().sockets_set(0x4);
    host().feature_set("SMP Partition Number", 1);
    host().feature_set("SMP Partition 1 Start", 0);
    host().feature_set("SMP Partition 1 End", 3 * kPages);
    host().feature_set("SMP Partition 1 Length", 3 * kPages);
    factory_bad({{{}, {}, {1, 2}, {}}});
    image_make(4);
    host().feature_set("Bad block handling type", 0x42);
    m_alg = m_module.start(&host());
    ASSERT_NE(m_alg, nullptr);
    m_alg->Initialize();
    try {
        m_alg->PowerUp();
        ADD_FAILURE() << "the power-up went on without a socket";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
        EXPECT_EQ(e.message, "unexpected number or position of bad blocks see eventlog");
    }
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on DUT2 \n"));
    EXPECT_EQ(host().failed_dut_mask(), 0x4);
}

// Settings the partition schemes refuse at Initialize, before anything is
// programmed, with the texts of their error reports.
namespace settings {

using bbm_test::ExpectHostError;

// The settings a case starts from.
enum Base { NONE, TWO_PARTS, VESK };

struct Case {
    u32 id;
    Base base;
    std::vector<std::pair<std::string, u32>> set;  // then these values
    const char* erase;                             // and this one missing
    u32 code;
    const char* message;
    const char* file;
};

void BaseSet(sim::SimHost& h, Base base)
{
    if (base == TWO_PARTS) {
        // [0,9] and [10,19], 5 blocks of data each.
        h.feature_set("SMP Partition Number", 2);
        h.feature_set("SMP Partition 1 Start", 0);
        h.feature_set("SMP Partition 1 End", 9 * 64);
        h.feature_set("SMP Partition 1 Length", 5 * 64);
        h.feature_set("SMP Partition 2 Start", 10 * 64);
        h.feature_set("SMP Partition 2 End", 19 * 64);
        h.feature_set("SMP Partition 2 Length", 5 * 64);
    } else if (base == VESK) {
        h.feature_set("VMP: BootCode Parition MaxBB", 2);
        h.feature_set("VMP: Tokens Parition MaxBB", 5);
        h.feature_set("VMP: Tokens Parition Physical Block starts", 10);
        h.feature_set("VMP: OS Image Parition Physical Block starts", 100);
    }
}

const char* const kSmp = "BBMgr_Skip_Partition";

const char* const kOmap = "BBMgr_Skip_Partition_OMAP_boot";

const char* const kNoOmap = "BBMgr_Skip_Partition_NO_OMAP_boot";

const char* const kV21 = "BBMgr_Skip_Partition_V21";

const char* const kVesk = "BBMgr_Vesk_MultiPartition";

const char* const kMtk = "BBMgr_MTK_MTD_MP";

const char* const kTokens = "VMP: Tokens Parition Physical Block starts";

const char* const kOs = "VMP: OS Image Parition Physical Block starts";

const u32 kBlk = 64 * 2048;  // bytes of page data in a block

TEST_F(PartitionSchemeTest, SettingsRefusedAtInitialize)
{
    const Case cases[] = {
        {0x42, NONE, {}, nullptr, 553, "Missing parameter: SMP Partition Number", kSmp},
        {0x42,
         TWO_PARTS,
         {},
         "SMP Partition 2 Start",
         553,
         "Missing parameter: SMP Partition 2 Start",
         kSmp},
        {0x95,
         TWO_PARTS,
         {},
         "SMP Partition 1 End",
         553,
         "Missing parameter: SMP Partition 1 End",
         kNoOmap},
        {0xD7,
         TWO_PARTS,
         {},
         "SMP Partition 2 Length",
         553,
         "Missing parameter: SMP Partition 2 Length",
         kV21},
        // An end page in block 1024 or later lies beyond the device.
        {0x42,
         TWO_PARTS,
         {{"SMP Partition 2 End", 1024 * 64}},
         nullptr,
         553,
         "Partition End Address exceeds device size.",
         kSmp},
        {0x78,
         TWO_PARTS,
         {{"SMP Partition 2 End", 1025 * 64}},
         nullptr,
         553,
         "Partition End Address exceeds device size.",
         kOmap},
        // Counts beyond the setting tables; the boot scheme needs its boot
        // partition.
        {0x42,
         TWO_PARTS,
         {{"SMP Partition Number", 29}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition Number\"",
         kSmp},
        {0xD7,
         TWO_PARTS,
         {{"SMP Partition Number", 29}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition Number\"",
         kV21},
        {0x95,
         TWO_PARTS,
         {{"SMP Partition Number", 17}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition Number\"",
         kNoOmap},
        {0x78,
         TWO_PARTS,
         {{"SMP Partition Number", 17}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition Number\"",
         kOmap},
        {0x78,
         NONE,
         {{"SMP Partition Number", 0}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition Number\"",
         kOmap},
        // Overlapping or descending partitions, an end before the start,
        // more data than the partition holds.
        {0x42,
         TWO_PARTS,
         {{"SMP Partition 2 Start", 9 * 64}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition 2 Start\"",
         kSmp},
        {0x42,
         TWO_PARTS,
         {{"SMP Partition 1 Start", 64}, {"SMP Partition 1 End", 0}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition 1 End\"",
         kSmp},
        {0x95,
         TWO_PARTS,
         {{"SMP Partition 2 Length", 10 * 64 + 1}},
         nullptr,
         553,
         "Invalid setting for \"SMP Partition 2 Length\"",
         kNoOmap},
        // The mark word must lie before the array's end code.
        {0x42,
         TWO_PARTS,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         nullptr,
         553,
         "Invalid setting for \"Bad Block Marker Offset\"",
         kSmp},
        {0xD7,
         TWO_PARTS,
         {{"SWP: Special Range Start Block", 100}, {"SWP: Special Range End Block", 102}},
         nullptr,
         553,
         "The special Range must have even number of blocks!",
         kV21},
        {0x5D,
         VESK,
         {},
         "VMP: BootCode Parition MaxBB",
         553,
         "Missed Special Feature 'VMP: BootCode Parition MaxBB'",
         kVesk},
        {0x5D,
         VESK,
         {},
         "VMP: Tokens Parition MaxBB",
         553,
         "Missed Special Feature 'VMP: Tokens Parition MaxBB'",
         kVesk},
        {0x5D, VESK, {}, kTokens, 553, "Missed VMP: Tokens Parition Physical Block starts'", kVesk},
        {0x5D, VESK, {}, kOs, 553, "Missed VMP: OS Image Parition Physical Block starts'", kVesk},
        {0x5D,
         VESK,
         {{kTokens, 1}},
         nullptr,
         553,
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock",
         kVesk},
        {0x5D,
         VESK,
         {{kOs, 15}},
         nullptr,
         553,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock",
         kVesk},
        {0x5D,
         VESK,
         {{kOs, 8}},
         nullptr,
         553,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock",
         kVesk},
        {0x5D,
         VESK,
         {{kOs, 1024}},
         nullptr,
         553,
         "Invalid setting for \"VMP: OS Image Parition Physical Block starts\"",
         kVesk},
        {0xCB,
         NONE,
         {{"Corvane FileSystem Partition Length", 1017}},
         nullptr,
         553,
         "Invalid setting for \"Corvane FileSystem Partition Length\"",
         "BBMgr_CorvaneSkipType"},
        // Physical ranges beyond the device or over another partition.
        {0xD5,
         NONE,
         {{"Partition 0 Physical Start", 1020 * kBlk}, {"Partition 0 Data Size", 5 * kBlk}},
         nullptr,
         553,
         "Invalid setting for \"Partition 0 Physical Start\"",
         kMtk},
        {0xD5,
         NONE,
         {{"Partition 0 Physical Start", 0},
          {"Partition 0 Data Size", 8 * kBlk},
          {"Partition 5 Physical Start", 7 * kBlk},
          {"Partition 5 Data Size", kBlk}},
         nullptr,
         553,
         "Invalid setting for \"Partition 5 Physical Start\"",
         kMtk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        host.features_clear();
        BaseSet(host, c.base);
        for (const auto& v : c.set)
            host.feature_set(v.first, v.second);
        if (c.erase)
            host.feature_erase(c.erase);
        BadBlockMgr* s = build(c.id, false);
        ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        EXPECT_EQ(host.errors().back().file, c.file);
        release();
    }
    // The boot copies need a whole block of work space.
    host.features_clear();
    BaseSet(host, TWO_PARTS);
    host.work_space_set(64 * 2112 - 1);
    BadBlockMgr* s = build(0x78, false);
    ExpectHostError([&] { s->Initialize(); }, 545,
                    "Work Space not large enough, check Database !!!");
    EXPECT_EQ(host.errors().back().file, kOmap);
    release();
    host.work_space_set(sim::SimHost::DEFAULT_WORK_SPACE);

    // The valid settings of the same schemes pass.
    image_make(1);
    for (u32 id : {0x42u, 0x78u, 0x95u, 0xD7u}) {
        host.features_clear();
        BaseSet(host, TWO_PARTS);
        build(id);
        release();
    }
    host.features_clear();
    BaseSet(host, VESK);
    build(0x5D);
    release();
    EXPECT_EQ(host.allocations_live(), 0u);
}

}  // namespace settings

}  // namespace
