// Settings whose value sizes what a scheme allocates or fills: a bad-block
// list, a table buffer, a partition table, the entries of a page. Set to
// 0xFFFFFFFF, 0x7FFFFFFF or one past what the scheme can hold, each is
// refused when the job starts, with error 553 and the scheme's text for that
// range, before anything is sized from it: the job ends at once (under a
// memory limit and under ASan too) instead of asking for gigabytes. The
// limit itself passes that check.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"

namespace {

using Settings = std::map<std::string, u32>;

const char* const kRbaSize = "RBA area: Number of blocks";
const char* const kRbaPast = "RBA area exceeds device size.";

struct Row {
    const char* name;
    u32 id;
    const char* geometry;  // the scheme refuses the H27U1G8F2BTR's pages otherwise
    const char* setting;
    u32 limit;         // the largest value this check lets through
    Settings others;   // what the scheme reads before it
    std::string huge;  // the text for 0xFFFFFFFF and 0x7FFFFFFF; empty = such a value is ignored
    std::string past;  // the text one past the limit; empty = huge
};

// The GBBM family: the reserve less the control blocks is the bad-block
// limit the base sizes its lists by.
Row Gbbm(const char* name, u32 id, const char* geometry = "H27U1G8F2BTR")
{
    // Every setting a member reads up to its layout checks, so that the
    // limit itself is judged by them.
    const Settings s = {{"Unlocked area: Start block", 10},
                        {"RBA area: Start block", 0},
                        {"UBA area: Start block", 0},
                        {"OS: Start block", 0},
                        {"OS: Number of blocks", 0},
                        {"LPCB location in image file", 0},
                        {"NumOfPartEntry", 0},
                        {"EPIAID", 0},
                        {"EPIASize", 0},
                        {"BootCode SizeBlock", 0}};
    return {name, id, geometry, kRbaSize, 1024, s, kRbaPast, ""};
}

// The Monahans relocation table: one entry per reserved block in the table
// page, after the image bytes it keeps.
Row Monahans(const char* name, u32 id, const char* setting)
{
    return {name,
            id,
            "H27U1G8F2BTR",
            setting,
            510,
            {},
            std::string("the value of '") + setting + "' is over range!",
            "No Enough space for the BB table\n"};
}

Row Smp(const char* name, u32 id, u32 limit)
{
    return {name,
            id,
            "H27U1G8F2BTR",
            "SMP Partition Number",
            limit,
            {},
            "Invalid setting for \"SMP Partition Number\"",
            ""};
}

Row QmpV21(const char* name, u32 id)
{
    return {name,
            id,
            "H27U1G8F2BTR",
            "QMP Max Partitions",
            1024,
            {},
            "Invalid setting for \"QMP Max Partitions\"",
            ""};
}

Row Qrb(const char* name, u32 id)
{
    return {name,
            id,
            "H27U1G8F2BTR",
            "Max Partitions",
            16,
            {{"Feature set", 2}},
            "Parameter out of range: Max Partitions",
            ""};
}

const std::vector<Row>& Rows()
{
    static const std::vector<Row> rows = {
        // The reserve sizes the base's bad-block lists.
        Gbbm("Gbbm2", 0x21, "x16"),
        Gbbm("Gbbm2Upcb", 0x1C),
        Gbbm("Gbbm22Smd", 0x5F),
        Gbbm("Gbbm22Ivro", 0x70),
        Gbbm("Gbbm2Pia", 0x4D),
        Gbbm("Gbbm2Xsr", 0x106, "x16"),
        Gbbm("AdiXsr", 0xAC),
        // "RUX NAND Training": the list and the mask are buffers of these
        // sizes per socket; the mask is held to one page, the list leaves
        // the two table blocks and a user block.
        {"RuxMask",
         0x94,
         "H27U1G8F2BTR",
         "Bit Mask Table Size",
         2048,
         {{"Bad Block Table Size", 20}},
         "Parameter out of range: Bit Mask Table Size",
         ""},
        {"RuxList",
         0x94,
         "H27U1G8F2BTR",
         "Bad Block Table Size",
         1021,
         {{"Bit Mask Table Size", 128}},
         "Parameter out of range: Bad Block Table Size",
         ""},
        // "ADI With HiFFS System": the map-table copies and, with the 20
        // bad blocks allowed, the map's entries.
        {"HiffsMapBlocks",
         0xA3,
         "H27U1G8F2BTR",
         "HiFFS Version",
         1004,
         {{"BootCode SizeBlock", 0}},
         kRbaPast,
         ""},
        // The FlashFX 3.3 header: a slot per reserved block. A value at or
        // above the device's blocks is not taken at all.
        {"FlashFx33Reserve",
         0xCE,
         "H27U1G8F2BTR",
         "BB: max allowed",
         1022,
         {},
         "",
         "Invalid setting for \"BB: max allowed\""},
        // The relocation table page.
        Monahans("Monahans", 0x6C, "MON: Number of Reserved blocks"),
        Monahans("MonahansAtmel", 0xC9, "MON: Number of Reserved blocks"),
        Monahans("MonahansInternal", 0xE6, "MON: Number of Reserved blocks"),
        Monahans("MonahansInternalV2", 0xE9, "MON: Number of Reserved blocks"),
        Monahans("MonahansBch", 0xF8, "MON: Number of Reserved blocks"),
        Monahans("BootRom", 0xE1, kRbaSize),
        // The FlashFX part of the composite gets what the Monahans blocks
        // and the reserve leave of the device.
        {"MonahansFx41Reserve",
         0xEC,
         "H27U1G8F2BTR",
         "MON: Number of Reserved blocks",
         1017,
         {},
         "Image blks do not exceed the Monahans and reserved blks",
         ""},
        // Partition counts: the partition tables the settings are read into.
        QmpV21("QmpV21", 0x73),
        QmpV21("QmpV21Enhance", 0x10A),
        QmpV21("BxQ520", 0xB6),
        Smp("SkipMpf", 0x42, 28),
        Smp("SkipMpfOmap", 0x78, 16),
        Smp("SkipMpfNoOmap", 0x95, 16),
        Smp("SkipMpfV21", 0xD7, 28),
        Smp("SkipImx51", 0xC5, 16),
        Qrb("MtkQrb", 0xB2),
        Qrb("MtkQrbV306", 0xB9),
        {"Gbbm22Partitions",
         0x5F,
         "H27U1G8F2BTR",
         "NumOfPartEntry",
         31,
         {},
         "NumOfPartEntry is larger than 31",
         ""},
        // "Orvantile2" 1.27: the language copies are work-space blocks.
        {"OrvantileLanguages",
         0x41,
         "H27U1G8F2BTR",
         "Orvantile2 - language cnt",
         5,
         {},
         "Parameter out of range: Orvantile2 - language cnt ",
         ""},
    };
    return rows;
}

enum Value { ALL_ONES, TOP_BIT_CLEAR, ONE_PAST, AT_LIMIT };

const char* ValueName(Value v)
{
    static const char* const names[] = {"AllOnes", "TopBitClear", "OnePast", "AtLimit"};
    return names[v];
}

class AllocationSetting : public kit_test::GeometryJob,
                          public ::testing::WithParamInterface<std::tuple<size_t, Value>> {};

TEST_P(AllocationSetting, RefusedBeforeAnythingIsSizedFromIt)
{
    const Row& row = Rows()[std::get<0>(GetParam())];
    const Value v = std::get<1>(GetParam());
    geometry_use(kit_test::Geometry(row.geometry));
    for (const auto& s : row.others)
        host().feature_set(s.first, s.second);
    const u32 value = v == ALL_ONES        ? 0xFFFFFFFFu
                      : v == TOP_BIT_CLEAR ? 0x7FFFFFFFu
                      : v == ONE_PAST      ? row.limit + 1
                                           : row.limit;
    host().feature_set(row.setting, value);
    const std::string& text = v == ONE_PAST && !row.past.empty() ? row.past : row.huge;
    if (v != AT_LIMIT && !text.empty()) {
        bbm_test::ExpectHostError([&] { start(row.id); }, 553, text.c_str());
        return;
    }
    // Taken by this check: the job may still stop at a later one.
    try {
        start(row.id);
    } catch (const sim::HostError& e) {
        for (const std::string& refused : {row.huge, row.past}) {
            if (!refused.empty()) {
                EXPECT_NE(e.message, refused) << e.text();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AllocationSetting,
                         ::testing::Combine(::testing::Range<size_t>(0, Rows().size()),
                                            ::testing::Values(ALL_ONES, TOP_BIT_CLEAR, ONE_PAST,
                                                              AT_LIMIT)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, Value>>& i) {
                             return std::string(Rows()[std::get<0>(i.param)].name) + "_" +
                                    ValueName(std::get<1>(i.param));
                         });

}  // namespace
