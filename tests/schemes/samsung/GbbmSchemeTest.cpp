// The GBBM base, in tables over several of its schemes: the layout checks
// in their order, the placement of the control blocks and the replacements
// on the scheme alone; whole GBBM 2.2 jobs on the simulated programmer,
// four devices with different bad blocks, then what each holds: every
// image block on its own or its replacement block, the control pages byte
// for byte with their spare bytes, the reserve otherwise erased, and the
// socket with more bad blocks than the reserve holds failed alone; and the
// two schemes this device's pages do not fit, refused before anything is
// written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/kit/GeneratedJob.h"
#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/GbbmLayout.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// ---- the layout on the scheme alone ----

struct LayoutCase {
    Layout layout;
    u32 img_blocks;
    const char* error;  // null = accepted
};

TEST_F(GbbmLayout, LayoutChecksInTheirOrder)
{
    const LayoutCase cases[] = {
        {{1004, 20, 0, 500}, 1025, "Image blks exceed device blks"},
        {{1004, 20, 1024, 500}, 1024, "UBA area exceeds device size."},
        {{1010, 20, 0, 500}, 1024, "RBA area exceeds device size."},
        {{1003, 20, 0, 500}, 1024, "RBA area is not at the end of the device"},
        {{1004, 20, 1004, 1010}, 1024, "UBA start block is in RBA area."},
        {{1004, 20, 10, 5}, 1024, "Start of second partition is below UBA start"},
        {{1004, 20, 0, 1004}, 1024, "Start of second partition overlaps with RBA area"},
        // The image must reach past the UBA start and the reserve.
        {{1004, 20, 10, 10}, 25, "Image blks below UBA start and RBA area"},
        {{1004, 20, 10, 10}, 1024, nullptr},
        {{1004, 20, 0, 1003}, 1024, nullptr},
        // Both an image and a reserve too large: the first check speaks.
        {{1010, 20, 0, 500}, 1025, "Image blks exceed device blks"},
    };
    for (u32 id : {0x5Fu, 0x1Cu}) {
        for (const LayoutCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << std::dec << " RBA "
                                            << c.layout.rba_start << " UBA " << c.layout.uba_start
                                            << " unlocked " << c.layout.unlocked);
            host.feature_set("LPCB location in image file", 0);
            if (c.error == nullptr) {
                GbbmScheme* s = make(id, c.layout, c.img_blocks);
                EXPECT_EQ(s->NumBlocksReadGet() + 0,
                          c.img_blocks - c.layout.uba_start - 20 + (id == 0x1C ? 3 : 0));
            } else {
                bbm_test::ExpectHostError([&] { make(id, c.layout, c.img_blocks); }, 553, c.error);
            }
            release();
        }
    }
}

TEST_F(GbbmLayout, ReserveSmallerThanTheControlBlocksIsRefused)
{
    for (u32 id : {0x5Fu, 0x1Cu}) {
        const u32 size = id == 0x5F ? 5 : 2;
        bbm_test::ExpectHostError(
            [&] {
                make(id, {1024 - size, size, 0, 10});
            },
            553, "RBA area is smaller than the control blocks");
        release();
    }
}

struct ReplacementCase {
    const char* name;
    std::vector<u32> bad;
    std::vector<u32> ctl6, ctl3;  // control blocks, 6-slot and 3-slot forms
    // physical block -> replacement in each form
    std::vector<std::pair<u32, u32>> moved6, moved3;
};

