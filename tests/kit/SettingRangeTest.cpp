// Block numbers that schemes take from settings, at the edges of the device:
// the first and the last block are taken, one block past the end, far past
// it or an end before its start is refused at Initialize with error 553 and
// a text that names the setting, before the scheme has touched the host's
// block selection, so nothing of the job has run.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/bbm/SchemeFixture.h"

namespace {

using Settings = std::map<std::string, u32>;

constexpr u32 kBlk = 64 * 2048;  // bytes of page data in a block of this device
constexpr u32 kPg = 64;          // pages in a block

// Nine contiguous Kelto partitions, n = 1 .. 9 over blocks 10n - 9 .. 10n,
// two blocks of data each.
Settings Kelto()
{
    Settings s;
    for (u32 n = 1; n <= 9; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        s[p + " Start"] = 10 * n - 9;
        s[p + " End"] = 10 * n;
        s[p + " Length"] = 2;
    }
    return s;
}

// SMP partitions [0, 9] and [10, 19], in pages, five blocks of data each.
Settings Smp()
{
    return {{"SMP Partition Number", 2},         {"SMP Partition 1 Start", 0},
            {"SMP Partition 1 End", 9 * kPg},    {"SMP Partition 1 Length", 5 * kPg},
            {"SMP Partition 2 Start", 10 * kPg}, {"SMP Partition 2 End", 19 * kPg},
            {"SMP Partition 2 Length", 5 * kPg}};
}

const char* const kTokens = "VMP: Tokens Parition Physical Block starts";
const char* const kOs = "VMP: OS Image Parition Physical Block starts";

Settings Vesk()
{
    return {{"VMP: BootCode Parition MaxBB", 2},
            {"VMP: Tokens Parition MaxBB", 5},
            {kTokens, 10},
            {kOs, 100}};
}

const char* const kRgbStart = "Required good block area: Start block";
const char* const kRgbCount = "Required good block area: Number of blocks";

Settings Rgb()
{
    return {{kRgbStart, 0}, {kRgbCount, 10}};
}

Settings With(Settings s, const Settings& change)
{
    for (const auto& c : change)
        s[c.first] = c.second;
    return s;
}

struct Case {
    const char* name;
    u32 id;
    Settings settings;
    const char* refused;  // the error text; null = taken
    bool large = false;   // on the 4096-block device with 4096-byte pages
};

const char* const kSmpEnd = "Partition End Address exceeds device size.";
const char* const kRgbArea = "NeededGoodBlock area exceeds device size.";
const char* const kOsText = "Invalid setting for \"VMP: OS Image Parition Physical Block starts\"";
const char* const kTokensText =
    "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock";
const char* const kFsText = "Invalid setting for \"Corvane FileSystem Partition Length\"";
const char* const kPraText = "the value of 'Blocks of Private Area' is over range!";
const char* const kMtk0 = "Invalid setting for \"Partition 0 Physical Start\"";
const char* const kTableStart = "Parameter out of range: SPWT:Table Partition Start Block";

class SettingRange : public bbm_test::SchemeTest {};

TEST_F(SettingRange, BlockNumbersPastTheDeviceAreRefusedAtInitialize)
{
    const Case cases[] = {
        // "Skip Kelto": partitions in blocks.
        {"KeltoFirstBlock", 0x10B, With(Kelto(), {{"QMP Partition 1 Start", 0}}), nullptr},
        {"KeltoLastBlock", 0x10B, With(Kelto(), {{"QMP Partition 9 End", 1023}}), nullptr},
        {"KeltoDataToTheLastBlock", 0x10B, With(Kelto(), {{"QMP Partition 9 Length", 943}}),
         nullptr},
        {"KeltoEndOnePast", 0x10B, With(Kelto(), {{"QMP Partition 9 End", 1024}}),
         "Parameter out of range: QMP Partition 9 End"},
        {"KeltoEndFarPast", 0x10B, With(Kelto(), {{"QMP Partition 9 End", 100000}}),
         "Parameter out of range: QMP Partition 9 End"},
        {"KeltoEndBeforeStart", 0x10B, With(Kelto(), {{"QMP Partition 9 End", 80}}),
         "Parameter out of range: QMP Partition 9 End"},
        {"KeltoStartOnePast", 0x10B, With(Kelto(), {{"QMP Partition 9 Start", 1024}}),
         "Parameter out of range: QMP Partition 9 Start"},
        {"KeltoDataOnePast", 0x10B, With(Kelto(), {{"QMP Partition 9 Length", 944}}),
         "Parameter out of range: QMP Partition 9 Length"},
        {"KeltoTenthEndOnePast", 0x10B,
         With(Kelto(), {{"QMP Partition 10 Start", 91}, {"QMP Partition 10 End", 1024}}),
         "Parameter out of range: QMP Partition 10 End"},
        // The SMP partition schemes: partitions in pages.
        {"SmpFirstBlock", 0x42, Smp(), nullptr},
        {"SmpLastBlock", 0x42, With(Smp(), {{"SMP Partition 2 End", 1024 * kPg - 1}}), nullptr},
        {"SmpEndOnePast", 0x42, With(Smp(), {{"SMP Partition 2 End", 1024 * kPg}}), kSmpEnd},
        {"SmpEndFarPast", 0x42, With(Smp(), {{"SMP Partition 2 End", 0xFFFFFFFF}}), kSmpEnd},
        {"SmpEndBeforeStart", 0x42, With(Smp(), {{"SMP Partition 2 End", 10 * kPg - 1}}),
         "Invalid setting for \"SMP Partition 2 End\""},
        {"SmpStartPastItsEnd", 0x42, With(Smp(), {{"SMP Partition 2 Start", 1024 * kPg}}),
         "Invalid setting for \"SMP Partition 2 Start\""},
        {"OmapEndOnePast", 0x78, With(Smp(), {{"SMP Partition 2 End", 1024 * kPg}}), kSmpEnd},
        {"NoOmapEndOnePast", 0x95, With(Smp(), {{"SMP Partition 2 End", 1024 * kPg}}), kSmpEnd},
        {"V21EndOnePast", 0xD7, With(Smp(), {{"SMP Partition 2 End", 1024 * kPg}}), kSmpEnd},
        {"V21RangeInTheLastBlocks", 0xD7,
         With(Smp(),
              {{"SWP: Special Range Start Block", 1022}, {"SWP: Special Range End Block", 1023}}),
         nullptr},
        {"V21RangeEndBeforeStart", 0xD7,
         With(Smp(),
              {{"SWP: Special Range Start Block", 100}, {"SWP: Special Range End Block", 97}}),
         "Invalid setting for \"SWP: Special Range End Block\""},
        // "Vesk MultiPartition": fixed partition starts.
        {"VeskOsInTheLastBlock", 0x5D, With(Vesk(), {{kOs, 1023}}), nullptr},
        {"VeskOsOnePast", 0x5D, With(Vesk(), {{kOs, 1024}}), kOsText},
        {"VeskOsFarPast", 0x5D, With(Vesk(), {{kOs, 0xFFFFFFFF}}), kOsText},
        {"VeskTokensAfterOs", 0x5D, With(Vesk(), {{kTokens, 1024}}), kTokensText},
        // "Mixed style Multiple Partition": the file system up to the last block.
        {"CorvaneToTheLastBlock", 0xCB, {{"Corvane FileSystem Partition Length", 1016}}, nullptr},
        {"CorvaneOnePast", 0xCB, {{"Corvane FileSystem Partition Length", 1017}}, kFsText},
        {"CorvaneFarPast", 0xCB, {{"Corvane FileSystem Partition Length", 0xFFFFFFFF}}, kFsText},
        // "MTK_MTD_MP": physical starts and sizes in bytes.
        {"MtkFirstBlock",
         0xD5,
         {{"Partition 0 Physical Start", 0}, {"Partition 0 Data Size", kBlk}},
         nullptr},
        {"MtkLastBlock",
         0xD5,
         {{"Partition 0 Physical Start", 1023 * kBlk}, {"Partition 0 Data Size", kBlk}},
         nullptr},
        {"MtkDataOnePast",
         0xD5,
         {{"Partition 0 Physical Start", 1023 * kBlk}, {"Partition 0 Data Size", 2 * kBlk}},
         kMtk0},
        {"MtkStartOnePast",
         0xD5,
         {{"Partition 0 Physical Start", 1024 * kBlk}, {"Partition 0 Data Size", kBlk}},
         kMtk0},
        {"MtkStartFarPast",
         0xD5,
         {{"Partition 0 Physical Start", 0xFFFFFFFF}, {"Partition 0 Data Size", kBlk}},
         kMtk0},
        // Protected and limited areas.
        {"RequiredGoodFirstBlocks", 0x5E, Rgb(), nullptr},
        {"RequiredGoodLastBlocks", 0x5E, With(Rgb(), {{kRgbStart, 1014}}), nullptr},
        {"RequiredGoodOnePast", 0x5E, With(Rgb(), {{kRgbStart, 1015}}), kRgbArea},
        {"RequiredGoodFarPast", 0x5E, With(Rgb(), {{kRgbStart, 0xFFFFFFFF}}), kRgbArea},
        {"RequiredGoodCountFarPast", 0x5E, With(Rgb(), {{kRgbCount, 0xFFFFFFFF}}), kRgbArea},
        {"PrivateAreaAllItMayHold", 0x6B, {{"Blocks of Private Area", 1004}}, nullptr},
        {"PrivateAreaOnePast", 0x6B, {{"Blocks of Private Area", 1005}}, kPraText},
        {"PrivateAreaFarPast", 0x6B, {{"Blocks of Private Area", 0xFFFFFFFF}}, kPraText},
        // "Skip in Partitions with Table" on its 4096-block device (the free
        // area takes the last 208 blocks by default).
        {"TableInTheLastBlocks",
         0xB7,
         {{"SPWT:Table Partition Start Block", 3880}, {"SPWT:Table Partition Block Number", 8}},
         nullptr,
         true},
        {"TableStartOnePast",
         0xB7,
         {{"SPWT:Table Partition Start Block", 3881}, {"SPWT:Table Partition Block Number", 8}},
         kTableStart,
         true},
        {"TableStartFarPast",
         0xB7,
         {{"SPWT:Table Partition Start Block", 0xFFFFFFFF}},
         kTableStart,
         true},
        {"TableLengthOnePast",
         0xB7,
         {{"SPWT:Table Partition Block Number", 3825}},
         "Parameter out of range: SPWT:Table Partition Block Number",
         true},
        {"FreeAreaFarPast",
         0xB7,
         {{"SPWT:Free Block Numer", 0xFFFFFFFF}},
         "Parameter out of range: SPWT:Free Block Numer",
         true},
        {"DataStartFarPast",
         0xB7,
         {{"SPWT:Data Partition Start Block", 0xFFFFFFFF}},
         "Parameter out of range: SPWT:Data Partition Start Block",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.features_clear();
        for (const auto& v : c.settings)
            host.feature_set(v.first, v.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        if (c.large) {
            p.dev_blocks = p.img_blocks = 4096;
            p.pages_per_blk = 128;
            p.blk_bad_max = 80;
            p.page_size = 4096;
            p.spare_size = 128;
        }
        host.block_maps_reset(p.dev_blocks);
        BadBlockMgr* s = build(c.id, p, false);
        ASSERT_NE(s, nullptr);
        const u32 commits = host.block_commits();
        const size_t errors = host.errors().size();
        if (c.refused) {
            bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, c.refused);
            // No edit of the selection committed or pending.
            EXPECT_EQ(host.block_commits(), commits);
            u32 taken_out = 0;
            for (u32 b = 0; b < p.dev_blocks; ++b)
                taken_out += host.block_pending(1, b) ? 0 : 1;
            EXPECT_EQ(taken_out, 0u);
        } else {
            s->Initialize();
            EXPECT_EQ(host.errors().size(), errors) << host.errors().back().text();
        }
        release();
    }
}

}  // namespace
