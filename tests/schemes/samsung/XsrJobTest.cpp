// Whole jobs of the GBBM schemes with an XSR partition page and of the ADI
// boot-area layout: the control pages with their sector codes in the
// spare bytes, each replaced block on its replacement, the boot code past
// bad blocks, and the sockets that cannot be served failed alone.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/generated/GeneratedJob.h"
#include "tests/schemes/samsung/GbbmJob.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// ---- "Samsung GBBM2.2 For PIA File" ----

// Three partitions given, the fourth missing; Start and Length in bytes,
// written in blocks of 64 x 2048 bytes (0x20000).
const std::vector<Part> kBytesParts = {
    {0x1, 0x0, 0x0, 0x40000}, {0x2, 0x10, 0x40000, 0x3FFFF}, {0x3, 0x20, 0x7FFFF, 0x20000}};
const std::vector<Part> kBlockParts = {{0x1, 0x0, 0, 2}, {0x2, 0x10, 2, 1}, {0x3, 0x20, 3, 1}};

TEST_F(GbbmJob, PiaPagesWithTheirSectorCodes)
{
    LayoutSet(host(), kLayout);
    for (size_t n = 0; n < kBytesParts.size(); ++n) {
        const std::string p = "Partition " + std::to_string(n + 1);
        host().feature_set(p + " ID", kBytesParts[n].id);
        host().feature_set(p + " Attribute", kBytesParts[n].attr);
        host().feature_set(p + " Start", kBytesParts[n].start);
        host().feature_set(p + " Length", kBytesParts[n].length);
    }
    host().feature_set("Partition Table Format start size", 1);
    factory_bad(kBad6);
    window_make(0, 20);
    power_up(0x4D);
    EXPECT_TRUE(logged("Partition info number is 3 \n"));
    EXPECT_TRUE(
        logged("Last partition info = 3, ID =    3, Attribute =   20, Start = 7FFFF, "
               "m_Length = 20000, \n"));
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    const Bytes xsr = Partitions("XSRPARTI", kBlockParts);
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLanding6[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        ExpectBlocks(i, l, 0, 13, 990, used);
        const Bytes upcb = Header("ULOCKPCH", l.ctl[3]);
        const Bytes lpcb = Header("LOCKPCHD", l.ctl[4]);  // the block it lies in
        const Bytes m3 = Map(l.unlocked_map), m4 = Map(l.locked_map);
        const Bytes cu = ChunkWith(PiaEcc(upcb)), cl = ChunkWith(PiaEcc(lpcb)),
                    cx = ChunkWith(PiaEcc(xsr)), c3 = ChunkWith(PiaEcc(m3)),
                    c4 = ChunkWith(PiaEcc(m4));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  Composed({upcb, upcb, {}, {}}, false, {cu, cu, {}, {}}));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({m3, m3, HeaderOf(m3), HeaderOf(m3)}, false, {c3, c3, c3, c3}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 0),
                  Composed({lpcb, lpcb, xsr, xsr}, false, {cl, cl, cx, cx}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 1),
                  Composed({m4, m4, HeaderOf(m4), HeaderOf(m4)}, false, {c4, c4, c4, c4}));
        ExpectBlank(i, l.ctl[2], 2);
        ExpectBlank(i, l.ctl[4], 2);
        for (u32 slot : {0u, 1u, 3u, 5u})
            ExpectBlank(i, l.ctl[slot]);
        ExpectErased(i, 0, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 blk : {16u, 17u, 18u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
    // Only the page's copy is divided: a second power-up divides the
    // settings as given again.
    m_alg->PowerUp();
    const PiaScheme* pia = static_cast<PiaScheme*>(scheme());
    EXPECT_EQ(pia->m_part.Start[1], 0x40000u);
    EXPECT_EQ(pia->m_stage[1][2], 2u);
    EXPECT_EQ(pia->m_stage[1][3], 1u);
}

// ---- "Samsung GBBM2 XSR" on the 16-bit geometry it needs ----

// Sector j of a composed page gets the code of its 512 bytes taken as
// 16-bit halves of 4-byte groups exchanged: E1 E0 (byte 11) E2 at chunk
// bytes 8-11.
Bytes WithSectorCodes(Bytes page)
{
    for (int j = 0; j < 4; ++j) {
        Bytes x(512);
        for (int k = 0; k < 512; k += 4) {
            x[k] = page[512 * j + k + 2];
            x[k + 1] = page[512 * j + k + 3];
            x[k + 2] = page[512 * j + k];
            x[k + 3] = page[512 * j + k + 1];
        }
        const Bytes e = GenM(x);
        u8* c = &page[2048 + 16 * j];
        c[8] = e[1];
        c[9] = e[0];
        c[10] = c[11];
        c[11] = e[2];
    }
    return page;
}

TEST_F(GbbmJob, Gbbm2XsrOnSixteenBitPages)
{
    geometry_use(kit_test::Geometry("x16"));
    LayoutSet(host(), kLayout);
    const std::vector<Part> parts = {{0x7, 0x1, 0x0, 0x30}, {0x8, 0x2, 0x30, 0x100}};
    PartitionsSet(host(), parts);
    host().feature_set("Partition Table Format start size", 0);
    factory_bad(kBad3);
    window_make(0, 17);
    power_up(0x106);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    const Bytes chunk = Swap16(LargeChunk());
    Bytes m(512, 0xFF);
    m[4] = 0x01;
    m[5] = 0xF8;
    m[6] = 0x00;
    m[7] = 0x00;
    Bytes mChunk(16, 0xFF);
    mChunk[4] = 0xFE;
    Bytes parti = Partitions(std::string("PARTI\0\0\0", 8).c_str(), parts);
    std::memcpy(parti.data(), "PARTI\0\0\0", 8);
    std::fill(parti.begin() + 16 + 16 * parts.size(), parti.end(), 0x00);
    parti = Swap16(parti);
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLanding3[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        ExpectBlocks(i, l, 0, 13, 990, used);
        const Bytes upcb = Swap16(Header("ULOCKPCH", l.ctl[1]));
        const Bytes lpcb = Swap16(Header("LOCKPCHD", l.ctl[2]));
        const Bytes m3 = Swap16(Map(l.unlocked_map)), m4 = Swap16(Map(l.locked_map, 0x00));
        EXPECT_EQ(
            dev_page(i, l.ctl[0], 0),
            WithSectorCodes(Composed({upcb, upcb, m, m}, false, {chunk, chunk, mChunk, mChunk})));
        EXPECT_EQ(dev_page(i, l.ctl[0], 1),
                  WithSectorCodes(Composed({m3, m3, HeaderOf(m3), HeaderOf(m3)}, false,
                                           {chunk, chunk, chunk, chunk})));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  WithSectorCodes(
                      Composed({lpcb, lpcb, parti, parti}, false, {chunk, chunk, chunk, chunk})));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  WithSectorCodes(Composed({m4, m4, HeaderOf(m4), HeaderOf(m4)}, false,
                                           {chunk, chunk, chunk, chunk})));
        ExpectBlank(i, l.ctl[0], 2);
        ExpectBlank(i, l.ctl[1]);
        ExpectBlank(i, l.ctl[2], 2);
        ExpectErased(i, 0, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 blk : {14u, 16u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
}

// ---- "XSR with ADI solution" ----

// Reserve 1004 .. 1023 at the image's and the device's end, unlocked area
// from 1000, two boot-code blocks. Socket 1: boot block 1, XSR blocks 9
// and 998 below the unlocked area, 1001 in it, the last block; socket 2: a
// boot padding block and the first reserve block; socket 3: seven bad
// blocks in the boot area, one more than its six padding blocks.
const kit_test::BadLists kBadAdi = {
    {{}, {1, 9, 998, 1001, 1023}, {3, 1004}, {1, 2, 3, 4, 5, 6, 7}}};
const Landing kLandingAdi[3] = {
    {{1004, 1005, 1006, 1007, 1023, 1022}, {}, {}, {}},
    {{1004, 1005, 1006, 1007, 1022, 1021},
     {{1, 2}, {9, 1020}, {998, 1019}, {1001, 1008}},
     {{1001, 4}},
     {{9, 16}, {998, 15}}},
    {{1005, 1006, 1007, 1008, 1023, 1022}, {}, {}, {}},
};

TEST_F(GbbmJob, AdiBootAreaXsrAreaAndControlPages)
{
    LayoutSet(host(), {1004, 20, 0, 1000});
    host().feature_set("BootCode SizeBlock", 2);
    const std::vector<Part> parts = {{0x1, 0x0, 0x0, 0x8}, {0x2, 0x0, 0x8, 0x3E0}};
    PartitionsSet(host(), parts);
    host().feature_set("Partition Table Format start size", 0);
    factory_bad(kBadAdi);
    // The boot area and the XSR area's first blocks, then its last blocks
    // and the control slots.
    window_make(0, 10);
    power_up(0xAC);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1010u);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    std::array<std::set<u32>, 3> used;
    for (int i = 0; i < 3; ++i) {
        ExpectBlocks(i, kLandingAdi[i], 0, 1, 0, used[i]);
        ExpectBlocks(i, kLandingAdi[i], 8, 9, 0, used[i]);
    }
    const auto firstPrograms = dev(0).counters().programs;
    window_make(996, 14);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_GT(dev(0).counters().programs, firstPrograms);
    const Bytes xsr = Partitions("XSRPARTI", parts);
    const Bytes empty = Map({});
    const Bytes ce = ChunkWith(AdiEcc8(empty));
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLandingAdi[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        ExpectBlocks(i, l, 996, 1003, 0, used[i]);
        used[i].insert(l.ctl.begin(), l.ctl.end());
        const Bytes upcb = Header("ULOCKPCH", l.ctl[3]);
        const Bytes lpcb = Header("LOCKPCHD", l.ctl[5]);
        const Bytes m3 = Map(l.unlocked_map), m4 = Map(l.locked_map);
        const Bytes cu = ChunkWith(AdiEcc8(upcb)), cl = ChunkWith(AdiEcc8(lpcb)),
                    cx = ChunkWith(AdiEcc8(xsr)), c3 = ChunkWith(AdiEcc8(m3)),
                    c4 = ChunkWith(AdiEcc8(m4));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  Composed({upcb, upcb, {}, {}}, false, {cu, cu, {}, {}}));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({m3, m3, empty, empty}, false, {c3, c3, ce, ce}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 0),
                  Composed({lpcb, lpcb, xsr, xsr}, false, {cl, cl, cx, cx}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 1),
                  Composed({m4, m4, empty, empty}, false, {c4, c4, ce, ce}));
        ExpectBlank(i, l.ctl[2], 2);
        ExpectBlank(i, l.ctl[4], 2);
        for (u32 slot : {0u, 1u, 3u, 5u})
            ExpectBlank(i, l.ctl[slot]);
        // The boot area's padding blocks are not programmed.
        ExpectErased(i, 0, 1023, used[i]);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 blk : {1006u, 1008u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
    EXPECT_TRUE(
        logged("There are too many bad blocks in BootLoader Area on the device need:7 "
               "blocks of padding on DUT1 \n"));
    EXPECT_EQ(dev(3).counters().programs, 0u);
}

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
