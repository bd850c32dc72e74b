// Whole jobs of the FlashFX 3.0 block-map schemes and their variants on the
// simulated programmer: four devices with different bad blocks, then, on
// each device, where every image block landed, both block-map pages byte
// for byte with their spare bytes, and what stayed erased in the reserve.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/soc/MonahansEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxPages.h"

namespace flashfx_test {
namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;
using kit_test::BadLists;

const u32 kFree = 0xFFFFFFFFu, kBad = 0x7FFFFFFEu, kBmp = 0x7FFFFFFFu, kRepl = 0x80000000u;

// What one socket should hold: the lower block of its block-map pair, the
// replaced image blocks and the map entries that are not free.
struct SocketLayout {
    u32 lower;
    std::map<u32, u32> replaced;
    std::map<u32, u32> entries;
};
typedef std::array<SocketLayout, MAX_SOCKET_NUM> Layouts;
typedef std::vector<std::pair<std::string, u32>> Settings;

class FlashFxJob : public FlashFxJobBase {
protected:
    void settings(const Settings& s)
    {
        for (const auto& kv : s)
            host().feature_set(kv.first, kv.second);
    }
    void ImageWindow(u32 first, u32 count, const Layouts& at, u8 live = 0xF)
    {
        ImageWindowOn(
            first, count, [&](int i, u32 lb) { return Landing(at[i].replaced, lb); }, live);
    }
    // Program and verify the two block-map blocks (logical bmp, bmp + 1);
    // page 0 of each copy is `pages(i, copy)`, every other page all 0xFF.
    void BmpWindow(u32 bmp, const Layouts& at, const std::function<Bytes(int, u32)>& pages,
                   u8 live = 0xF)
    {
        window_make(bmp, 2);
        ASSERT_EQ(program(), 0);
        ASSERT_EQ(verify(), 0);
        const Bytes blank(geo().page_bytes(), 0xFF);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(live & 1u << i))
                continue;
            for (u32 copy = 0; copy < 2; ++copy) {
                SCOPED_TRACE(testing::Message() << "DUT " << i << " copy " << copy);
                EXPECT_EQ(dev_page(i, at[i].lower + copy, 0), pages(i, copy));
                for (u32 pg : {1u, 30u, geo().pages_per_block - 1})
                    EXPECT_EQ(dev_page(i, at[i].lower + copy, pg), blank) << "page " << pg;
            }
        }
    }
    // The reserve blocks from `from` up that hold neither a copy nor a
    // replacement stay erased; bad ones stay as they came.
    void ReserveUntouched(int i, u32 from, const SocketLayout& at)
    {
        std::set<u32> used = {at.lower, at.lower + 1};
        for (const auto& r : at.replaced)
            used.insert(r.second);
        for (u32 b = from; b < geo().blocks; ++b) {
            if (!used.count(b) && !dev(i).factory_bad_blocks().count(b)) {
                EXPECT_TRUE(dev(i).page_erased(b, 0)) << "DUT " << i << " reserve block " << b;
            }
        }
    }
};

// ---- FlashFX 3.0 and 4.1: the map from the top of the device ----

// By hand from the map rules, for an RBA of blocks 1000-1023: bad top
// blocks first, then the first two neighbouring free entries take the pair,
// then each bad image block the highest free block.
const BadLists kTopBad = {{{}, {5, 1023}, {2, 3, 1010}, {1, 1022}}};
const Layouts kTopLayouts = {{
    {1022, {}, {{0, kBmp}, {1, kBmp}}},
    {1021, {{5, 1020}}, {{0, kBad}, {1, kBmp}, {2, kBmp}, {3, kRepl | 5}}},
    {1022,
     {{2, 1021}, {3, 1020}},
     {{0, kBmp}, {1, kBmp}, {2, kRepl | 2}, {3, kRepl | 3}, {13, kBad}}},
    {1020, {{1, 1023}}, {{0, kRepl | 1}, {1, kBad}, {2, kBmp}, {3, kBmp}}},
}};
// 1000 has six ones, 17 (128 KiB blocks) two, 24 two: each parity bit set.
const BmpFields kHeader1024 = {0x800003E8u, 0x8011u, 0x8018u};

