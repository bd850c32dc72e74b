// Whole jobs of the FlashFX 3.3 reserved-area schemes on the simulated
// programmer: four devices with different bad blocks, then, on each device,
// the "dBBM5.00" header page byte for byte (its CRC against zlib and a
// bitwise CRC-32), the spare bytes the variants add, every replaced block
// on its replacement and the reserve left erased.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#if NAND_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

#include "schemes/ftl/FlashFxCodecs.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxPages.h"

namespace flashfx_test {
namespace {

using engine_test::ExpectReports;
using kit_test::BadLists;

const u32 kHeaderKind = 0x10000000u;

// The reflected CRC-32 one bit at a time.
u32 BitwiseCrc32(const Bytes& d)
{
    u32 crc = 0xFFFFFFFFu;
    for (u8 b : d) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = crc & 1u ? crc >> 1 ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// The header of R reserve blocks: slot k (1 .. R) describes block
// blocks - k.
Bytes Header(u32 blocks, u32 pages, u32 shift, u32 serial, u32 R, u32 named,
             const std::map<u32, u32>& slots)
{
    Bytes h(48 + 4 * R, 0x00);
    const char* sig = "dBBM5.00";
    for (u32 k = 0; k < 8; ++k)
        h[k] = static_cast<u8>(sig[k]);
    Le(h, 8, serial, 4);
    Le(h, 12, 12, 4);
    Le(h, 16, pages, 2);
    h[18] = static_cast<u8>(shift);
    Le(h, 20, R, 2);
    Le(h, 24, blocks - R, 4);
    Le(h, 28, R, 4);
    Le(h, 32, 1, 4);
    Le(h, 36, named, 3);
    for (u32 k = 1; k <= R; ++k) {
        const auto s = slots.find(k);
        Le(h, 44 + 4 * k, s == slots.end() ? 0xFFFFFFFFu : s->second, 4);
    }
    const u32 crc = BitwiseCrc32(h);
#if NAND_TEST_HAVE_ZLIB
    EXPECT_EQ(crc, static_cast<u32>(crc32(0, h.data(), static_cast<uInt>(h.size()))));
#endif
    Le(h, 44, crc, 4);
    return h;
}

// Per socket: the upper and lower header blocks, the replacements and the
// slots of the bad blocks (the header blocks' slots follow from them).
struct SocketHeader {
    u32 upper, lower;
    std::map<u32, u32> replaced;
    std::map<u32, u32> slots;
};
typedef std::array<SocketHeader, MAX_SOCKET_NUM> Headers;

// By hand, for a reserve line at or below 1004: header blocks from the top
// past bad ones, then each bad data block the highest free block below
// them; a bad reserve block names itself.
const BadLists kBad = {{{}, {1023}, {5, 7}, {2, 1010, 1021}}};
const Headers kHeaders = {{
    {1023, 1022, {}, {}},
    {1022, 1021, {}, {{1, 1023}}},
    {1023, 1022, {{5, 1021}, {7, 1020}}, {{3, 5}, {4, 7}}},
    {1023, 1022, {{2, 1020}}, {{4, 2}, {14, 1010}, {3, 1021}}},
}};

struct Variant {
    const char* name;
    u32 id;
    std::vector<std::pair<std::string, u32>> settings;
    u32 reserve;     // the top blocks kept: m_blk_bad_max
    u32 header_blk;  // logical block of the header
    bool in_upper;   // the header page goes to the upper block
    u32 serial;
    std::function<void(Bytes&)> spare;  // what the variant adds to page 0
};
void PrintTo(const Variant& v, std::ostream* os)
{
    *os << v.name;
}

void SectorCodes(Bytes& p, u32 main, u32 at)
{
    for (u32 k = 0; k < main / 512; ++k)
        SwEccSectorBytes(&p[512 * k], &p[main + at + 3 * k]);
}

const Variant kVariants[] = {
    {"FlashFx33", 0xCE, {{"Serial Number", 0x12345678}}, 24, 1022, false, 0x12345678, nullptr},
    {"FlashFx33Bcm5892",
     0xD0,
     {},
     24,
     1022,
     false,
     0,
     [](Bytes& p) {
         const u8 tag[5] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
         for (u32 k = 0; k < 5; ++k)
             p[2048 + 1 + k] = tag[k];
         SectorCodes(p, 2048, 32);
         SwEccTagBytes(&p[2048], 32, &p[2048 + 44]);
     }},
    {"FlashFxTera",
     0x107,
     {{"ECC store from", 8}},
     20,
     1023,
     true,
     0,
     [](Bytes& p) {
         const u8 tag[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
         for (u32 k = 0; k < 6; ++k)
             p[2048 + k] = tag[k];
         p[2048 + 44] = p[2048 + 45] = 0xC2;
         SectorCodes(p, 2048, 8);
     }},
};

class HeaderJob : public FlashFxJobBase, public ::testing::WithParamInterface<Variant> {
protected:
    void ImageWindow(u32 first, u32 count)
    {
        ImageWindowOn(
            first, count, [](int i, u32 lb) { return Landing(kHeaders[i].replaced, lb); }, 0xF);
    }
    // The header block of each live DUT: page 0 the image page with the
    // header over its main area and the variant's spare bytes, the other
    // pages the image's own.
    void HeaderWindow(const Variant& v, u8 live = 0xF)
    {
        window_make(v.header_blk, 1);
        ASSERT_EQ(program(), 0);
        ASSERT_EQ(verify(), 0);
        const u32 R = v.reserve + 2;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(live & 1u << i))
                continue;
            const SocketHeader& at = kHeaders[i];
            std::map<u32, u32> slots = at.slots;
            slots[1024 - at.upper] = kHeaderKind | at.upper;
            slots[1024 - at.lower] = kHeaderKind | at.lower;
            const Bytes h =
                Header(1024, 64, 11, v.serial, R, v.in_upper ? at.lower : at.upper, slots);
            Bytes want = window_page(v.header_blk, 0);
            std::fill(want.begin(), want.begin() + 2048, 0xFF);
            std::copy(h.begin(), h.end(), want.begin());
            if (v.spare)
                v.spare(want);
            const u32 pb = v.in_upper ? at.upper : at.lower;
            EXPECT_EQ(dev_page(i, pb, 0), want) << "DUT " << i << " header on " << pb;
            EXPECT_EQ(dev_page(i, pb, 1), window_page(v.header_blk, 1)) << "DUT " << i;
            // Nothing else in the reserve.
            std::set<u32> used = {pb};
            for (const auto& r : at.replaced)
                used.insert(r.second);
            for (u32 b = 1024 - v.reserve; b < 1024; ++b) {
                if (!used.count(b) && !dev(i).factory_bad_blocks().count(b)) {
                    EXPECT_TRUE(dev(i).page_erased(b, 0)) << "DUT " << i << " reserve " << b;
                }
            }
        }
    }
};

TEST_P(HeaderJob, HeaderPageReplacementsAndReserveOnEachDevice)
{
    const Variant& v = GetParam();
    for (const auto& kv : v.settings)
        host().feature_set(kv.first, kv.second);
    factory_bad(kBad);
    power_up(v.id);
    ASSERT_TRUE(host().miscompares().empty());
    const u32 line = 1024 - v.reserve;
    EXPECT_TRUE(logged("Please note the blocks from #" + std::to_string(line) +
                       " to #1023 of data file will be truncated as this is bad block reserved "
                       "area!\n"));
    EXPECT_TRUE(logged("Please NOTE that LOAD FROM MASTER with this BBM might cannot work!\n"));
    for (u32 b = line; b < 1024; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b == v.header_blk)
            << b;
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1024u);
    ImageWindow(1, 7);
    HeaderWindow(v);
    EXPECT_TRUE(host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(Variants, HeaderJob, ::testing::ValuesIn(kVariants),
                         [](const ::testing::TestParamInfo<Variant>& i) {
                             return std::string(i.param.name);
                         });

// ---- a socket whose reserve cannot serve it fails alone ----

std::vector<u32> Run(u32 from, u32 count)
{
    std::vector<u32> v;
    for (u32 k = 0; k < count; ++k)
        v.push_back(from + k);
    return v;
}

struct ShortCase {
    const char* name;
    std::vector<u32> bad;  // DUT index 1
    const char* line;
};
void PrintTo(const ShortCase& c, std::ostream* os)
{
    *os << c.name;
}
const ShortCase kShort[] = {
    {"NoUpperHeaderBlock", Run(1001, 23), "FAILED to found m_HeaderPhyBlockNext at dut1"},
    {"NoLowerHeaderBlock", Run(1000, 23), "FAILED to found m_HeaderPhyBlock at dut1"},
    // 22 blocks below the header blocks, 23 bad data blocks.
    {"ReplacementsBelowTheReserve", Run(1, 23), "No free reserve block for the bad blocks at dut1"},
};
class ShortCases : public kit_test::GeometryJob, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(ShortCases, ThatSocketFailsAndTheOthersGetTheirHeaders)
{
    const ShortCase& c = GetParam();
    factory_bad({{{}, c.bad, {5, 7}, {}}});
    power_up(0xCE);
    EXPECT_TRUE(logged(c.line));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_TRUE(host().errors().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).counters_reset();
    window_make(1022, 1);
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(dev(1).counters().programs, 0u);
    const Bytes p = dev_page(2, 1022, 0);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), Bytes({'d', 'B', 'B', 'M', '5', '.', '0', '0'}));
    u32 phys[MAX_SOCKET_NUM];
    scheme()->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[2], 1021u);
    EXPECT_EQ(phys[1], 0xFFFFFFFFu);
}

