// The code partition and EFS area layouts ("Qualcomm MSM6100 EFS style",
// "Qualcomm MSM6280 EFS style", "Qualcomm MSM EFS Skip"), one table over
// the three: the shift of the EFS area, the padding counts that fail a
// socket, the settings refused, and whole jobs on four devices with
// different bad blocks; and the MSM6100 EFS area that does not fit.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/schemes/multipartition/EfsAreaFixtures.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

std::vector<u32> Range(u32 first, u32 last)
{
    std::vector<u32> r;
    for (u32 b = first; b <= last; ++b)
        r.push_back(b);
    return r;
}

// Code size 100, device start 110, image start 105: a padding of 10.
TEST_F(EfsAreaTest, CodePartitionSkipsAndTheEfsAreaStartsAtTheDeviceStart)
{
    for (u32 id : {k6100, k6280, kSkipEfs}) {
        SCOPED_TRACE(id);
        EfsSet(host, 100, 105, 110);
        BadBlockMgr* s = build(id);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(Selected(b), b < 100 || b >= 105) << b;
        ASSERT_FALSE(power_up(s, {{{}, {2, 3}, {}, {110, 111}}}));
        for (u32 k = 0; k < 100; ++k)
            ASSERT_EQ(Phys(s, k, 1), k < 2 ? k : k + 2) << k;
        EXPECT_EQ(Phys(s, 105, 1), 110u);
        EXPECT_EQ(Phys(s, 105, 0), 110u);
        EXPECT_EQ(Phys(s, 1003, 0), 1008u);
        // The scheme's block count is 1024 less the 20 bad blocks allowed.
        EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
        EXPECT_EQ(Phys(s, 1004, 0), NO);
        // Socket index 3 skips its bad device start (only 0x9 fails it).
        if (id != k6100) {
            EXPECT_EQ(Phys(s, 105, 3), 112u);
        }
        // An image padding block answers the block before the EFS area:
        // unmapped here, the end of the padding walk for the skip copy.
        EXPECT_EQ(Phys(s, 102, 1), id == kSkipEfs ? 104u : NO);
        EXPECT_EQ(Phys(s, 104, 0), id == kSkipEfs ? 104u : NO);
        release();
        host.block_maps_reset(1024);
    }
}

TEST_F(EfsAreaTest, SocketsFailOnTheirBadBlocksAsEachSchemeCounts)
{
    struct Case {
        u32 id;
        std::vector<u32> bad;
        const char* line;  // null = the socket passes
    };
    const char* padding =
        "There are too many bad blocks before the FS start on the device need:10 blocks of "
        "padding on DUT4 \n";
    const std::vector<Case> cases = {
        {k6100, Range(100, 109), nullptr},
        {k6100, Range(100, 110), "Device FS Start block is bad on DUT 4."},
        {k6100, Range(99, 109), padding},
        {k6100, {110}, "Device FS Start block is bad on DUT 4."},
        {kSkipEfs, Range(99, 109), padding},
        {kSkipEfs, Range(100, 110), padding},
        {kSkipEfs, {110}, nullptr},
        {kSkipEfs, Range(500, 510), nullptr},
        {k6280, {110}, nullptr},
        {k6280, Range(100, 109), nullptr},
        {k6280, Range(500, 510), "Reserved block array too small, need:11 blocks on DUT4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.bad.size() << " from " << c.bad[0]);
        EfsSet(host, 100, 105, 110);
        BadBlockMgr* s = build(c.id);
        host.event_log_clear();
        host.miscompares_clear();
        EXPECT_FALSE(power_up(s, {{c.bad, {}, {}, {}}}));
        if (c.line == nullptr) {
            EXPECT_TRUE(host.event_log().empty());
            EXPECT_TRUE(host.miscompares().empty());
        } else {
            EXPECT_EQ(host.event_log(), std::vector<std::string>{c.line});
            ASSERT_EQ(host.miscompares().size(), 1u);
            EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
            EXPECT_EQ(host.miscompares()[0].dut_mask, 0x1);
            EXPECT_EQ(host.miscompares()[0].data, 1u);
        }
        release();
    }
}

TEST_F(EfsAreaTest, ASocketWhoseEfsAreaDoesNotFitInTheDeviceFails)
{
    // Image blocks 105..1003 need the 899 blocks 125..1023.
    EfsSet(host, 100, 105, 125);
    BadBlockMgr* s = build(k6100);
    host.event_log_clear();
    EXPECT_FALSE(power_up(s, {{{}, {}, {600}, {}}}));
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"EFS area does not fit in the device on DUT2 \n"});
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x4);
    EXPECT_EQ(Phys(s, 1003, 0), 1023u);
}