struct SpareCase {
    const char* name;
    u32 id;
    Settings settings;
    std::vector<std::string> lines;
    // What the variant writes into the spare area of an expected page.
    std::function<void(Bytes&)> spare;
};
void PrintTo(const SpareCase& c, std::ostream* os)
{
    *os << c.name;
}

// Status byte at `status` (none past the spare), then the 3-byte code of
// sector k at each offset + 3k for the first `sectors` sectors.
std::function<void(Bytes&)> V41Spare(u32 status, std::vector<u32> at, u32 sectors)
{
    return [=](Bytes& p) {
        if (status < 64)
            p[2048 + status] = 0x0F;
        for (u32 k = 0; k < sectors; ++k) {
            u8 ecc[3];
            DclSectorEcc(&p[512 * k], ecc);
            for (u32 off : at)
                for (u32 b = 0; b < 3; ++b)
                    p[2048 + off + 3 * k + b] = ecc[b];
        }
    };
}

const char* const kDefaultEccLine =
    "Two copies of ECC result stored from #12 and #8 of spare area, 0 based.";

const SpareCase kSpareCases[] = {
    {"FlashFx30", 0x4C, {}, {}, nullptr},
    {"FlashFx41WithoutHeaderEcc", 0xD2, {{"FlashFX: Header ECC", 0}}, {kDefaultEccLine}, nullptr},
    {"FlashFx41",
     0xD2,
     {},
     {kDefaultEccLine,
      "Block Status is stored at #7th byte of spare area, 0 based. will be updated"},
     V41Spare(7, {12, 8}, 1)},
    // 62 lies beyond spare bytes - 3: the default stays.
    {"FlashFx41OffsetPastSpareKept",
     0xD2,
     {{"ECC1 store from", 62}},
     {kDefaultEccLine},
     V41Spare(7, {12, 8}, 1)},
    {"FlashFx41FourSectors",
     0xD2,
     {{"ECC1 store from", 16}, {"ECC2 store from", 4}},
     {"Two copies of ECC result stored from #16 and #4 of spare area, 0 based.",
      "Block Status is stored at #3th byte of spare area, 0 based. will be updated"},
     V41Spare(3, {16, 4}, 4)},
    {"FlashFx41EqualOffsets",
     0xD2,
     {{"ECC1 store from", 20}, {"ECC2 store from", 20}},
     {},
     V41Spare(19, {}, 0)},
    {"FlashFx41HardwareEcc",
     0xD2,
     {{"Hardware ECC", 1}},
     {"HW ECC will be used for the header."},
     V41Spare(3, {}, 0)},
    {"FlashFx41StatusMoved",
     0xD2,
     {{"Block Status Position", 40}},
     {kDefaultEccLine},
     V41Spare(40, {12, 8}, 1)},
    {"FlashFx41Omap",
     0xD4,
     {},
     {"OMAP ECC result store from #2 byte of spare area, 0 based.\n"},
     [](Bytes& p) { p[2048 + 3] = 0x00; }},
};

class TopMapJob : public FlashFxJob, public ::testing::WithParamInterface<SpareCase> {};

