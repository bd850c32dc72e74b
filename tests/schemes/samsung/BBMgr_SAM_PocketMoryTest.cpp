// Whole jobs of "Samsung PocketMory Filesystem" on the simulated
// programmer: the seven-area layout with four sockets of different bad
// blocks, then on each device where the blocks landed, the context page
// and the flags page byte for byte, and the sockets that fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "schemes/samsung/SamsungSectorEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/LandingJob.h"
#include "tests/schemes/samsung/FailedSocketPages.h"

namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;
using kit_test::Bytes;

struct Areas {
    u32 start[7], length[7], end[7];
};
// The layout of one bank on 1024 blocks.
const Areas kAreas = {
    {2, 4, 8, 16, 500, 508, 600}, {2, 2, 6, 480, 8, 90, 400}, {3, 7, 15, 499, 507, 599, 1023}};

void Le(Bytes& p, u32 at, u32 v, u32 width)
{
    for (u32 k = 0; k < width; ++k)
        p[at + k] = static_cast<u8>(v >> (8 * k));
}

struct Cxt {
    u32 count;
    std::vector<u32> list;     // bad blocks of areas 4 and 7
    std::map<u32, u8> bitmap;  // byte -> value
    u8 flags[4];
    u32 index;
};

// The context page as the file system reads it (main area), with the
// spare bytes of the parity code.
Bytes ContextPage(const kit_test::TestGeometry& g, u32 start7, const Cxt& c)
{
    Bytes p(g.page_bytes(), 0xFF);
    std::fill(p.begin(), p.begin() + g.main_bytes(), 0x00);
    Le(p, 0, 0, 4);
    for (u32 i = 0; i < 10; ++i)
        Le(p, 4 + 2 * i, start7 + i, 2);
    std::fill(p.begin() + 24, p.begin() + 134, 0xFF);
    Le(p, 136, 0xFFFFFFFFu, 4);
    Le(p, 140, c.index, 4);
    Le(p, 144, c.count, 2);
    Le(p, 150, c.count, 2);
    for (size_t i = 0; i < c.list.size(); ++i)
        Le(p, 152 + 2 * static_cast<u32>(i), c.list[i], 2);
    std::fill(p.begin() + 1752, p.begin() + 2008, 0xFF);
    for (const auto& b : c.bitmap)
        p[1752 + b.first] = b.second;
    for (u32 k = 0; k < 4; ++k)
        p[2008 + k] = c.flags[k];
    EXPECT_EQ(MakeSpareData(&p[0], g.main_bytes(), &p[g.main_bytes()], g.spare_bytes(), 1), 0);
    return p;
}

class PocketMoryJob : public kit_test::LandingJob {
protected:
    void AreasSet(const Areas& a)
    {
        for (u32 n = 0; n < 7; ++n) {
            const std::string base = "PocketMory " + std::to_string(n + 1);
            host().feature_set(base + " Start", a.start[n]);
            host().feature_set(base + " End", a.end[n]);
            host().feature_set(base + " Length", a.length[n]);
            host().feature_set(base + " Option", 0);
        }
    }
};

