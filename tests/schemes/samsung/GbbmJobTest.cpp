// Whole jobs of the GBBM schemes on the simulated programmer: four devices
// with different bad blocks, then what each holds: every image block on its
// own or its replacement block, the control pages byte for byte with their
// spare bytes, the reserve otherwise erased, and the socket with more bad
// blocks than the reserve holds failed alone.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmJob.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;
using engine_test::Report;

const std::vector<Part> kParts = {{0x1, 0x1000, 0x0, 0x10}, {0x2, 0x0, 0x10, 0x20}};

// ---- GBBM 2.2 ----

class Gbbm22Job : public GbbmJob, public ::testing::WithParamInterface<u32> {
protected:
    void SetUp() override
    {
        GbbmJob::SetUp();
        LayoutSet(host(), kLayout);
        Gbbm22Set(host(), kParts, 2112);
    }
    // The six control blocks of socket i.
    void ExpectControlBlocks(int i, const Landing& l)
    {
        const Bytes epia = Epia(0x12345678, 0x200, "SMD image v1", "");
        const Bytes xsr = Partitions("XSRPARTI", kParts);
        const Bytes upcbMaps =
            Composed({Map(l.unlocked_map), Map(l.unlocked_map), Map({}), Map({})}, true);
        const Bytes lpcbMaps =
            Composed({Map(l.locked_map), Map(l.locked_map), Map({}), Map({})}, true);
        const Bytes upcb1 = Header("ULOCKPCH", l.ctl[3]);
        const Bytes upcb2 = Header("ULOCKPCH", l.ctl[2]);
        const Bytes lpcb = Header("LOCKPCHD", l.ctl[5]);
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, l.ctl[2], 0), Composed({upcb1, upcb1, epia, epia}, true));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1), upcbMaps);
        EXPECT_EQ(dev_page(i, l.ctl[3], 0), Composed({upcb2, upcb2, epia, epia}, true));
        EXPECT_EQ(dev_page(i, l.ctl[3], 1), upcbMaps);
        EXPECT_EQ(dev_page(i, l.ctl[4], 0), Composed({lpcb, lpcb, xsr, xsr}, true));
        EXPECT_EQ(dev_page(i, l.ctl[4], 1), lpcbMaps);
        for (u32 slot : {2u, 3u, 4u})
            ExpectBlank(i, l.ctl[slot], 2);
        for (u32 slot : {0u, 1u, 5u})
            ExpectBlank(i, l.ctl[slot]);
    }
};

TEST_P(Gbbm22Job, TwoPartitionsAndAReserveAtTheDeviceEnd)
{
    factory_bad(kBad6);
    window_make(0, 20);  // 14 image blocks, then the six control slots
    power_up(GetParam());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 20u);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 3; ++i) {
        std::set<u32> used(kLanding6[i].ctl.begin(), kLanding6[i].ctl.end());
        ExpectBlocks(i, kLanding6[i], 0, 13, 990, used);
        ExpectControlBlocks(i, kLanding6[i]);
        ExpectErased(i, 0, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("To many bad blocks on Skt1, need:16 blocks"));
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 slot : {2u, 4u, 5u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, 14 + slot, pg);
    EXPECT_TRUE(logged("m_usRBAStartNo=1004, m_usRBABlkAmount=20"));
    EXPECT_TRUE(logged("m_usUBAStartNo=990"));
    EXPECT_TRUE(logged("m_UnlockedAreaStartBlk=1000"));
}

// A bad block listed after the pages were built: "IVRO GBBM v2.2" builds
// them again at the pass's first page, the other keeps those of the
// power-up.
TEST_P(Gbbm22Job, ListChangedAfterThePowerUp)
{
    window_make(0, 20);
    power_up(GetParam());
    scheme()->ReportBadBlock(0x1, 7);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    const std::vector<std::pair<u32, u32>> rebuilt = {{7, 1021 - 1004}};
    const Bytes map = Map(GetParam() == 0x70 ? rebuilt : std::vector<std::pair<u32, u32>>{});
    EXPECT_EQ(dev_page(0, 1023, 1), Composed({map, map, Map({}), Map({})}, true));
}

INSTANTIATE_TEST_SUITE_P(Schemes, Gbbm22Job, ::testing::Values(0x5Fu, 0x70u),
                         [](const ::testing::TestParamInfo<u32>& i) {
                             return i.param == 0x5F ? std::string("SMDImageFormat")
                                                    : std::string("IVRO");
                         });

// ---- GBBM 2 with the LPCB from the image ----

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

namespace {

// ---- GBBM 2 on the 16-bit geometry it needs ----

// "Samsung GBBM2" places its pages on 1024-word pages of a 16-bit bus; this
// device's 2048-byte pages on an 8-bit bus are refused (see the layout
// tests).
TEST_F(GbbmJob, Gbbm2OnSixteenBitPages)
{
    geometry_use(kit_test::Geometry("x16"));
    LayoutSet(host(), kLayout);
    factory_bad(kBad3);
    window_make(0, 17);
    power_up(0x21);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    // Kind buffers go out with the bytes of each word exchanged (option 8 is 0).
    const Bytes chunk = Swap16(LargeChunk());
    const Bytes mapHeader = Map({});
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLanding3[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        ExpectBlocks(i, l, 0, 13, 990, used);
        const Bytes upcb = Swap16(Header("ULOCKPCH", l.ctl[1]));
        EXPECT_EQ(dev_page(i, l.ctl[0], 0),
                  Composed({upcb, upcb, {}, {}}, false, {chunk, chunk, {}, {}}));
        const Bytes m3 = Swap16(Map(l.unlocked_map));
        EXPECT_EQ(dev_page(i, l.ctl[0], 1),
                  Composed({m3, m3, mapHeader, mapHeader}, false, {chunk, chunk, chunk, chunk}));
        // The LPCB's first page lies over the image's page of its slot.
        Bytes lpcb0 = window_page(16, 0);
        const Bytes lpcb = Swap16(Header("LOCKPCHD", l.ctl[2]));
        for (int j = 0; j < 2; ++j) {
            std::copy(lpcb.begin(), lpcb.end(), lpcb0.begin() + 512 * j);
            std::copy(chunk.begin(), chunk.end(), lpcb0.begin() + 2048 + 16 * j);
        }
        EXPECT_EQ(dev_page(i, l.ctl[2], 0), lpcb0);
        const Bytes m4 = Swap16(Map(l.locked_map));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({m4, m4, mapHeader, mapHeader}, false, {chunk, chunk, chunk, chunk}));
        ExpectBlank(i, l.ctl[0], 2);
        ExpectBlank(i, l.ctl[1]);
        ExpectBlank(i, l.ctl[2], 2);
        ExpectErased(i, 0, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 blk : {14u, 16u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
}

}  // namespace