TEST_P(TopMapJob, ImageReplacementsAndBlockMapPagesOnEachDevice)
{
    const SpareCase& c = GetParam();
    settings(c.settings);
    factory_bad(kTopBad);
    power_up(c.id);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_TRUE(logged("Max user data size = 135168000 bytes"));
    EXPECT_TRUE(logged("RBA area bad blocks - Skt:2 Index:D"));
    for (const std::string& l : c.lines)
        EXPECT_TRUE(logged(l)) << l;
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1000));
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1001));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1002u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 1000u);

    ImageWindow(0, 6, kTopLayouts);
    BmpWindow(1000, kTopLayouts, [&](int i, u32 copy) {
        Bytes p = BmpPage(geo(), kHeader1024, kTopLayouts[i].entries, copy);
        if (c.spare)
            c.spare(p);
        return p;
    });
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ReserveUntouched(i, 1000, kTopLayouts[i]);
    EXPECT_TRUE(host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(Variants, TopMapJob, ::testing::ValuesIn(kSpareCases),
                         [](const ::testing::TestParamInfo<SpareCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(FlashFxJob, OmapExpectsOnChipEccFromItsBlockCount)
{
    host().feature_set("ECC store from", 60);
    power_up(0xD4);
    EXPECT_TRUE(logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(logged("OMAP ECC result store from #2 byte of spare area, 0 based.\n"));
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(scheme()->QueryExpOnChipECCState(b), 0) << b;
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(4), 15);
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(1001), 15);
}

TEST_F(FlashFxJob, OmapBlockCountSetting)
{
    host().feature_set("OMAP ECC Block Cnt", 2);
    host().feature_set("ECC store from", 51);
    power_up(0xD4);
    EXPECT_TRUE(logged("OMAP ECC result store from #51 byte of spare area, 0 based.\n"));
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(1), 0);
    EXPECT_EQ(scheme()->QueryExpOnChipECCState(2), 15);
}

// On a 16-bit bus every byte pair of the page is exchanged, and the marks
// are read from the low bytes of spare words 0 and 2.
TEST_F(FlashFxJob, SixteenBitBusStoresThePageSwapped)
{
    geometry_use(kit_test::Geometry("x16"));
    geometry_default();
    // Bad only where both spare words 0 and 2 are marked.
    std::vector<sim::NandDevice::MarkByte> marks;
    for (u32 pg : {0u, 1u})
        for (u32 byte : {0u, 1u, 4u, 5u})
            marks.push_back({pg, byte, 0x00});
    dev(1).mark_bad(7, marks);
    dev(2).mark_bad(9, {{0, 0, 0x00}, {0, 1, 0x00}});
    power_up(0x4C);
    ASSERT_TRUE(host().miscompares().empty());
    const u16* codes = scheme()->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    const std::vector<u16> want = {3, 0, 3, 0, 0, 0, 15};
    EXPECT_EQ(std::vector<u16>(codes, codes + 7), want);
    EXPECT_TRUE(scheme()->IsListedBad(1, 7));
    EXPECT_FALSE(scheme()->IsListedBad(2, 9));
    Layouts at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = {1022, {}, {{0, kBmp}, {1, kBmp}}};
    at[1] = {1022, {{7, 1021}}, {{0, kBmp}, {1, kBmp}, {2, kRepl | 7}}};
    ImageWindow(6, 2, at);
    BmpWindow(1000, at,
              [&](int i, u32 copy) { return BmpPage(geo(), kHeader1024, at[i].entries, copy); });
    const Bytes p = dev_page(0, 1022, 0);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8),
              Bytes({0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7}));
}

// Small pages of 32 per block: 16 KiB blocks store their byte count, and
// the page-size field says 512.
TEST_F(FlashFxJob, SmallPagesStoreTheBlockByteCount)
{
    geometry_use(kit_test::Geometry("Small512"));
    factory_bad({{{3}, {}, {1023}, {}}});
    power_up(0x4C);
    ASSERT_TRUE(host().miscompares().empty());
    Layouts at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = {1022, {}, {{0, kBmp}, {1, kBmp}}};
    at[0] = {1022, {{3, 1021}}, {{0, kBmp}, {1, kBmp}, {2, kRepl | 3}}};
    at[2] = {1021, {}, {{0, kBad}, {1, kBmp}, {2, kBmp}}};
    ImageWindow(2, 2, at);
    // 0x4000 has one 1 bit: its parity bit stays clear.
    BmpWindow(1000, at, [&](int i, u32 copy) {
        return BmpPage(geo(), {0x800003E8u, 0x4000u, 0x8018u}, at[i].entries, copy);
    });
}