INSTANTIATE_TEST_SUITE_P(Cases, ShortCases, ::testing::ValuesIn(kShort),
                         [](const ::testing::TestParamInfo<ShortCase>& i) {
                             return std::string(i.param.name);
                         });

// ---- settings ----

// "BB: max allowed" below the device's blocks sets the reserve; 1024 and
// above are ignored.
struct ReserveCase {
    u32 value;
    u32 line;  // first block of the reserve
};
class ReserveSetting : public kit_test::GeometryJob,
                       public ::testing::WithParamInterface<ReserveCase> {};

TEST_P(ReserveSetting, SetsTheReserveLine)
{
    host().feature_set("BB: max allowed", GetParam().value);
    start(0xCE);
    EXPECT_TRUE(logged("Please note the blocks from #" + std::to_string(GetParam().line) +
                       " to #1023 of data file will be truncated as this is bad block "
                       "reserved area!\n"));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, GetParam().line));
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, GetParam().line - 1));
}

INSTANTIATE_TEST_SUITE_P(Values, ReserveSetting,
                         ::testing::Values(ReserveCase{30, 994}, ReserveCase{1024, 1000}));

// Small pages: the tag at the start of the spare area, one sector code.
struct SmallCase {
    const char* name;
    u32 id;
    u32 header_blk;       // logical and physical
    Bytes tag;            // spare bytes 0..
    std::vector<u32> c2;  // Tera's marker bytes
};
void PrintTo(const SmallCase& c, std::ostream* os)
{
    *os << c.name;
}
class SmallPages : public kit_test::GeometryJob, public ::testing::WithParamInterface<SmallCase> {};

