// The PXA3xx relocation-table family on the simulated programmer: where each
// bad block's data lands, the relocation-table page of each socket byte for
// byte with each variant's spare code, the socket over the reserve, the
// settings the schemes refuse, and the on-chip ECC state the variants ask
// for.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "schemes/soc/MonahansEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/MonahansRelocJob.h"

namespace {

using namespace reloc_test;

// The spare codes of the family over a finished 2048 + 64 page.
void SixByte(Bytes& p, bool x16)
{
    // Each of the four 512-byte sectors has its own 6-byte code, stored back to back from spare
    // byte 40, so the last one ends at byte 63, the end of the spare area.
    for (u32 j = 0; j < 4; ++j) {
        u8 e[6];
        ECC_Monahans_6BYTE(&p[512 * j], e, x16 ? 2 : 1);
        // On x16 the index k ^ 1 swaps the two bytes of each bus word: stored bytes 0, 1, 2, 3
        // take code bytes 1, 0, 3, 2.
        for (u32 k = 0; k < 6; ++k)
            p[2048 + 40 + 6 * j + k] = e[x16 ? k ^ 1 : k];
    }
}
// Uses the same 24 spare bytes as SixByte, but the code routine takes no bus-width argument, so
// the bus shows only in the order of the stored bytes. They are swapped in pairs on x16 unless
// keep_order is set; on x8 keep_order changes nothing.
void Atmel(Bytes& p, bool x16, bool keep_order)
{
    for (u32 j = 0; j < 4; ++j) {
        u8 e[6];
        ECC_Monahans_2_3BByte(&p[512 * j], e);
        for (u32 k = 0; k < 6; ++k)
            p[2048 + 40 + 6 * j + k] = e[x16 && !keep_order ? k ^ 1 : k];
    }
}
// In each 16-byte group of the spare area the upper eight bytes become 0xFF, while bytes 0 to 7
// keep what the image has there.
void Internal(Bytes& p)
{
    for (u32 j = 0; j < 4; ++j)
        std::memset(&p[2048 + 16 * j + 8], 0xFF, 8);
}
// R = 3 on 1024 blocks: the reserve is 1021..1023, replacements counted down
// from 1023 past bad blocks. DUT 2 has three bad blocks (the limit), one in
// the reserve; DUT 3 has four and fails.
TEST_F(RelocationJob, MonahansTablePagesAndReplacementsPerSocket)
{
    host().feature_set("MON: Number of Reserved blocks", 3);
    host().feature_set("Spare area", 1);
    // One list per socket index. Index 2 is exactly at the limit of R = 3, and index 3 is one over
    // it, so only bit 3 (0x8) is expected in the failed mask.
    const BadLists bad = {{{}, {2}, {1, 3, 1023}, {2, 3, 1022, 1023}}};
    factory_bad(bad);
    power_up(kMonahans);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    // The logged text numbers the sockets differently from the index used here: index 3 appears as
    // DUT1.
    EXPECT_TRUE(logged("Found too many bad blocks: 4, on DUT1, max allowed is 3 \n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    // 1024 - 3 = 1021, so 1016 to 1020 stay selected for programming and the three reserve blocks
    // drop out, whatever their state in a single socket.
    for (u32 b = 1016; b < 1024; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 1021) << b;
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1021u);

    // Five blocks are enough to cover bad blocks 1, 2 and 3, so each replacement that is handed
    // out below also receives image data.
    window_make(0, 5);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);

    // On DUT 2 block 1023 is itself bad, so the count down starts at 1022: block 1 goes there and
    // block 3 to 1021. Block 1023 is still listed, but with 0xFFFF, because a bad block inside the
    // reserve has no data to move.
    const Entries tables[3] = {{}, {{2, 1023}}, {{1, 1022}, {3, 1021}, {1023, kNone}}};
    // Where logical blocks land, which is the table without its 0xFFFF entries; a block not listed
    // stays at its own number.
    const std::map<u32, u32> moved[3] = {{}, {{2, 1023}}, {{1, 1022}, {3, 1021}}};
    for (int i = 0; i < 3; ++i) {
        // The table must be in place before the code is computed, since its 16 bytes lie in the
        // first sector and that sector's code covers them.
        Bytes want = TablePage(window_page(0, 63), 3, tables[i], false);
        SixByte(want, false);
        EXPECT_EQ(dev_page(i, 0, 63), want) << "DUT " << i;
        // ExpectBlock passes over page 63 of block 0, which is why the table page has its own
        // comparison above.
        for (u32 lb = 0; lb < 5; ++lb) {
            const auto m = moved[i].find(lb);
            ExpectBlock(i, lb, m == moved[i].end() ? lb : m->second);
        }
    }
    // A socket without bad blocks: 4E 52 00 00, then 0xFF up to 4R + 4.
    const Bytes p = dev_page(0, 0, 63);
    // With R = 3 the table area is 4 * 3 + 4 = 16 bytes long. The 17th byte compared is the first
    // one past it and must still be the image's.
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 17),
              (Bytes{0x4E, 0x52, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF, window_page(0, 63)[16]}));
    // Nothing reached the failed socket.
    for (u32 b : {0u, 1u, 1021u})
        EXPECT_TRUE(dev(3).page_erased(b, 0)) << b;
}