// ---- FlashFX 3.0 with Marvell ECC: the sequential map ----

const BadLists kSeqBad = {{{}, {5, 1023}, {7, 1000, 1022}, {5, 1019}}};
const Layouts kSeqLayouts = {{
    {1022, {}, {{0, kBmp}, {1, kBmp}}},
    {1021, {{5, 1020}}, {{0, kBad}, {1, kBmp}, {2, kBmp}, {3, kRepl | 5}}},
    // 1022 bad leaves good 1023 out of the pair; reserve block 1000 needs
    // no replacement.
    {1020, {{7, 1019}}, {{0, kBad}, {1, kBad}, {2, kBmp}, {3, kBmp}, {4, kRepl | 7}}},
    // The walk ends at the last replacement: 1019's entry stays free.
    {1022, {{5, 1021}}, {{0, kBmp}, {1, kBmp}, {2, kRepl | 5}}},
}};

TEST_F(FlashFxJob, MarvellEccMapAndSixByteSectorCodes)
{
    factory_bad(kSeqBad);
    power_up(0x8E);
    ASSERT_TRUE(host().miscompares().empty());
    ImageWindow(4, 4, kSeqLayouts);
    BmpWindow(1000, kSeqLayouts, [&](int i, u32 copy) {
        Bytes p = BmpPage(geo(), kHeader1024, kSeqLayouts[i].entries, copy);
        for (u32 j = 0; j < 4; ++j)
            EXPECT_EQ(ECC_Monahans_6BYTE(&p[512 * j], &p[2048 + 40 + 6 * j], 1), 0);
        return p;
    });
    // A blank sector's code is six zero bytes: the map's free tail.
    const Bytes p = dev_page(0, 1022, 0);
    EXPECT_EQ(Bytes(p.begin() + 2048 + 58, p.end()), Bytes(6, 0x00));
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ReserveUntouched(i, 1000, kSeqLayouts[i]);
}

// A bad block at the RBA start (1000) takes its turn in the walk: the bad
// reserve blocks its candidate meets are entered as not usable, though 1000
// itself gets no entry; reserve blocks the walk never reaches stay
// undescribed. By hand, the pair in 1023/1022 and one candidate per bad
// block from 1021 down.
const BadLists kStartBad = {
    {{7}, {5, 1000, 1019, 1020}, {1, 2, 3, 4, 5, 6, 7, 8, 1000, 1013}, {1000, 1021}}};
Layouts StartLayouts()
{
    Layouts at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = {1022, {}, {{0, kBmp}, {1, kBmp}}};
    at[0].replaced = {{7, 1021}};
    at[0].entries[2] = kRepl | 7;
    // 1000's candidate is 1020, then 1019: both bad.
    at[1].replaced = {{5, 1021}};
    at[1].entries[2] = kRepl | 5;
    at[1].entries[3] = at[1].entries[4] = kBad;
    // Blocks 1-8 go to 1021-1014; 1000's candidate is 1013, bad.
    for (u32 b = 1; b <= 8; ++b) {
        at[2].replaced[b] = 1022 - b;
        at[2].entries[1 + b] = kRepl | b;
    }
    at[2].entries[10] = kBad;
    // No image block is bad: 1000's candidate 1021 is.
    at[3].entries[2] = kBad;
    return at;
}

TEST_F(FlashFxJob, MarvellEccWalkGivesTheRbaStartBlockItsTurn)
{
    factory_bad(kStartBad);
    power_up(0x8E);
    ASSERT_TRUE(host().miscompares().empty());
    const Layouts at = StartLayouts();
    ImageWindow(0, 9, at);
    BmpWindow(1000, at, [&](int i, u32 copy) {
        Bytes p = BmpPage(geo(), kHeader1024, at[i].entries, copy);
        for (u32 j = 0; j < 4; ++j)
            ECC_Monahans_6BYTE(&p[512 * j], &p[2048 + 40 + 6 * j], 1);
        return p;
    });
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ReserveUntouched(i, 1000, at[i]);
}