// Reserve 1004 .. 1023, UBA from 10 (logical b on b + 10), unlocked from 500.
TEST_F(GbbmLayout, ControlBlocksAndReplacements)
{
    const std::vector<u32> slots6 = {1004, 1005, 1006, 1007, 1023, 1022};
    const std::vector<u32> slots3 = {1004, 1005, 1023};
    const ReplacementCase cases[] = {
        {"no bad block", {}, slots6, slots3, {}, {}},
        {"first reserve block",
         {1004},
         {1005, 1006, 1007, 1008, 1023, 1022},
         {1005, 1006, 1023},
         {},
         {}},
        {"last device block",
         {1023},
         {1004, 1005, 1006, 1007, 1022, 1021},
         {1004, 1005, 1022},
         {},
         {}},
        {"below the unlocked area: top pool", {100}, slots6, slots3, {{100, 1021}}, {{100, 1022}}},
        {"unlocked area: bottom pool", {600}, slots6, slots3, {{600, 1008}}, {{600, 1006}}},
        {"inside the reserve: its own number", {1010}, slots6, slots3, {}, {}},
        {"below the UBA start: top pool", {5}, slots6, slots3, {}, {}},
        {"list order, nearest the slots first",
         {100, 200, 600, 700},
         slots6,
         slots3,
         {{100, 1021}, {200, 1020}, {600, 1008}, {700, 1009}},
         {{100, 1022}, {200, 1021}, {600, 1006}, {700, 1007}}},
        {"a pool skips the bad blocks in its way",
         {100, 600, 1008, 1021},
         {1004, 1005, 1006, 1007, 1023, 1022},
         {1004, 1005, 1023},
         {{100, 1020}, {600, 1009}},
         {{100, 1022}, {600, 1006}}},
    };
    for (u32 id : {0x5Fu, 0x1Cu}) {
        for (const ReplacementCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << ": " << c.name);
            host.feature_set("LPCB location in image file", 0);
            GbbmScheme* s = make(id, {1004, 20, 10, 500});
            EXPECT_FALSE(power_up(s, {c.bad, c.bad, c.bad, c.bad}));
            const std::vector<u32>& ctl = id == 0x5F ? c.ctl6 : c.ctl3;
            const u32 ublocks = 1024 - 10 - 20;
            for (u32 k = 0; k < ctl.size(); ++k) {
                u32 phys[MAX_SOCKET_NUM];
                s->BlockNumTranslate(ublocks + k, phys);
                for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
                    EXPECT_EQ(phys[d], ctl[k]) << "slot " << k;
            }
            const auto& moved = id == 0x5F ? c.moved6 : c.moved3;
            for (u32 b : {90u, 100u, 200u, 600u, 700u, 1003u}) {
                u32 want = b;
                for (const auto& m : moved)
                    if (m.first == b)
                        want = m.second;
                u32 phys[MAX_SOCKET_NUM];
                s->BlockNumTranslate(b - 10, phys);
                EXPECT_EQ(phys[2], want) << "block " << b;
            }
            for (u32 e = 0; e < c.bad.size(); ++e) {
                const u32 b = c.bad[e];
                if (b >= 1004) {
                    EXPECT_EQ(s->m_bad_blk_table[0][e].replace_blk, b);
                }
                if (b == 5) {
                    EXPECT_EQ(s->m_bad_blk_table[0][e].replace_blk, id == 0x5F ? 1021u : 1022u);
                }
            }
            bbm_test::ExpectHostError(
                [&] {
                    u32 phys[MAX_SOCKET_NUM];
                    s->BlockNumTranslate(s->NumBlocksProgGet(), phys);
                },
                40);
            release();
        }
    }
}

// ---- GBBM 2.2 ----

const std::vector<Part> kParts = {{0x1, 0x1000, 0x0, 0x10}, {0x2, 0x0, 0x10, 0x20}};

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

// ---- refused on this device ----

class RefusedHere : public generated_test::GeneratedJob,
                    public ::testing::WithParamInterface<u32> {};

// Both have no placement for 2048-byte pages: Initialize refuses, and a
// program after it writes nothing.
TEST_P(RefusedHere, BeforeAnythingIsWritten)
{
    LayoutSet(host(), kLayout);
    try {
        start(GetParam());
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u) << e.text();
        EXPECT_EQ(e.message, "Under development.");
    }
    image_make(2);
    int result = OP_PASS;
    try {
        result = program();
    } catch (const sim::HostError& e) {
        result = OP_PROG_FAIL;
    }
    EXPECT_NE(result, OP_PASS);
    EXPECT_EQ(prog().counters().programs, 0u);
    EXPECT_EQ(prog().counters().erases, 0u);
}

INSTANTIATE_TEST_SUITE_P(Schemes, RefusedHere, ::testing::Values(0x21u, 0x106u),
                         [](const ::testing::TestParamInfo<u32>& i) {
                             return i.param == 0x21 ? std::string("GBBM2")
                                                    : std::string("GBBM2_XSR");
                         });

}  // namespace