TEST_F(PocketMoryJob, AreasContextPagesAndReplacementsOnEachDevice)
{
    AreasSet(kAreas);
    // DUT 1: bad data blocks of areas 4 and 7; DUT 2: area 2 and area 3;
    // DUT 3: the first context block bad, its pair's second block good.
    factory_bad({{{}, {19, 700}, {5, 10}, {500}}});
    power_up(0x6F);
    for (u32 b : {1u, 6u, 7u, 14u, 15u, 496u, 499u, 1000u, 1023u})
        EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    for (u32 b : {0u, 2u, 5u, 8u, 16u, 495u, 500u, 999u})
        EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    EXPECT_TRUE(logged("Context or reserve block is bad on DUT1 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});

    kit_test::Replacements at;
    // The list holds 19 and 700 in entries 0 and 1: reserve 508 and 509.
    at[1] = {{19, 508}, {700, 509}};
    // Area 2 onto its good blocks; area 3's pairs past the bad pair 10/11.
    at[2] = {{5, 6}, {10, 12}, {11, 13}, {12, 14}, {13, 15}};
    ImageWindow(2, 20, at, 0x7);
    ImageWindow(699, 2, at, 0x7);
    window_make(500, 1);
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    const Cxt cxts[3] = {
        {0, {}, {}, {0, 0, 0, 0}, 3},
        // 19: byte 0 bit 5; 700: byte 10 bit 0.
        {2, {19, 700}, {{0, 0xDF}, {10, 0xFE}}, {0, 0, 0, 0}, 3},
        {0, {}, {}, {0, 0, 0, 0}, 3},
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dev_page(i, 500, 0), ContextPage(geo(), 600, cxts[i])) << "DUT " << i;
    EXPECT_EQ(dev_page(0, 500, 1), window_page(500, 1));
}

// With 128 pages a block the flags page (page 126 of block 0) is written;
// a 4096-byte main area has its own spare layout.
TEST_F(PocketMoryJob, FlagsPageOnLargePages)
{
    geometry_use(kit_test::Geometry("Large4096"));
    Areas a = kAreas;
    a.end[6] = 4095;
    a.length[6] = 3400;
    AreasSet(a);
    factory_bad({{{}, {502}, {}, {}}});
    power_up(0x6F);
    ASSERT_TRUE(host().miscompares().empty());
    window_make(0, 1);
    ASSERT_EQ(program(), 0);
    for (int i = 0; i < 2; ++i) {
        // With P = 1 each flag takes the state of its pair's second block:
        // block 502 is counted, its flag (503 good) stays 0.
        Bytes want(geo().page_bytes(), 0xFF);
        std::fill(want.begin(), want.begin() + 4, 0x00);
        EXPECT_EQ(MakeSpareData(&want[0], 4096, &want[4096], 128, 0), 0);
        EXPECT_EQ(dev_page(i, 0, 126), want) << "DUT " << i;
        EXPECT_EQ(dev_page(i, 0, 125), window_page(0, 125));
    }
    window_make(500, 1);
    ASSERT_EQ(program(), 0);
    const Cxt c = {1, {}, {}, {0, 0, 0, 0}, 3};
    EXPECT_EQ(dev_page(1, 500, 0), ContextPage(geo(), 600, c));
}

TEST_F(PocketMoryJob, AllBlankImagePagesAreNotProgrammed)
{
    AreasSet(kAreas);
    power_up(0x6F);
    window_make(2, 1);
    u8* pg = window_page_p(2, 3);
    std::fill(pg, pg + 2112, 0xFF);
    window_page_p(2, 4)[2111] = 0xFF;
    std::fill(window_page_p(2, 4), window_page_p(2, 4) + 2111, 0xFF);
    window_page_p(2, 4)[2100] = 0x7E;
    ASSERT_EQ(program(), 0);
    EXPECT_TRUE(dev(0).page_erased(2, 3));
    EXPECT_FALSE(dev(0).page_erased(2, 4));
}

// A small layout whose reserve (24 .. 29) is programmed from the image like
// every other area: 0, 1, 5, 6, 11 .. 16, the context blocks 20 and 21 and
// 24 .. 35 are selected, and the image ends at block 36.
const Areas kSmall = {
    {0, 1, 5, 11, 20, 24, 30}, {1, 1, 2, 6, 2, 0, 6}, {0, 4, 10, 19, 23, 29, 1023}};
const u32 kSmallBlocks = 36;

class PocketMoryReserve : public PocketMoryJob {
protected:
    // The whole image, every page told apart, set before power-up, with the
    // blocks of `blank` all erased.
    void ImageMake(const std::vector<u32>& blank)
    {
        window_make(0, kSmallBlocks);
        window_stamp();
        for (u32 b : blank)
            std::fill(window_page_p(b, 0), window_page_p(b, 0) + geo().block_bytes(), 0xFF);
        host().image_set(m_image);
        m_blank = blank;
    }
    // On DUT i every selected image block that is not erased is whole on
    // the block `at` names, and no block holds pages of any other. The
    // context page stands in place of the image's page 0 of block 20.
    void ExpectLanded(int i, const std::map<u32, u32>& at)
    {
        std::map<u32, u32> want;
        std::set<std::pair<u32, u32>> left;
        for (u32 lb = 0; lb < kSmallBlocks; ++lb) {
            const bool blank = std::count(m_blank.begin(), m_blank.end(), lb) != 0;
            if (!host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, lb) || blank) {
                for (u32 pg = 0; pg < geo().pages_per_block; ++pg)
                    left.emplace(lb, pg);
                continue;
            }
            want[kit_test::Landing(at, lb)] = lb;
        }
        left.emplace(20, 0);
        const auto got = landing();
        EXPECT_EQ(got.landed[i], want) << "DUT " << i;
        for (const auto& q : got.left_out)
            EXPECT_TRUE(left.count(q)) << "DUT " << i << " lost " << q.first << "/" << q.second;
    }
    std::vector<u32> m_blank;
};

// Bad data blocks go to the reserve, and the reserve's own image blocks
// are programmed on their numbers: where those carry data, the two would be
// programmed over each other (or the data onto a bad reserve block), so
// that socket fails before anything is written; the others pass whole.
TEST_F(PocketMoryReserve, ReserveBlocksWithImageDataFailTheirSocket)
{
    AreasSet(kSmall);
    // DUT 1: 12 and 31 go to reserve 24 and 25; DUT 2: 33 goes to 24;
    // DUT 3: reserve block 27 is bad.
    factory_bad({{{}, {12, 31}, {3, 33}, {27}}});
    ImageMake({});
    power_up(0x6F);
    EXPECT_TRUE(logged("Blocks 12 and 24 of the image both land on block 24 on DUT3 \n"));
    EXPECT_TRUE(logged("Blocks 24 and 33 of the image both land on block 24 on DUT2 \n"));
    EXPECT_TRUE(logged("Block 27 of the image lands on bad block 27 on DUT1 \n"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1},
                                         {AlgorithmTypes::READ, 0x4, 0, 1},
                                         {AlgorithmTypes::READ, 0x8, 0, 1}});
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    for (int i = 1; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev(i).counters().programs, 0u) << "DUT " << i;
    ExpectLanded(0, {});
    samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, 20, 0);
}

