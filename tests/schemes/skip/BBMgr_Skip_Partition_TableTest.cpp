// "Skip in Partitions with Table" on a device of 4096 blocks of 128 pages of
// 4096 + 128 bytes (the geometry its table pages are made for), driven
// through the scheme interface: the pair maps of each socket, and the table
// pages byte for byte with their sector codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "bbm/BchEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"

namespace {

using Bytes = std::vector<u8>;
const u32 kId = 0xB7;
// Expected translation for a logical block that no longer fits on the socket.
const u32 kNone = 0xFFFFFFFFu;
const u32 kBlocks = 4096, kPages = 128, kMain = 4096, kSpare = 128, kPage = kMain + kSpare;

// Drives the scheme without an engine. `m_img` points into `m_image`, so each call of `window`
// must rebuild both together.
class PartitionTable : public bbm_test::SchemeTest {
protected:
    BadBlockMgr::BB_SCHEME_PARAMS large() {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = kBlocks;
        p.img_blocks = kBlocks;
        p.pages_per_blk = kPages;
        p.blk_bad_max = 80;
        p.page_size = kMain;
        p.spare_size = kSpare;
        return p;
    }
    // An image window over logical blocks first .. first + count - 1, every
    // byte (spare included) different from page to page.
    void window(u32 first, u32 count) {
        m_first = first;
        m_image.assign(static_cast<size_t>(count) * kPages * kPage, 0);
        // The `k >> 7` term is needed because `k * 5` repeats every 256 bytes; with it, byte 512
        // differs from byte 0 by 4, so a sector taken from the wrong place shows up.
        for (size_t q = 0; q < static_cast<size_t>(count) * kPages; ++q)
            for (u32 k = 0; k < kPage; ++k)
                m_image[q * kPage + k] = static_cast<u8>(q * 11 + k * 5 + (k >> 7));
        m_img = ImagePageInfo();
        m_img.beg_data_p = m_image.data();
        // Points at the last byte itself, not one past it.
        m_img.end_data_p = m_image.data() + m_image.size() - 1;
        m_img.img_offset_lo = first * kPages * kPage;
        m_img.beg_blk = first;
        m_img.num_blks = count;
    }
    Bytes image_page(u32 blk, u32 pg) const {
        // The window starts at `m_first`, so `blk` must not be below it.
        auto at = m_image.begin() + (static_cast<long>(blk - m_first) * kPages + pg) * kPage;
        return Bytes(at, at + kPage);
    }
    BadBlockMgr* s = nullptr;
    std::vector<u8> m_image;
    ImagePageInfo m_img = {};
    u32 m_first = 0;
};

// The physical block of logical block k (k >= 64) on each socket of the main
// case: DUT 1 has block 70 bad, DUT 2 blocks 70 and 71, DUT 3 blocks 200 and
// 4001 (in the free area).
u32 Expected(int dut, u32 k)
{
    // Blocks are handled in pairs, and one bad block drops both of its pair. That is why DUT 2,
    // with 70 and 71 bad, maps exactly like DUT 1 with only 70 bad.
    u32 p = k;
    if ((dut == 1 || dut == 2) && k >= 70)
        p += 2;
    if (dut == 3) {
        p += k >= 200 ? 2 : 0;
        // Tests the position already moved by the first bad pair. Logical 3998 on DUT 3 goes to
        // 4000, which is the second bad pair, and so on to 4002.
        p += p >= 4000 ? 2 : 0;
    }
    return p < kBlocks ? p : kNone;
}
// Pairs of the free area, logical 3888 upward, that still fit on each socket: (4096 - 3888) / 2 =
// 104, less one for each bad pair below the end of the device.
const u32 kFreePairs[4] = {104, 103, 103, 102};
const u32 kBadPairBlocks[4] = {0, 2, 2, 4};

void Put(Bytes& pg, u32 at, u32 v)
{
    // Entries take four bytes, low byte first, with the upper half zero; block numbers below 4096
    // fit in the lower half.
    pg[at] = static_cast<u8>(v);
    pg[at + 1] = static_cast<u8>(v >> 8);
    pg[at + 2] = 0;
    pg[at + 3] = 0;
}

// The table page of DUT `dut` for logical block blk, page pg, from the
// image page: the fields and codes of the layout with T = 64, D = 112.
Bytes TablePage(Bytes pg_bytes, int dut, u32 blk, u32 pg)
{
    // An even page and the odd page after it share one group of eight pairs, which is 16 logical
    // blocks, and both blocks of a pair carry the same tables. `q` counts the groups held by
    // earlier block pairs. Block 67 page 127 gives g = 63 and q = 64, so its group starts at 112 +
    // 16 * 127 = 2144.
    const u32 g = pg / 2, q = ((blk - 64) / 2 * kPages) / 2;
    std::vector<u32> sectors;
    if (pg % 2 == 0) {
        for (u32 m = 0; m < 24; ++m)
            Put(pg_bytes, 12 + 4 * m, Expected(dut, 64 + 2 * m));
        for (u32 m = 0; m < 8; ++m)
            Put(pg_bytes, 1208 + 4 * m, Expected(dut, 112 + 2 * m + 16 * (g + q)));
        Put(pg_bytes, 1804, Expected(dut, blk & ~1u));
        Put(pg_bytes, 3284, kBlocks - 64 - kBadPairBlocks[dut]);
        Put(pg_bytes, 3288, kBadPairBlocks[dut]);
        // The 512-byte sectors the fields above fall in: 12 and up in sector 0, 1208 in 2, 1804 in
        // 3, and 3284 and 3288 in 6.
        sectors = {0, 2, 3, 6};
        // The last group: g = 43 and q = 192 give logical 3872 to 3886, right below the free area
        // at 3888. This page also lists the free pairs, and here the codes of all eight sectors
        // are renewed.
        if (blk >= 70 && pg == 86) {
            Put(pg_bytes, 2256, kFreePairs[dut]);
            for (u32 j = 0; j < kFreePairs[dut]; ++j)
                Put(pg_bytes, 2260 + 4 * j, Expected(dut, 3888 + 2 * j));
            sectors = {0, 1, 2, 3, 4, 5, 6, 7};
        }
    } else {
        for (u32 m = 0; m < 8; ++m)
            Put(pg_bytes, 16 + 4 * m, Expected(dut, 112 + 2 * m + 16 * (g + q)));
        sectors = {0};
    }
    // Sectors not listed keep the spare bytes of the image. The code covers 512 data bytes plus
    // the sector's first three spare bytes and is stored right after those three, so all fields
    // must be in place first.
    for (u32 k : sectors) {
        u8 in[515];
        std::memcpy(in, &pg_bytes[512 * k], 512);
        std::memcpy(in + 512, &pg_bytes[kMain + 16 * k], 3);
        Ecc_13B_BCH(in, &pg_bytes[kMain + 16 * k + 3], 515);
    }
    return pg_bytes;
}

TEST_F(PartitionTable, PairMapsAndTablePagesFollowEachSocket)
{
    host.block_maps_reset(kBlocks, true);
    BadBlockMgr::BB_SCHEME_PARAMS p = large();
    s = build(kId, p);
    ASSERT_NE(s, nullptr);
    // Blocks 0-63 lie below the table partition and are taken out of the selection.
    for (u32 b = 0; b < 70; ++b)
        EXPECT_EQ(host.block_selected(1, b), b >= 64) << "block " << b;
    EXPECT_EQ(s->NumBlocksProgGet(), 3888u);

    s->NewDevicesNotify();
    report(s, 0x2, {70});
    report(s, 0x4, {70, 71});
    report(s, 0x8, {200, 4001});
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_TRUE(host.miscompares().empty());

    // Runs to the end of the device, so it also covers logical blocks pushed off the end, which
    // must translate to `kNone`.
    for (u32 k = 64; k < kBlocks; ++k) {
        u32 phys[4];
        s->BlockNumTranslate(k, phys);
        for (int i = 0; i < 4; ++i)
            ASSERT_EQ(phys[i], Expected(i, k)) << "DUT " << i << " logical " << k;
    }

    // Logical 63 to 72: the table blocks 64-71 and one neighbour on each side.
    window(63, 10);
    struct Pg {
        u32 blk, pg;
        bool table;
    };
    // Both sides of each boundary: page 87 of block 71 is the last table page, page 88 of block 70
    // is plain image again, and blocks 63 and 72 hold no tables at all.
    const Pg pages[] = {{64, 0, true},  {64, 1, true},  {65, 2, true},   {67, 127, true},
                        {70, 86, true}, {71, 86, true}, {71, 87, true},  {70, 88, false},
                        {71, 127, false}, {72, 0, false}, {63, 0, false}};
    for (const Pg& t : pages) {
        SCOPED_TRACE(testing::Message() << "logical " << t.blk << " page " << t.pg);
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {};
        s->PageDataGet(t.blk, t.pg, mode, data, m_img);
        const Bytes image = image_page(t.blk, t.pg);
        if (!t.table) {
            EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
            ASSERT_NE(data[0], nullptr);
            EXPECT_EQ(Bytes(data[0], data[0] + kPage), image);
            continue;
        }
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int i = 0; i < 4; ++i) {
            ASSERT_NE(data[i], nullptr) << "DUT " << i;
            EXPECT_EQ(Bytes(data[i], data[i] + kPage), TablePage(image, i, t.blk, t.pg)) << "DUT " << i;
        }
    }
}

