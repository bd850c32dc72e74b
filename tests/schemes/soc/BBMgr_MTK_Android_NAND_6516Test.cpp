// "MTK Android Nand Writer 6516" (0xEE) end to end: the skip placement, the
// re-mark block on the last block of every socket with its marker pages and
// per-socket bad-block list, a later set of devices, erase, and the mark
// position. The marker pages put 0x00 at the mark position, so the jobs run
// with "Check BB Marker In DataFile" = 0.
#include <gtest/gtest.h>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/MtkJob.h"

namespace mtk_test {
namespace {

const u32 kId = 0xEE;
using bbm_test::ExpectHostError;
using engine_test::ExpectReports;

// 1024 blocks, 20 allowed bad: logical 0-1003 by the skip rule, 1004 the
// re-mark block on block 1023.
const u32 kRemark = 1004;

class Remark : public MtkJob {
protected:
    void SetUp() override
    {
        MtkJob::SetUp();
        host().feature_set("Check BB Marker In DataFile", 0);
    }
    // The whole page the re-mark block carries at page pg for DUT i.
    Bytes remark_page(u32 pg, u32 markByte, const std::vector<u32>& bad)
    {
        const u32 P = geo().pages_per_block;
        Bytes p(geo().page_bytes(), 0xFF);
        if (pg == 0 || pg == 1 || pg == P - 4 || pg == P - 2) {
            const char* mark = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";
            std::memcpy(p.data(), mark, 41);
            p[markByte] = 0;
        } else if (pg == P - 1) {
            std::fill(p.begin(), p.end(), 0);
            for (size_t e = 0; e < bad.size(); ++e)
                for (int k = 0; k < 4; ++k)
                    p[4 * e + k] = static_cast<u8>(bad[e] >> (24 - 8 * k));
        }
        return p;
    }
};

TEST_F(Remark, SkipPlacementAndTheRemarkBlockOnEachSocket)
{
    const kit_test::BadLists bad = {{{}, {5, 700}, {1001, 1002}, {1023}}};
    factory_bad(bad);
    window_make(1000, 5);
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("No re-mark block on block 1023 on DUT1\n"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    const u32 at[3][4] = {
        {1000, 1001, 1002, 1003}, {1002, 1003, 1004, 1005}, {1000, 1003, 1004, 1005}};
    for (int i = 0; i < 3; ++i) {
        for (u32 k = 0; k < 4; ++k)
            EXPECT_EQ(dev_page(i, at[i][k], 3), window_page(1000 + k, 3)) << i << " " << k;
        for (u32 pg : {0u, 1u, 2u, 30u, 59u, 60u, 61u, 62u, 63u})
            ASSERT_EQ(dev_page(i, 1023, pg), remark_page(pg, 2048, bad[i]))
                << "DUT " << i << " page " << pg;
    }
    // 00 00 00 05 00 00 02 BC, then zeros.
    const Bytes table = dev_page(1, 1023, 63);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 9), Bytes({0, 0, 0, 5, 0, 0, 2, 0xBC, 0}));
    EXPECT_TRUE(dev(3).page_erased(1000, 3));

    // Erase walks the logical blocks, the re-mark block with them.
    EXPECT_EQ(flash().Erase(), OP_PASS);
    EXPECT_TRUE(dev(0).page_erased(1023, 0));
    EXPECT_TRUE(dev(0).page_erased(1023, 63));
}

TEST_F(Remark, ALaterSetOfDevicesGetsItsOwnList)
{
    factory_bad({{{3, 9, 40}, {}, {}, {}}});
    window_make(1000, 5);
    power_up(kId);
    EXPECT_EQ(program(), 0);
    // New devices: DUT 0 now has one bad block, DUT 1 two.
    for (int i = 0; i < 4; ++i)
        prog().socket_fill(i);
    factory_bad({{{7}, {8, 600}, {}, {}}});
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(dev_page(0, 1023, 63), remark_page(63, 2048, {7}));
    EXPECT_EQ(dev_page(1, 1023, 63), remark_page(63, 2048, {8, 600}));
    EXPECT_EQ(dev_page(2, 1023, 63), remark_page(63, 2048, {}));
}

// On a 16-bit bus the marker's first 42 bytes go out with each byte pair
// exchanged; the zero at the mark position and the table page are not
// swapped.
TEST_F(Remark, SixteenBitBusSwapsTheMarkerInPairs)
{
    geometry_use(kit_test::Geometry("x16"));
    factory_bad({{{}, {3}, {}, {}}});
    window_make(1000, 5);
    power_up(kId);
    EXPECT_EQ(program(), 0);
    Bytes want = remark_page(0, 2048, {});
    for (u32 k = 0; k < 42; k += 2)
        std::swap(want[k], want[k + 1]);
    EXPECT_EQ(dev_page(0, 1023, 0), want);
    EXPECT_EQ(dev_page(1, 1023, 63), remark_page(63, 2048, {3}));
}

TEST_F(Remark, MarkPositionSetting)
{
    struct Case {
        u32 position;
        u32 byte;  // main + 2 x position
    };
    for (const Case& c : {Case{5, 2048 + 10}, Case{0x0FFFFFFF, 2048 + 48}}) {
        SCOPED_TRACE(c.position);
        host().feature_set("BB: mark position", c.position);
        window_make(1000, 5);
        power_up(kId);
        EXPECT_EQ(program(), 0);
        EXPECT_EQ(dev_page(0, 1023, 0), remark_page(0, c.byte, {}));
        next_case();
    }
    // Past the spare area of a small page (24 x 2 >= 16 spare bytes).
    geometry_use(kit_test::Geometry("Small512"));
    host().feature_set("BB: mark position", 0x0FFFFFFF);
    ExpectHostError([&] { start(kId); }, 553, "Parameter out of range: BB: mark position");
}

}  // namespace
}  // namespace mtk_test