// x16: the fields and the code bytes in bus words; the force-fill setting
// leaves pages 40 to 62 of block 0 erased.
TEST_F(RelocationJob, MonahansOnASixteenBitBusWithForcedErasedPages)
{
    geometry_use(kit_test::Geometry("x16"));
    // R = 16 makes the reserve 1008..1023 and the table area 68 bytes.
    host().feature_set("MON: Number of Reserved blocks", 16);
    host().feature_set("Spare area", 1);
    host().feature_set("MON: Force filling FF to reserved bad block tables", 1);
    const BadLists bad = {{{5}, {}, {1, 1000}, {1023}}};
    factory_bad(bad);
    power_up(kMonahans);
    EXPECT_EQ(host().failed_dut_mask(), 0);
    window_make(0, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    // The table covers bad blocks of the whole device, not just those in the two-block window: 5
    // and 1000 are listed with replacements although no page of theirs is programmed. Block 1000
    // lies below the reserve, so it gets 1022 after block 1 took 1023.
    const Entries tables[4] = {{{5, 1023}}, {}, {{1, 1023}, {1000, 1022}}, {{1023, kNone}}};
    for (int i = 0; i < 4; ++i) {
        Bytes want = TablePage(window_page(0, 63), 16, tables[i], true);
        SixByte(want, true);
        EXPECT_EQ(dev_page(i, 0, 63), want) << "DUT " << i;
        ExpectBlock(i, 0, 0, true);
        // The force flag affects logical block 0 only, so here all 64 pages must match the image
        // even with it set.
        ExpectBlock(i, 1, i == 2 ? 1023 : 1, true);
    }
    const Bytes p = dev_page(2, 0, 63);
    // The high byte comes first in each field: 0x524E, the count 0x0002, bad block 0x0001 and its
    // replacement 1023 = 0x03FF.
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 8),
              (Bytes{0x52, 0x4E, 0x00, 0x02, 0x00, 0x01, 0x03, 0xFF}));
}

// Each variant's spare bytes on the table page; the image's spare bytes
// stay where the variant writes nothing.
struct Variant {
    const char* name;
    u32 id;
    const char* geometry;
    // Applied after the common reserve of 8 blocks and before power-up, in the order given.
    std::vector<std::pair<const char*, u32>> settings;
    // Puts the expected code over a page that already holds the table. Null means that the spare
    // area must stay as the image has it.
    void (*spare)(Bytes& page, bool x16);
};

// Joins the job fixture with a Variant as parameter, so one test body runs once for each row of
// the table below.
class VariantJob : public RelocationJob, public ::testing::WithParamInterface<Variant> {};