TEST_F(PartitionTable, SocketShortOfBlocksFailsAndGetsNoPages)
{
    host.block_maps_reset(kBlocks, true);
    // With no free area, 64 + 4032 = 4096 fills the device to its last block, so a single bad
    // block leaves the partition one pair short.
    host.feature_set("SPWT:Free Block Numer", 0);
    host.feature_set("SPWT:Table Partition Block Number", 4032);
    BadBlockMgr::BB_SCHEME_PARAMS p = large();
    s = build(kId, p);
    s->NewDevicesNotify();
    report(s, 0x8, {200});
    // False while other sockets can go on; the next test gets true when the failing socket is the
    // only one.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host.miscompares()[0].address, 0u);
    EXPECT_EQ(host.miscompares()[0].data, 1);
    EXPECT_EQ(host.event_log().back(), "Not enough blocks in partition 1 on DUT1 \n");

    // Logical 4094 lies beyond DUT 3's device: the others get the image.
    window(4094, 1);
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4] = {};
    s->PageDataGet(4094, 5, mode, data, m_img);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
    EXPECT_EQ(data[3], nullptr);
    // The healthy sockets get a pointer straight into the image window, at page 5 of its only
    // block.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(data[i], m_image.data() + 5 * kPage) << "DUT " << i;
}

