// "Skip_MX31": jobs on a test device definition of 64 blocks of 16 pages of
// 2048 + 64 bytes with 4 bad blocks allowed (the boot block's layout is the
// H27U1G8F2BTR's; the small device keeps the whole-device image small): the
// copies per socket with their fields, records and sector codes, where the
// records' blocks landed, what stayed erased, and the checks of the image
// and the settings.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "schemes/soc/ImxNfcBbt.h"
#include "tests/kit/GeometryJob.h"
#include "tests/schemes/soc/BootCopiesTest.h"

namespace {

using imxboot_test::Put32;
using imxboot_test::Skip;
using kit_test::BadLists;
using kit_test::Bytes;

const u32 kId = 0x86;
const kit_test::TestGeometry kGeo = {"Mx31_64_blocks", 8, 2048, 64, 16, 64, 4, 2,
                                     NAND_READ_CONFIRM};

// Raw byte of a boot page's data offset: 16 spare bytes follow the first
// sector's 512.
u32 Raw(u32 d)
{
    return d < 513 ? d : d + 16;
}
// Records 0..4 name blocks 10..50, record 9 (data offset 528) block 33; the
// others are unused (type 255) and name block 7.
bool Used(u32 j)
{
    return j < 5 || j == 9;
}
u32 RecordBlock(u32 j)
{
    return j < 5 ? 10 * (j + 1) : j == 9 ? 33 : 7;
}

class Mx31Job : public kit_test::GeometryJob {
protected:
    // The whole device's image, the boot block in logical block 60; the
    // first sector of its page 1 is all zeros.
    u8* Image()
    {
        window_make(0, 64);
        u8* boot = window_page_p(60, 0);
        const u8 sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::memcpy(boot, sig, 4);
        for (u32 j = 0; j < 16; ++j) {
            Put32(boot, Raw(96 + 48 * j) + 4, Used(j) ? 1 : 255);
            Put32(boot, Raw(96 + 48 * j) + 8, RecordBlock(j));
        }
        std::memset(window_page_p(60, 1), 0, 528);
        host().image_set(m_image);
        return boot;
    }
    // The boot block's eight pages as socket i should hold them.
    Bytes Copy(const std::vector<u32>& bad)
    {
        Bytes area;
        for (u32 pg = 0; pg < 8; ++pg) {
            const Bytes p = window_page(60, pg);
            area.insert(area.end(), p.begin(), p.end());
        }
        Put32(area.data(), 52, Skip(bad, 56));
        Put32(area.data(), 68, static_cast<u32>(bad.size()));
        for (u32 j = 0; j < 16; ++j)
            if (Used(j))
                Put32(area.data(), Raw(96 + 48 * j) + 8, Skip(bad, RecordBlock(j)));
        for (u32 n = 0; n < 12; ++n) {
            u8* sector = &area[528 * n];
            const u32 e = make_ecc_512byte(sector);
            const u32 h = make_ecc_3byte(sector + 512);
            for (u32 k = 0; k < 3; ++k)
                sector[518 + k] = static_cast<u8>(e >> (8 * k));
            sector[521] = static_cast<u8>(h);
            sector[522] = static_cast<u8>(h >> 8);
        }
        return area;
    }
};

TEST_F(Mx31Job, BootCopiesPerSocketWithRecordsAndCodes)
{
    geometry_use(kGeo);
    // DUT 2's block 63 is bad: logical 63 goes to 62, 62 to 61 and so on.
    const BadLists bad = {{{}, {5, 63}, {20, 33, 62, 61}, {1, 2, 60}}};
    factory_bad(bad);
    Image();
    power_up(kId);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    // D - B - 4 = 56: logical 56..59 stay unwritten.
    for (u32 b = 0; b < 64; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 56 || b >= 60)
            << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());