TEST_F(EfsAreaTest, SettingsThatCannotBeLaidOutAreRefused)
{
    struct Case {
        u32 code, img, dev;
        const char* text;
    };
    const Case cases[] = {
        {100, 111, 110, "Device FS start is less than the Image FS start."},
        {106, 105, 110, "Invalid setting for \"EFS: Boot/Code Partition Size\""},
        {100, 105, 1024, "Invalid setting for \"EFS: Device Start block\""},
        {105, 105, 105, nullptr},
    };
    for (u32 id : {k6100, k6280, kSkipEfs}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << id << " " << c.code << " " << c.img << " " << c.dev);
            EfsSet(host, c.code, c.img, c.dev);
            InitializeExpect(id, c.text);
        }
    }
    // Without settings: code 900, both EFS starts at 1023.
    host.features_clear();
    BadBlockMgr* s = build(k6100);
    ASSERT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    EXPECT_EQ(Phys(s, 899, 0), 899u);
    EXPECT_FALSE(Selected(900));
    EXPECT_FALSE(Selected(1022));
}

struct EfsCase {
    u32 id;
    u8 failed;
    std::vector<std::string> lines;
};

class EfsJob : public MapJob, public ::testing::WithParamInterface<EfsCase> {};

// Code size 4, image start 6, device start 10 (padding 6); a window of ten
// image blocks. Socket index 1 has bad blocks 1 and 11, index 2 its device
// start 10, index 3 seven bad blocks before the device start.
TEST_P(EfsJob, CodeAndEfsAreasLandOnEachDevice)
{
    const EfsCase& c = GetParam();
    EfsSet(host(), 4, 6, 10);
    factory_bad({{{}, {1, 11}, {10}, {2, 3, 4, 5, 6, 7, 8}}});
    window_make(0, 10);
    power_up(c.id);
    ASSERT_EQ(host().failed_dut_mask(), c.failed);
    for (const std::string& l : c.lines)
        EXPECT_TRUE(logged(l)) << l;
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 4));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 5));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const std::map<u32, u32> plain = {{0, 0},  {1, 1},  {2, 2},  {3, 3},
                                      {6, 10}, {7, 11}, {8, 12}, {9, 13}};
    Landing landing = {{plain, plain, plain, {}}};
    landing[1] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {6, 10}, {7, 12}, {8, 13}, {9, 14}};
    landing[2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {6, 11}, {7, 12}, {8, 13}, {9, 14}};
    ExpectDevices(landing, c.failed, 20);
}

const char* const kPadding7 =
    "There are too many bad blocks before the FS start on the device need:6 blocks of padding "
    "on DUT1 \n";

INSTANTIATE_TEST_SUITE_P(
    Schemes, EfsJob,
    ::testing::Values(EfsCase{k6100, 0xC, {"Device FS Start block is bad on DUT 2.", kPadding7}},
                      EfsCase{
                          k6280, 0x8, {"Reserved block array too small, need:7 blocks on DUT1 \n"}},
                      EfsCase{kSkipEfs, 0x8, {kPadding7}}),
    [](const ::testing::TestParamInfo<EfsCase>& i) {
        return std::string(i.param.id == k6100   ? "Msm6100"
                           : i.param.id == k6280 ? "Msm6280"
                                                 : "SkipEfs");
    });

}  // namespace