TEST_F(PartitionTable, NoSocketLeftEndsThePowerUp)
{
    host.feature_set("SPWT:Free Block Numer", 0);
    host.feature_set("SPWT:Table Partition Block Number", 4032);
    host.sockets_set(0x8);
    active(0x8);
    BadBlockMgr::BB_SCHEME_PARAMS p = large();
    s = build(kId, p);
    s->NewDevicesNotify();
    report(s, 0x8, {200});
    EXPECT_TRUE(s->BadBlocksReadNotify());
}

TEST_F(PartitionTable, RefusesLayoutsTheDeviceCannotHold)
{
    struct Case {
        const char* name;
        const char* setting;
        u32 value;
        u32 code;
        const char* message;
    };
    // With default settings the free area starts at 3888; a table partition of 3900 blocks from 64
    // would end at 3964, inside it.
    const Case cases[] = {
        {"free area as large as the device", "SPWT:Free Block Numer", kBlocks, 553,
         "Parameter out of range: SPWT:Free Block Numer"},
        {"table partition into the free area", "SPWT:Table Partition Block Number", 3900, 553,
         "Parameter out of range: SPWT:Table Partition Block Number"},
        {"data tables beyond the maps", "SPWT:Data Partition Start Block", 400, 553,
         "Parameter out of range: SPWT:Data Partition Start Block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.feature_set(c.setting, c.value);
        BadBlockMgr::BB_SCHEME_PARAMS p = large();
        s = build(kId, p, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
        // Restores the default, so the next case fails on its own setting and not on this one.
        host.feature_erase(c.setting);
    }
    // The H27U1G8F2BTR's 2048-byte pages cannot hold the table.
    s = build(kId, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 552, "Unsupported page geometry");
}

// The same layout end to end: a whole job of the engine on a test device
// definition of this geometry (the H27U1G8F2BTR refuses the scheme), the
// table pages checked on each device.
class PartitionTableJob : public kit_test::GeometryJob {};

TEST_F(PartitionTableJob, TablePagesLandOnEachDevice)
{
    geometry_use(kit_test::Geometry("Large4096"));
    factory_bad({{{}, {70}, {70, 71}, {200, 4001}}});
    window_make(64, 2);
    power_up(kId);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    // Logical 64 and 65 lie below every bad block and land on the same physical blocks everywhere,
    // so it is the page contents that must follow each socket's defects.
    for (int i = 0; i < 4; ++i)
        for (u32 lb = 64; lb < 66; ++lb)
            for (u32 pg = 0; pg < kPages; ++pg)
                ASSERT_EQ(dev_page(i, Expected(i, lb), pg),
                          TablePage(window_page(lb, pg), i, lb, pg))
                    << "DUT " << i << " logical " << lb << " page " << pg;
    EXPECT_TRUE(host().miscompares().empty());
}

}  // namespace
