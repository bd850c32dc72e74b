// Whole jobs of the TI XL scheme on the simulated programmer: two boot
// images and a FlashFX 3.0 area on four devices with different bad blocks,
// where every image block landed, the area's block-map pages and the
// settings refused at initialize.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxJob.h"

namespace flashfx_test {
namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;
using kit_test::BadLists;

// Defaults: image 1 in 0-51 (padding 52), image 2 in 53-108 (padding
// 109-164), FS area 165-1023 with its reserve 1004-1023. DUT index 0 has
// bad blocks only in the reserve: its start block 1004 takes the walk's
// first candidate, 1021, which is bad.
const BadLists kBootBad = {{{1004, 1021}, {10}, {53, 500}, {10, 20}}};

TEST_F(FlashFxJob, TwoBootImagesAndAFileSystemArea)
{
    factory_bad(kBootBad);
    power_up(0x8D);
    EXPECT_TRUE(logged("1st ptn, start at blk #0, total #52 blks\n"));
    EXPECT_TRUE(logged("2nd ptn, start at blk #53, total #56 blks\n"));
    EXPECT_TRUE(logged("FFX ptn, start at blk #165\n"));
    // DUT index 3 has two bad blocks in image 1's region, which has one
    // padding block; socket number 1.
    EXPECT_TRUE(
        logged("There are too many bad blocks in Image 1 on the device need:2 blocks of "
               "padding on DUT1 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 b : {52u, 109u, 130u, 164u})
        EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    for (u32 b : {51u, 53u, 108u, 165u, 1003u, 1004u, 1005u})
        EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1006u);

    Layouts at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = {1022, {}, {{0, kBmp}, {1, kBmp}}};
    // Image 1 moves up past block 10 into its padding block.
    for (u32 lb = 10; lb <= 51; ++lb)
        at[1].replaced[lb] = lb + 1;
    // Image 2 moves up past block 53; FS block 500 is replaced below the
    // pair, its entry FS-relative (335, six ones: parity bit set).
    for (u32 lb = 53; lb <= 108; ++lb)
        at[2].replaced[lb] = lb + 1;
    at[2].replaced[500] = 1021;
    at[2].entries[2] = 0x80000000u | 335;
    at[0].entries[2] = kBad;
    ImageWindow(9, 3, at, 0x7);
    ImageWindow(50, 2, at, 0x7);
    ImageWindow(53, 2, at, 0x7);
    ImageWindow(499, 2, at, 0x7);
    // The padding block 52 is never programmed; DUT 1 holds image block 51
    // there.
    EXPECT_TRUE(dev(0).page_erased(52, 0));
    // F = 859 FS blocks, R = (859 x 3) >> 7 = 20: the header's RBA start is
    // 839 (six ones), its count 20 (two ones).
    const BmpFields header = {0x80000347u, 0x8011u, 0x8014u};
    BmpWindow(
        1004, at, [&](int i, u32 copy) { return BmpPage(geo(), header, at[i].entries, copy); },
        0x7);
    for (int i = 0; i < 3; ++i)
        ReserveUntouched(i, 1004, at[i]);
    EXPECT_EQ(dev(3).counters().programs, 0u);
}

struct BootSettingCase {
    const char* name;
    Settings settings;
    const char* message;
};
void PrintTo(const BootSettingCase& c, std::ostream* os)
{
    *os << c.name;
}
const BootSettingCase kBootSettingCases[] = {
    {"ImagesOutOfOrder",
     {{"TI Parition: 1st Image Start Block", 60}},
     "Image 1 followed by 2 then File System"},
    {"FsBeforeImage2",
     {{"TI Partition: FS Image Start Block", 53}},
     "Image 1 followed by 2 then File System"},
    {"Image1LargerThanItsRegion",
     {{"TI Partition: 1st Image Code Size (blocks)", 54}},
     "Invalid setting for \"TI Partition: 1st Image Code Size (blocks)\""},
    {"Image2LargerThanItsRegion",
     {{"TI Partition: 2nd Image Code Size (blocks)", 113}},
     "Invalid setting for \"TI Partition: 2nd Image Code Size (blocks)\""},
    // F = 896 gives a header reserve of 21 where the layout keeps 20.
    {"FsReserveDisagrees",
     {{"TI Partition: FS Image Start Block", 128}},
     "Invalid setting for \"TI Partition: FS Image Start Block\""},
    {"FsInTheReserve",
     {{"TI Partition: FS Image Start Block", 1004}},
     "Invalid setting for \"TI Partition: FS Image Start Block\""},
};
class BootSettings : public FlashFxJob, public ::testing::WithParamInterface<BootSettingCase> {};

TEST_P(BootSettings, RefusedAtInitializeBeforeTheSelectionChanges)
{
    settings(GetParam().settings);
    ExpectHostError([&] { start(0x8D); }, 553, GetParam().message);
    EXPECT_EQ(host().block_commits(), 0u);
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 52));
}

INSTANTIATE_TEST_SUITE_P(Cases, BootSettings, ::testing::ValuesIn(kBootSettingCases),
                         [](const ::testing::TestParamInfo<BootSettingCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
}  // namespace flashfx_test
