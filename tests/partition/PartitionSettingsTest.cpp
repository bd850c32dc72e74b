// Settings the partition schemes refuse at Initialize, before anything is
// programmed, with the texts of their error reports.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/partition/PartitionScheme.h"

namespace {

using bbm_test::ExpectHostError;
using partition_test::PartitionSchemeTest;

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

void BaseSet(sim::SimHost& h, Base base) {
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
        {0x42, TWO_PARTS, {}, "SMP Partition 2 Start", 553,
         "Missing parameter: SMP Partition 2 Start", kSmp},
        {0x95, TWO_PARTS, {}, "SMP Partition 1 End", 553,
         "Missing parameter: SMP Partition 1 End", kNoOmap},
        {0xD7, TWO_PARTS, {}, "SMP Partition 2 Length", 553,
         "Missing parameter: SMP Partition 2 Length", kV21},
        // An end page in block 1024 or later lies beyond the device.
        {0x42, TWO_PARTS, {{"SMP Partition 2 End", 1024 * 64}}, nullptr, 553,
         "Partition End Address exceeds device size.", kSmp},
        {0x78, TWO_PARTS, {{"SMP Partition 2 End", 1025 * 64}}, nullptr, 553,
         "Partition End Address exceeds device size.", kOmap},
        // Counts beyond the setting tables; the boot scheme needs its boot
        // partition.
        {0x42, TWO_PARTS, {{"SMP Partition Number", 29}}, nullptr, 553,
         "Invalid setting for \"SMP Partition Number\"", kSmp},
        {0xD7, TWO_PARTS, {{"SMP Partition Number", 29}}, nullptr, 553,
         "Invalid setting for \"SMP Partition Number\"", kV21},
        {0x95, TWO_PARTS, {{"SMP Partition Number", 17}}, nullptr, 553,
         "Invalid setting for \"SMP Partition Number\"", kNoOmap},
        {0x78, TWO_PARTS, {{"SMP Partition Number", 17}}, nullptr, 553,
         "Invalid setting for \"SMP Partition Number\"", kOmap},
        {0x78, NONE, {{"SMP Partition Number", 0}}, nullptr, 553,
         "Invalid setting for \"SMP Partition Number\"", kOmap},
        // Overlapping or descending partitions, an end before the start,
        // more data than the partition holds.
        {0x42, TWO_PARTS, {{"SMP Partition 2 Start", 9 * 64}}, nullptr, 553,
         "Invalid setting for \"SMP Partition 2 Start\"", kSmp},
        {0x42, TWO_PARTS, {{"SMP Partition 1 Start", 64}, {"SMP Partition 1 End", 0}}, nullptr,
         553, "Invalid setting for \"SMP Partition 1 End\"", kSmp},
        {0x95, TWO_PARTS, {{"SMP Partition 2 Length", 10 * 64 + 1}}, nullptr, 553,
         "Invalid setting for \"SMP Partition 2 Length\"", kNoOmap},
        // The mark word must lie before the array's end code.
        {0x42, TWO_PARTS, {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         nullptr, 553, "Invalid setting for \"Bad Block Marker Offset\"", kSmp},
        {0xD7, TWO_PARTS,
         {{"SWP: Special Range Start Block", 100}, {"SWP: Special Range End Block", 102}},
         nullptr, 553, "The special Range must have even number of blocks!", kV21},
        {0x5D, VESK, {}, "VMP: BootCode Parition MaxBB", 553,
         "Missed Special Feature 'VMP: BootCode Parition MaxBB'", kVesk},
        {0x5D, VESK, {}, "VMP: Tokens Parition MaxBB", 553,
         "Missed Special Feature 'VMP: Tokens Parition MaxBB'", kVesk},
        {0x5D, VESK, {}, kTokens, 553, "Missed VMP: Tokens Parition Physical Block starts'",
         kVesk},
        {0x5D, VESK, {}, kOs, 553, "Missed VMP: OS Image Parition Physical Block starts'", kVesk},
        {0x5D, VESK, {{kTokens, 1}}, nullptr, 553,
         "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock", kVesk},
        {0x5D, VESK, {{kOs, 15}}, nullptr, 553,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock", kVesk},
        {0x5D, VESK, {{kOs, 8}}, nullptr, 553,
         "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock", kVesk},
        {0x5D, VESK, {{kOs, 1024}}, nullptr, 553,
         "Invalid setting for \"VMP: OS Image Parition Physical Block starts\"", kVesk},
        {0xCB, NONE, {{"Corvane FileSystem Partition Length", 1017}}, nullptr, 553,
         "Invalid setting for \"Corvane FileSystem Partition Length\"", "BBMgr_CorvaneSkipType"},
        // Physical ranges beyond the device or over another partition.
        {0xD5, NONE,
         {{"Partition 0 Physical Start", 1020 * kBlk}, {"Partition 0 Data Size", 5 * kBlk}},
         nullptr, 553, "Invalid setting for \"Partition 0 Physical Start\"", kMtk},
        {0xD5, NONE,
         {{"Partition 0 Physical Start", 0}, {"Partition 0 Data Size", 8 * kBlk},
          {"Partition 5 Physical Start", 7 * kBlk}, {"Partition 5 Data Size", kBlk}},
         nullptr, 553, "Invalid setting for \"Partition 5 Physical Start\"", kMtk},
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

}  // namespace