TEST_P(SmallPages, HeaderPageSpareBytes)
{
    const SmallCase& c = GetParam();
    geometry_use(kit_test::Geometry("Small512"));
    host().feature_set("ECC store from", 8);
    // The tag puts 0x42 at spare byte 0, the mark position of small pages.
    host().feature_set("Check BB Marker In DataFile", 0);
    factory_bad({{{}, {1023}, {3}, {}}});
    power_up(c.id);
    ASSERT_TRUE(host().miscompares().empty());
    window_make(c.header_blk, 1);
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    const Bytes p = dev_page(0, c.header_blk, 0);
    ASSERT_EQ(p.size(), 528u);
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8), Bytes({'d', 'B', 'B', 'M', '5', '.', '0', '0'}));
    EXPECT_EQ(p[18], 9);
    Bytes want = window_page(c.header_blk, 0);
    std::copy(p.begin(), p.begin() + 512, want.begin());
    for (u32 k = 0; k < c.tag.size(); ++k)
        want[512 + k] = c.tag[k];
    SwEccSectorBytes(&want[0], &want[512 + 8]);
    for (u32 k : c.c2)
        want[512 + k] = 0xC2;
    if (c.id == 0xD0)
        SwEccTagBytes(&want[512], 8, &want[512 + 11]);
    EXPECT_EQ(p, want);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, SmallPages,
    ::testing::Values(SmallCase{"Bcm5892", 0xD0, 1022, {0x42, 0x64, 0xD9, 0x12, 0x0F}, {}},
                      SmallCase{
                          "Tera", 0x107, 1023, {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF}, {11, 12}}),
    [](const ::testing::TestParamInfo<SmallCase>& i) { return std::string(i.param.name); });

// The tag of the variants' header spare area has no place in a 4096-byte
// page; each refuses one with its own report.
struct LargeCase {
    const char* name;
    u32 id;
    u32 code;
    const char* message;  // null: not checked
};
void PrintTo(const LargeCase& c, std::ostream* os)
{
    *os << c.name;
}
class LargePages : public kit_test::GeometryJob, public ::testing::WithParamInterface<LargeCase> {};

TEST_P(LargePages, TaggedVariantRefusesThePage)
{
    const LargeCase& c = GetParam();
    geometry_use(kit_test::Geometry("Large4096"));
    host().feature_set("ECC store from", 8);
    bbm_test::ExpectHostError([&] { start(c.id); }, c.code, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, LargePages,
    ::testing::Values(LargeCase{"Bcm5892", 0xD0, 553, "Page size note supported yet!\n"},
                      LargeCase{"Tera", 0x107, 545, nullptr}),
    [](const ::testing::TestParamInfo<LargeCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace flashfx_test