TEST_P(VariantJob, TablePageSpareCode)
{
    const Variant& v = GetParam();
    geometry_use(kit_test::Geometry(v.geometry));
    const bool x16 = geo().bus_width == 16;
    host().feature_set("MON: Number of Reserved blocks", 8);
    for (const auto& s : v.settings)
        host().feature_set(s.first, s.second);
    // With R = 8 the reserve is 1016..1023. The lists cover a socket without bad blocks, one with
    // a bad block outside the window, one with a bad block both in the window and in the reserve,
    // and one with only the top reserve block bad.
    const BadLists bad = {{{}, {7}, {1, 1020}, {1023}}};
    factory_bad(bad);
    power_up(v.id);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    window_make(0, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    // DUT 2's block 1020 is in the reserve, so it gets 0xFFFF; block 1 still gets 1023, as that
    // one is good in this socket.
    const Entries tables[4] = {{}, {{7, 1023}}, {{1, 1023}, {1020, kNone}}, {{1023, kNone}}};
    for (int i = 0; i < 4; ++i) {
        Bytes want = TablePage(window_page(0, 63), 8, tables[i], x16);
        if (v.spare)
            v.spare(want, x16);
        EXPECT_EQ(dev_page(i, 0, 63), want) << "DUT " << i;
        ExpectBlock(i, 0, 0);
        ExpectBlock(i, 1, i == 2 ? 1023 : 1);
    }
}

// The rows pair a scheme and its settings with the code expected from them. InternalV2 expects the
// six-byte code on the table page, but with a block count of 0 it expects the same fill as
// Internal. AtmelX8 sets the byte swap on an 8-bit bus, where it must make no difference. The last
// lambda turns the name into the test's suffix, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Variants, VariantJob,
    ::testing::Values(
        Variant{"MonahansNoSpare", kMonahans, "H27U1G8F2BTR", {}, nullptr},
        Variant{"AtmelX8",
                kAtmel,
                "H27U1G8F2BTR",
                {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}},
                [](Bytes& p, bool x16) { Atmel(p, x16, false); }},
        Variant{"AtmelX16",
                kAtmel,
                "x16",
                {{"Spare area", 1}},
                [](Bytes& p, bool x16) { Atmel(p, x16, false); }},
        Variant{"AtmelX16Swap",
                kAtmel,
                "x16",
                {{"Spare area", 1}, {"ECC Byte Swap Enable", 1}},
                [](Bytes& p, bool x16) { Atmel(p, x16, true); }},
        Variant{"InternalNoSpare", kInternal, "H27U1G8F2BTR", {{"Spare area", 0}}, nullptr},
        Variant{"Internal",
                kInternal,
                "H27U1G8F2BTR",
                {{"Spare area", 1}},
                [](Bytes& p, bool) { Internal(p); }},
        Variant{"InternalV2", kInternalV2, "H27U1G8F2BTR", {{"Spare area", 1}}, SixByte},
        Variant{"InternalV2NoSoftwareBlocks",
                kInternalV2,
                "H27U1G8F2BTR",
                {{"Spare area", 1}, {"OMAP ECC Block Cnt", 0}},
                [](Bytes& p, bool) { Internal(p); }},
        Variant{"BchX8",
                kBch,
                "H27U1G8F2BTR",
                {{"Spare area", 1}},
                [](Bytes& p, bool x16) { BootRom(p, x16, true); }},
        Variant{"BchX16",
                kBch,
                "x16",
                {{"Spare area", 1}},
                [](Bytes& p, bool x16) { BootRom(p, x16, true); }}),
    [](const ::testing::TestParamInfo<Variant>& i) { return std::string(i.param.name); });

// Without "Spare area" an InternalECC table page keeps the image's spare;
// the on-chip ECC is expected where the variants say.
TEST_F(RelocationJob, OnChipEccStatePerBlock)
{
    // The last three columns are the states expected for blocks 0, 1 and 500. For kInternalV2 the
    // count sets how many blocks from block 0 on expect 0: a count of 2 gives 0, 0, 15, a count of
    // 0 gives 15 throughout, and no setting acts like a count of 1.
    const struct {
        u32 id;
        std::vector<std::pair<const char*, u32>> settings;
        int block0, block1, block500;
    } cases[] = {
        {kMonahans, {}, 0, 0, 0},
        {kInternal, {}, 15, 15, 15},
        {kInternalV2, {}, 0, 15, 15},
        {kInternalV2, {{"OMAP ECC Block Cnt", 0}}, 15, 15, 15},
        {kInternalV2, {{"OMAP ECC Block Cnt", 2}}, 0, 0, 15},
        {kBch, {}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id);
        host().feature_set("MON: Number of Reserved blocks", 4);
        // Dropped before the row's own settings go in, so that a row without a count is tested
        // with the default and not with an earlier row's value.
        host().feature_erase("OMAP ECC Block Cnt");
        for (const auto& s : c.settings)
            host().feature_set(s.first, s.second);
        start(c.id);
        EXPECT_EQ(scheme()->QueryExpOnChipECCState(0), c.block0);
        EXPECT_EQ(scheme()->QueryExpOnChipECCState(1), c.block1);
        EXPECT_EQ(scheme()->QueryExpOnChipECCState(500), c.block500);
        // Each row gets a fresh fixture. Calling TearDown before SetUp keeps the pairs balanced,
        // since the framework ran SetUp before the body and runs TearDown after it.
        TearDown();
        SetUp();
    }
}

