// "Skip_MX51" on a test device definition of 4096 + 224-byte pages (64
// blocks of 16 pages, 4 bad blocks allowed): the DPS copies per socket with
// their fields and records rewritten and their chunk codes, the BADT page
// with each socket's list, the signature checks, and the refusal on the
// H27U1G8F2BTR.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schemes/soc/Mx51Bch.h"
#include "tests/kit/GeometryJob.h"
#include "tests/schemes/soc/BootCopiesTest.h"

namespace {

using imxboot_test::Put32;
using imxboot_test::Skip;
using kit_test::BadLists;
using kit_test::Bytes;

const u32 kId = 0xB1;
const kit_test::TestGeometry kMx51Geo = {"Mx51_4096_224",  8, 4096, 224, 16, 64, 4, 2,
                                         NAND_READ_CONFIRM};
const u32 kPage = 4320;

u32 Raw(u32 d)
{
    return d <= 512 ? d : d + 26;
}

class Mx51BootJob : public kit_test::GeometryJob {
protected:
    // Records 0..4 at blocks 10..50, record 9 (raw byte 554) at 33, the
    // rest unused with block 0: the BADT page is in block 33.
    void Image(bool dps_ok = true, bool badt_ok = true)
    {
        window_make(0, 64);
        u8* dps = window_page_p(60, 0);
        const u8 sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
        std::memcpy(dps, sig, 4);
        if (!dps_ok)
            dps[3] = 0x41;
        for (u32 j = 0; j < 16; ++j) {
            const u32 block = j < 5 ? 10 * (j + 1) : j == 9 ? 33 : 0;
            Put32(dps, Raw(96 + 48 * j) + 4, j < 5 || j == 9 ? 1 : 255);
            Put32(dps, Raw(96 + 48 * j) + 8, block);
        }
        if (badt_ok)
            std::memcpy(window_page_p(33, 0), "BADT", 4);
        host().image_set(m_image);
    }
};

TEST_F(Mx51BootJob, DpsCopiesAndBadtPagePerSocket)
{
    geometry_use(kMx51Geo);
    // DUT 3's image block 56 lands on 59, its last good block but three:
    // it cannot take the copies and fails.
    const BadLists bad = {{{}, {5, 63}, {20, 33, 62}, {1, 2, 3, 61}}};
    factory_bad(bad);
    Image();
    power_up(kId);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("No good blocks left for the boot block copies on DUT1 \n"));
    for (u32 b = 0; b < 64; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b <= 56 || b >= 60)
            << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);

    const u32 copies[3][4] = {{63, 62, 61, 60}, {62, 61, 60, 59}, {63, 61, 60, 59}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::vector<Bytes> want;
        for (u32 pg = 0; pg < 4; ++pg)
            want.push_back(window_page(60, pg));
        u8* p = want[0].data();
        const u8 boot[4] = {0x02, 0x00, 0x00, 0xCB};
        std::memcpy(p + 40, boot, 4);
        Put32(p, 52, Skip(bad[i], 56));
        Put32(p, 56, 1);
        Put32(p, 60, 1);
        Put32(p, 68, static_cast<u32>(bad[i].size()));
        for (u32 j = 0; j < 16; ++j)
            if (j < 5 || j == 9)
                Put32(p, Raw(96 + 48 * j) + 8, Skip(bad[i], j < 5 ? 10 * (j + 1) : 33));
        u8 e[16];
        ECC_Skip_MX51_14BYTE(p, e);
        std::memcpy(p + 524, e, 14);
        ECC_Skip_MX51_14BYTE(p + 538, e);
        std::memcpy(p + 538 + 524, e, 14);
        // Logical 63 on the highest good block, 60 on the fourth.
        for (u32 k = 0; k < 4; ++k)
            for (u32 pg = 0; pg < 16; ++pg)
                ASSERT_EQ(dev_page(i, copies[i][k], pg),
                          pg < 4 ? want[pg] : window_page(63 - k, pg))
                    << "copy of logical " << 63 - k << " page " << pg;

        Bytes badt = window_page(33, 0);
        if (!bad[i].empty()) {
            Put32(badt.data(), 4, static_cast<u32>(bad[i].size()));
            for (size_t j = 0; j < bad[i].size(); ++j)
                Put32(badt.data(), static_cast<u32>(8 + 4 * j), bad[i][j]);
            ECC_Skip_MX51_14BYTE(badt.data(), e);
            std::memcpy(&badt[524], e, 14);
        }
        EXPECT_EQ(dev_page(i, Skip(bad[i], 33), 0), badt);
        for (u32 lb : {0u, 5u, 32u, 56u})
            EXPECT_EQ(dev_page(i, Skip(bad[i], lb), 7), window_page(lb, 7)) << "logical " << lb;
    }
    // The worked example: a record at data offset 528 lies at raw byte 554.
    const Bytes d = dev_page(2, 63, 0);
    EXPECT_EQ(Bytes(d.begin() + 554 + 8, d.begin() + 554 + 12), (Bytes{35, 0, 0, 0}));
}

TEST_F(Mx51BootJob, WrongSignatures)
{
    geometry_use(kMx51Geo);
    Image(false);
    try {
        start(kId);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 40u) << e.text();
    }
    EXPECT_TRUE(logged("Wrong DPS Signature in data file"));
}

TEST_F(Mx51BootJob, BadtWithoutItsSignatureFailsTheSocketsWithBadBlocks)
{
    geometry_use(kMx51Geo);
    factory_bad({{{}, {5}, {}, {}}});
    Image(true, false);
    power_up(kId);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    EXPECT_EQ(program(), 0);
    EXPECT_TRUE(logged("BBT Signature is not correct in SKT3"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_EQ(dev_page(0, 33, 0), window_page(33, 0));
}

TEST_F(Mx51BootJob, RefusedOnTheTwoKibDevice)
{
    try {
        start(kId);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 40u) << e.text();
        EXPECT_EQ(e.file, "BBMgr_Skip_MX51");
    }
}

}  // namespace