TEST_F(FlashFxJob, MarvellEccOnASixteenBitBusExchangesTheCodeBytes)
{
    geometry_use(kit_test::Geometry("x16"));
    power_up(0x8E);
    window_make(1000, 2);
    ASSERT_EQ(program(), 0);
    Bytes want = BmpPage(geo(), kHeader1024, {{0, kBmp}, {1, kBmp}}, 0);
    for (u32 j = 0; j < 4; ++j) {
        u8 e[6];
        ECC_Monahans_6BYTE(&want[512 * j], e, 2);
        for (u32 b = 0; b < 6; ++b)
            want[2048 + 40 + 6 * j + b] = e[b ^ 1u];
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev_page(i, 1022, 0), want) << "DUT " << i;
}

// A 16-byte spare cannot hold the code of a sector at byte 40.
TEST_F(FlashFxJob, MarvellEccRefusesASpareTooSmallForItsCodes)
{
    geometry_use(kit_test::Geometry("Small512"));
    ExpectHostError([&] { start(0x8E); }, 552, "Spare area too small for the sector ECC");
}

// ---- a socket the reserve cannot serve fails alone ----

struct ShortCase {
    const char* name;
    u32 id;
    std::vector<u32> bad;  // on DUT index 1
    const char* line;
};
void PrintTo(const ShortCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<u32> Run(u32 from, u32 count, u32 step)
{
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k)
        v.push_back(from + k * step);
    return v;
}
std::vector<u32> Plus(std::vector<u32> a, const std::vector<u32>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const ShortCase kShortCases[] = {
    {"OverTheReserveTop", 0x4C, Run(10, 23, 1),
     "Reserved block array too small, need:23 blocks on DUT2 \n"},
    {"OverTheReserveSequential", 0x8E, Run(10, 23, 1),
     "Reserved block array too small, need:23 blocks on DUT2 \n"},
    // Every other reserve block bad: no two neighbours are free.
    {"NoFreePairTop", 0x4C, Run(1001, 12, 2), "No free block pair for the block map on DUT2 \n"},
    // The top run of bad blocks pushes the pair below the reserve.
    {"NoFreePairSequential", 0x8E, Run(999, 13, 2),
     "No free block pair for the block map on DUT2 \n"},
    // 1022 bad: the pair is 1021/1020, and 21 replacements would reach 999.
    {"ReplacementsBelowTheReserve", 0x8E, Plus(Run(1, 21, 1), {1022}),
     "BlockMapGenerate found too many blocks!\n"},
};

class ShortReserve : public FlashFxJob, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortReserve, ThatSocketFailsAndTheOthersAreProgrammed)
{
    const ShortCase& c = GetParam();
    factory_bad({{{}, c.bad, {4}, {}}});
    power_up(c.id);
    EXPECT_TRUE(logged(c.line));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_TRUE(host().errors().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).counters_reset();
    Layouts at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = {1022, {}, {{0, kBmp}, {1, kBmp}}};
    at[2] = {1022, {{4, 1021}}, {{0, kBmp}, {1, kBmp}, {2, kRepl | 4}}};
    ImageWindow(3, 2, at, 0xD);
    BmpWindow(
        1000, at,
        [&](int i, u32 copy) {
            Bytes p = BmpPage(geo(), kHeader1024, at[i].entries, copy);
            if (c.id == 0x8E)
                for (u32 j = 0; j < 4; ++j)
                    ECC_Monahans_6BYTE(&p[512 * j], &p[2048 + 40 + 6 * j], 1);
            return p;
        },
        0xD);
    EXPECT_EQ(dev(1).counters().programs, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortReserve, ::testing::ValuesIn(kShortCases),
                         [](const ::testing::TestParamInfo<ShortCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- two boot images and a FlashFX 3.0 area ----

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