    const u32 copies[4][4] = {
        {63, 62, 61, 60}, {62, 61, 60, 59}, {63, 60, 59, 58}, {63, 62, 61, 59}};
    const Bytes erased(2112, 0xFF);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        const Bytes area = Copy(bad[i]);
        std::set<u32> written;
        for (u32 k = 0; k < 4; ++k) {
            written.insert(copies[i][k]);
            for (u32 pg = 0; pg < 16; ++pg)
                ASSERT_EQ(dev_page(i, copies[i][k], pg),
                          pg < 8 ? Bytes(area.begin() + 2112 * pg, area.begin() + 2112 * (pg + 1))
                                 : window_page(63 - k, pg))
                    << "copy of logical " << 63 - k << " page " << pg;
        }
        // The records' blocks hold their logical blocks where the records
        // now point, as do the other image blocks.
        for (u32 lb = 0; lb < 56; ++lb) {
            written.insert(Skip(bad[i], lb));
            for (u32 pg : {0u, 7u, 15u})
                ASSERT_EQ(dev_page(i, Skip(bad[i], lb), pg), window_page(lb, pg))
                    << "logical " << lb << " page " << pg;
        }
        for (u32 j = 0; j < 16; ++j) {
            if (!Used(j))
                continue;
            for (u32 pg = 0; pg < 16; ++pg)
                ASSERT_EQ(dev_page(i, Skip(bad[i], RecordBlock(j)), pg),
                          window_page(RecordBlock(j), pg))
                    << "record " << j << " page " << pg;
        }
        // The rest stays erased; the bad blocks keep their factory marks
        // (the fixture's invariants).
        written.insert(bad[i].begin(), bad[i].end());
        for (u32 pb = 0; pb < 64; ++pb) {
            if (written.count(pb) != 0)
                continue;
            for (u32 pg = 0; pg < 16; ++pg)
                ASSERT_EQ(dev_page(i, pb, pg), erased) << "block " << pb << " page " << pg;
        }
    }
    // The worked examples: the field at 52 names where logical 56 landed; a
    // record at data offset 528 lies at raw byte 544; an unused record
    // keeps its block; an all-zero sector codes as FF FF FF and FF 03.
    const Bytes p = dev_page(2, 63, 0);
    EXPECT_EQ(Bytes(p.begin() + 52, p.begin() + 56), (Bytes{58, 0, 0, 0}));
    EXPECT_EQ(Bytes(p.begin() + 68, p.begin() + 72), (Bytes{4, 0, 0, 0}));
    EXPECT_EQ(Bytes(p.begin() + 544 + 8, p.begin() + 544 + 12), (Bytes{35, 0, 0, 0}));
    const u32 unused = Raw(96 + 48 * 6) + 8;
    EXPECT_EQ(Bytes(p.begin() + unused, p.begin() + unused + 4), (Bytes{7, 0, 0, 0}));
    const Bytes z = dev_page(0, 63, 1);
    EXPECT_EQ(Bytes(z.begin() + 518, z.begin() + 523), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x03}));
}

struct ImageCase {
    const char* what;
    u32 at;  // raw byte of the boot page changed
    u32 value;
    u32 code;  // 0 = accepted
};
class Mx31ImageCheck : public Mx31Job, public testing::WithParamInterface<ImageCase> {};

TEST_P(Mx31ImageCheck, AtInitialize)
{
    const ImageCase& c = GetParam();
    geometry_use(kGeo);
    Put32(Image(), c.at, c.value);
    host().image_set(m_image);
    try {
        start(kId);
        EXPECT_EQ(c.code, 0u) << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, c.code) << e.text();
        EXPECT_EQ(e.file, "BBMgr_Skip_MX31");
        EXPECT_FALSE(e.has_message) << e.text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Mx31ImageCheck,
    testing::Values(ImageCase{"wrong signature", 0, 0x400DB1B2, 40},
                    ImageCase{"used record past the device", Raw(96 + 48 * 2) + 8, 64, 40},
                    ImageCase{"unused record past the device", Raw(96 + 48 * 6) + 8, 1000, 0}));

TEST_F(Mx31Job, ImageEndingBeforeTheBootBlockIsRefused)
{
    geometry_use(kGeo);
    window_make(0, 60);
    host().image_set(m_image);
    try {
        start(kId);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 40u) << e.text();
        EXPECT_EQ(e.message, "Image shorter than the boot block");
    }
}

struct MarkerCase {
    bool x16;  // the x16 geometry of 1024 main words, else 2048
    u32 value;
    u32 offset;  // the mark offset; 0 = the engine's own
    u32 code;    // error at construction, 0 = none
};
class Mx31Marker : public Mx31Job, public testing::WithParamInterface<MarkerCase> {};

TEST_P(Mx31Marker, OffsetSetting)
{
    const MarkerCase& c = GetParam();
    geometry_use(c.x16 ? kit_test::Geometry("x16") : kGeo);
    if (c.code == 0)
        Image();
    host().feature_set("Bad Block Marker Offset", c.value);
    try {
        start(kId);
        EXPECT_EQ(c.code, 0u) << "no error report";
        EXPECT_EQ(scheme()->GetBadBlockMarkOffset(), c.offset);
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, c.code) << e.text();
        EXPECT_EQ(e.message, "Invalid setting for \"BB Marker Offset\"");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Mx31Marker,
                         testing::Values(MarkerCase{false, 1, 48, 0}, MarkerCase{false, 2, 0, 0},
                                         MarkerCase{true, 1, 0, 553}));

TEST_F(Mx31Job, TwelveSectorsPastTheCopyAreRefused)
{
    // 8192 + 448-byte pages: sector 11 would begin at 11 * 2160 bytes.
    const kit_test::TestGeometry big = {"Mx31_8192_448",  8, 8192, 448, 8, 16, 2, 3,
                                        NAND_READ_CONFIRM};
    geometry_use(big);
    try {
        start(kId);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u) << e.text();
        EXPECT_EQ(e.file, "BBMgr_Skip_MX31");
        EXPECT_EQ(e.message, "Unsupported page geometry");
    }
}

}  // namespace