// Works on a scheme built directly from a parameter block instead of a whole job, so a test can
// change single parameters such as the spare size or the image's block count.
class RelocationSettings : public bbm_test::SchemeTest {};

// The settings refused at Initialize, each with its text.
TEST_F(RelocationSettings, RefusedSettings)
{
    // The limits are tried just past their edge: 1025 on a device of 1024 blocks, and R = 511,
    // whose table area of 4 * 511 + 4 = 2048 bytes would take the entire main area. A top of 1000
    // with R = 16 puts the reserve at 984..999.
    const struct {
        const char* what;
        u32 id;
        std::vector<std::pair<const char*, u32>> settings;
        u32 spare_bytes;
        const char* message;
    } cases[] = {
        {"no reserve",
         kMonahans,
         {},
         64,
         "Missed Special Feature 'MON: Number of Reserved blocks'"},
        {"reserve over the device",
         kMonahans,
         {{"MON: Number of Reserved blocks", 1025}},
         64,
         "the value of 'MON: Number of Reserved blocks' is over range!"},
        {"R = 511: no room for the table",
         kMonahans,
         {{"MON: Number of Reserved blocks", 511}},
         64,
         "No Enough space for the BB table\n"},
        {"spare area of 128",
         kMonahans,
         {{"MON: Number of Reserved blocks", 16}},
         128,
         "Only Large page devices supportted by this BBM now"},
        {"top beyond the device",
         kMonahans,
         {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 1025}},
         64,
         "The reserved area lies outside the device"},
        {"reserve among the image blocks",
         kMonahans,
         {{"MON: Number of Reserved blocks", 16}, {"MON: Next Block of Reserved Area", 1000}},
         64,
         "The reserved area overlaps the image blocks"},
        {"Boot Rom without a reserve",
         kBootRom,
         {},
         64,
         "Missed Special Feature 'RBA area: Number of blocks'"},
        {"Boot Rom reserve over the device",
         kBootRom,
         {{"RBA area: Number of blocks", 2000}},
         64,
         "the value of 'RBA area: Number of blocks' is over range!"},
        {"Boot Rom start among the image blocks",
         kBootRom,
         {{"RBA area: Number of blocks", 16}, {"RBA area: Start block", 500}},
         64,
         "The reserved area overlaps the image blocks"},
        {"BCH: spare area of 16",
         kBch,
         {{"MON: Number of Reserved blocks", 4}},
         16,
         "Only Large page devices supportted by this BBM now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Settings of the previous row would otherwise stay and could change which check fails
        // first.
        host.features_clear();
        for (const auto& s : c.settings)
            host.feature_set(s.first, s.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.spare_size = c.spare_bytes;
        BadBlockMgr* s = build(c.id, p, false);
        // The error code is the same for each row, so the message is what shows that the intended
        // check refused the setting.
        bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
}

// R = 510 fits a 2048-byte page; a top below the device serves an image
// below the reserve, whose blocks alone leave the selection.
TEST_F(RelocationSettings, AcceptedReserves)
{
    // The largest reserve that is accepted: 4 * 510 + 4 = 2044 bytes. It leaves 1024 - 510 = 514
    // blocks to program.
    host.feature_set("MON: Number of Reserved blocks", 510);
    BadBlockMgr* s = build(kMonahans);
    EXPECT_EQ(s->NumBlocksProgGet(), 514u);
    release();

    host.block_maps_reset(1024, true);
    host.feature_set("MON: Number of Reserved blocks", 4);
    // The top is exclusive: with R = 4 the reserve is 96..99, and block 100 is already outside it.
    host.feature_set("MON: Next Block of Reserved Area", 100);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    // The image ends directly below the reserve; one block more would overlap it.
    p.img_blocks = 96;
    s = build(kMonahans, p);
    for (u32 b = 90; b < 110; ++b)
        EXPECT_EQ(host.block_selected(1, b), b < 96 || b >= 100) << b;
    EXPECT_FALSE(power_up(s, {{{}, {3}, {3, 99}, {}}}));
    u32 phys[4];
    // Yields one physical block per socket for logical block 3. Socket 1 takes the reserve's
    // highest block, 99; in socket 2 that one is bad, so 98 is next; sockets 0 and 3 have no bad
    // blocks and keep 3.
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 3u);
    EXPECT_EQ(phys[1], 99u);
    EXPECT_EQ(phys[2], 98u);
    EXPECT_EQ(phys[3], 3u);
}

}  // namespace
