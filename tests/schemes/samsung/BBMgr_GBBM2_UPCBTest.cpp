// "Samsung GBBM2_UPCB": the map-sector limit and the LPCB location setting
// on the scheme alone; whole jobs with the LPCB over the image's last
// block, read back there, and a failed socket handed no control page.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/GbbmLayout.h"

namespace {

using namespace gbbm_test;

// 128 listed bad blocks on one socket overflow the 3-slot map sector; 127 fit.
TEST_F(GbbmLayout, MapSectorLimit)
{
    for (u32 n : {127u, 128u}) {
        host.feature_set("LPCB location in image file", 0);
        host.miscompares_clear();
        GbbmScheme* s = make(0x1C, {884, 140, 0, 500});
        std::vector<u32> bad;
        for (u32 b = 0; b < n; ++b)
            bad.push_back(100 + b);
        EXPECT_FALSE(power_up(s, {bad, {}, {}, {}}));
        const bool over = n > 127;
        EXPECT_EQ(host.miscompares().size(), over ? 1u : 0u);
        if (over) {
            EXPECT_EQ(host.miscompares()[0].dut_mask, 0x1);
            EXPECT_EQ(host.miscompares()[0].address, 0u);
            EXPECT_EQ(host.miscompares()[0].data, 1u);
            const auto& log = host.event_log();
            EXPECT_NE(std::find(log.begin(), log.end(),
                                "Map table is too small for 128 blocks on DUT1 \n"),
                      log.end());
        }
        release();
    }
}

TEST_F(GbbmLayout, LpcbLocationAboveOneActsAsZero)
{
    const std::pair<u32, const char*> cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2"},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {3, "Error: m_LPCB_Location = 3 is larger than 2"},
    };
    for (const auto& c : cases) {
        host.feature_set("LPCB location in image file", c.first);
        host.event_log_clear();
        make(0x1C, {1004, 20, 0, 500});
        const auto& log = host.event_log();
        EXPECT_NE(std::find(log.begin(), log.end(), c.second), log.end()) << c.second;
        release();
    }
}

// Reserve 1004 .. 1023, image from block 0, unlocked area from 1002; the
// window holds image blocks 1000 .. 1003, the three slots and the image's
// last device block.
const Layout kLayoutUpcb = {1004, 20, 0, 1002};

const kit_test::BadLists kBadUpcb = {{{}, {1001, 1023}, {1000, 1004}, {1003}}};

const Landing kLandingUpcb[4] = {
    {{1004, 1005, 1023}, {}, {}, {}},
    {{1004, 1005, 1022}, {{1001, 1021}}, {}, {{1001, 17}}},
    {{1005, 1006, 1023}, {{1000, 1022}}, {}, {{1000, 18}}},
    {{1004, 1005, 1023}, {{1003, 1006}}, {{1003, 2}}, {}},
};

class GbbmUpcbJob : public GbbmJob {
protected:
    void SetUp() override
    {
        GbbmJob::SetUp();
        LayoutSet(host(), kLayoutUpcb);
        host().feature_set("LPCB location in image file", 1);
    }
    // An image page with sectors 0-1 and chunks 0-1 of a header page.
    Bytes Over(Bytes page, const Bytes& header)
    {
        for (int j = 0; j < 2; ++j) {
            std::copy(header.begin(), header.end(), page.begin() + 512 * j);
            const Bytes c = LargeChunk();
            std::copy(c.begin(), c.end(), page.begin() + 2048 + 16 * j);
        }
        return page;
    }
};

TEST_F(GbbmUpcbJob, LpcbOverTheImagesLastBlockAndReadBackThere)
{
    factory_bad(kBadUpcb);
    window_make(1000, 24);
    power_up(0x1C);
    EXPECT_TRUE(logged("m_LPCB_Location=1, Last block of device image"));
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1007u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 1007u);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 4; ++i) {
        const Landing& l = kLandingUpcb[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        for (u32 b = 1000; b < 1004; ++b) {
            const u32 pb = l.moved.count(b) ? l.moved.at(b) : b;
            used.insert(pb);
            for (u32 pg = 0; pg < 64; ++pg)
                ASSERT_EQ(dev_page(i, pb, pg), window_page(b, pg)) << "logical " << b;
        }
        const Bytes upcb = Header("ULOCKPCH", l.ctl[1]);
        EXPECT_EQ(dev_page(i, l.ctl[0], 0), Over(window_page(1004, 0), upcb));
        // The second UPCB names the first, its bytes exchanged (option 8 is 0).
        Bytes named = upcb;
        named[10] = static_cast<u8>(l.ctl[0] >> 8);
        named[11] = static_cast<u8>(l.ctl[0]);
        EXPECT_EQ(dev_page(i, l.ctl[1], 0), Over(window_page(1005, 0), named));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  Over(window_page(1023, 0), Header("LOCKPCHD", l.ctl[2])));
        const Bytes maps3 =
            Composed({Map(l.unlocked_map), Map(l.unlocked_map), Map({}), Map({})}, false);
        EXPECT_EQ(dev_page(i, l.ctl[0], 1), maps3);
        EXPECT_EQ(dev_page(i, l.ctl[1], 1), maps3);
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({Map(l.locked_map), Map(l.locked_map), Map({}), Map({})}, false));
        for (u32 pb : l.ctl)
            ExpectBlank(i, pb, 2);
        ExpectErased(i, 990, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0);

    // A read stores the LPCB of the read socket at the image's last block.
    std::vector<Bytes> lpcb;
    for (u32 pg = 0; pg < 64; ++pg)
        lpcb.push_back(dev_page(0, 1023, pg));
    for (u32 pg = 0; pg < 64; ++pg)
        std::fill(window_page_p(1023, pg), window_page_p(1023, pg) + 2112, 0x00);
    EXPECT_EQ(read(), OP_PASS);
    for (u32 pg = 0; pg < 64; ++pg)
        ASSERT_EQ(window_page(1023, pg), lpcb[pg]) << "page " << pg;
    EXPECT_EQ(window_page(1004, 1), dev_page(0, 1004, 1));
}

// A socket with more bad blocks than the reserve allows fails at the base
// checks and gets none of the control pages.
TEST_F(GbbmUpcbJob, AFailedSocketGetsNoControlPage)
{
    std::vector<u32> many;
    for (u32 b = 100; b < 125; ++b)
        many.push_back(b);
    factory_bad({{{}, {1001}, {}, many}});
    window_make(1000, 24);
    power_up(0x1C);
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (u32 blk : {1004u, 1005u, 1006u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
}

}  // namespace
