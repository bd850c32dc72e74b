// Whole jobs of the FlashFX 3.0 block-map schemes and their variants on the
// simulated programmer: four devices with different bad blocks, then, on
// each device, where every image block landed, both block-map pages byte
// for byte with their spare bytes, and what stayed erased in the reserve.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/soc/MonahansEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxJob.h"

namespace flashfx_test {
namespace {

using engine_test::ExpectReports;
using kit_test::BadLists;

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

}  // namespace
}  // namespace flashfx_test