// An erased reserve block takes its replacement and nothing of the image
// is lost; with P = 2 and block 20 bad the context goes to block 21, whose
// own image block is erased too.
TEST_F(PocketMoryReserve, ErasedReserveBlocksTakeTheReplacements)
{
    AreasSet(kSmall);
    host().feature_set("PocketMory 1 Option", 0x10000);
    factory_bad({{{}, {12, 31}, {3, 33}, {20, 27}}});
    ImageMake({21, 24, 25, 26, 27, 28, 29});
    power_up(0x6F);
    ASSERT_TRUE(host().miscompares().empty());
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    const std::map<u32, u32> at[MAX_SOCKET_NUM] = {
        {}, {{12, 24}, {31, 25}}, {{33, 24}}, {{20, 21}}};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ExpectLanded(i, at[i]);
}

struct SettingCase {
    const char* name;
    u32 area;  // 1-based
    const char* what;
    u32 value;
    const char* message;
};
void PrintTo(const SettingCase& c, std::ostream* os)
{
    *os << c.name;
}
const SettingCase kSettings[] = {
    {"EndPastTheDevice", 3, " End", 1025, "Partition End Address exceeds device size."},
    {"ReserveOverItsList", 7, " Start", 1400, "Invalid setting for \"PocketMory 7 Start\""},
    {"AreasOverlap", 4, " Start", 12, "Invalid setting for \"PocketMory 4 Start\""},
    {"SeveralBanks", 1, " Option", 0x01000000, "Invalid setting for \"PocketMory 1 Option\""},
};
class PocketMorySettings : public PocketMoryJob,
                           public ::testing::WithParamInterface<SettingCase> {};

TEST_P(PocketMorySettings, RefusedAtInitialize)
{
    AreasSet(kAreas);
    const SettingCase& c = GetParam();
    host().feature_set("PocketMory " + std::to_string(c.area) + c.what, c.value);
    ExpectHostError([&] { start(0x6F); }, 553, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, PocketMorySettings, ::testing::ValuesIn(kSettings),
                         [](const ::testing::TestParamInfo<SettingCase>& i) {
                             return std::string(i.param.name);
                         });

struct FailCase {
    const char* name;
    std::vector<u32> bad;  // DUT index 1, socket number 3
    const char* line;
};
void PrintTo(const FailCase& c, std::ostream* os)
{
    *os << c.name;
}
const FailCase kFails[] = {
    // Three bad blocks in 4 .. 7, where the TOC keeps two spare.
    {"TocShort", {4, 5, 6}, "Not enough blocks in TOC on DUT3 \n"},
    // Block 19's replacement, reserve entry 0, is block 508 itself.
    {"ReserveBlockBad", {19, 508}, "Context or reserve block is bad on DUT3 \n"},
};
class PocketMoryFails : public PocketMoryJob, public ::testing::WithParamInterface<FailCase> {};

TEST_P(PocketMoryFails, ThatSocketFailsAlone)
{
    AreasSet(kAreas);
    factory_bad({{{}, GetParam().bad, {}, {}}});
    power_up(0x6F);
    EXPECT_TRUE(logged(GetParam().line));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).counters_reset();
    window_make(18, 2);
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(dev(1).counters().programs, 0u);
    EXPECT_EQ(dev_page(0, 19, 3), window_page(19, 3));
    samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, 500, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, PocketMoryFails, ::testing::ValuesIn(kFails),
                         [](const ::testing::TestParamInfo<FailCase>& i) {
                             return std::string(i.param.name);
                         });

// The spare layouts are those of 2048- and 4096-byte main areas.
TEST_F(PocketMoryJob, OtherPageSizesAreRefused)
{
    geometry_use(kit_test::Geometry("Small512"));
    AreasSet(kAreas);
    ExpectHostError([&] { start(0x6F); }, 552, "Unsupported page geometry");
}

TEST_F(PocketMoryJob, MissingSettingIsRefused)
{
    ExpectHostError([&] { start(0x6F); }, 553, "Missing parameter: PocketMory 1 Start");
}

}  // namespace
