// Program, verify, erase, blank check and read on the plain path, run as
// jobs on four devices with different bad blocks, checked against what each
// device holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/RegisterBus.h"
#include "sim/FpgaMap.h"
#include "sim/SimHost.h"
#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kBlocks = 4;

// Under Skip, with these factory bad blocks, logical blocks 0-3 land on:
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{1}, {2}, {}, {1, 3}}};
const u32 kLanded[MAX_SOCKET_NUM][kBlocks] = {{0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 3}, {0, 2, 4, 5}};

class Job : public EngineJob {
protected:
    void power_up(u32 scheme = 1) {
        factory_bad(kBad);
        image_make(kBlocks);
        start(scheme);
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }

    // Every page of every logical block on its physical block of the socket.
    void expect_image_on(int dut, u32 skipLogical = ~0u) {
        for (u32 lb = 0; lb < kBlocks; ++lb) {
            if (lb == skipLogical)
                continue;
            for (u32 pg = 0; pg < 64; ++pg)
                ASSERT_EQ(page(dut, kLanded[dut][lb], pg), image_page(lb, pg))
                    << "DUT " << dut << " logical " << lb << " page " << pg;
        }
    }
    void program_and_verify() {
        EXPECT_EQ(paging().Program(m_window), OP_PASS);
        EXPECT_EQ(paging().Verify(m_window), OP_PASS);
        EXPECT_TRUE(host().miscompares().empty());
    }
    void expect_factory_marks_kept() {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : kBad[i])
                EXPECT_EQ(page(i, b, 0)[2048], 0x00) << "DUT " << i << " block " << b;
    }
};

TEST_F(Job, ProgramAndVerifyPlaceEachLogicalBlockOnItsSocketsGoodBlocks)
{
    power_up();
    program_and_verify();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        expect_image_on(i);
    expect_factory_marks_kept();
    EXPECT_TRUE(dev(2).page_erased(4, 0));  // nothing beyond the image
    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
}

// A program failure is reported with the address of the page that failed,
// also for the last page of the pass; the socket drops out, the others
// finish and verify.
struct ProgFailCase {
    const char* name;
    int dut;
    u32 blk, pg;  // physical
    u32 logical;
};

class ProgramFailure : public Job, public ::testing::WithParamInterface<ProgFailCase> {};

TEST_P(ProgramFailure, DropsTheSocketAndReportsTheFailingPage)
{
    const ProgFailCase& c = GetParam();
    dev(c.dut).faults().program_fail_pages.insert({c.blk, c.pg});
    power_up();
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::PROGRAM, static_cast<u8>(1u << c.dut),
                                          c.logical << 12 | c.pg, 0xC0}});
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    EXPECT_EQ(host().miscompares().size(), 1u);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (i != c.dut)
            expect_image_on(i);
}

INSTANTIATE_TEST_SUITE_P(Cases, ProgramFailure,
                         ::testing::Values(ProgFailCase{"MidImage", 2, 1, 5, 1},
                                           ProgFailCase{"LastPageOfThePass", 1, 4, 63, 3}),
                         [](const ::testing::TestParamInfo<ProgFailCase>& i) {
                             return std::string(i.param.name);
                         });

TEST_F(Job, ProgramWithNoSocketLeftReturnsItsOwnFailure)
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).faults().program_fail_blocks.insert(kLanded[i][0]);
    power_up();
    EXPECT_EQ(paging().Program(m_window), OP_PROG_FAIL);
    EXPECT_FALSE(host().socket_left());
}

TEST_F(Job, StopRequestEndsProgramWithAborted)
{
    power_up();
    host().stop_after(2);  // blocks 0 and 1, then the stop
    EXPECT_EQ(paging().Program(m_window), OP_ABORTED);
    // (the closing reset may cut the last page's program short)
    EXPECT_EQ(page(2, 1, 62), image_page(1, 62));
    EXPECT_TRUE(dev(2).page_erased(2, 0));
}

struct FlipCase {
    const char* name;
    u32 flips;
    u32 allowed;
    bool fails;
};

class VerifyFlips : public Job, public ::testing::WithParamInterface<FlipCase> {};

TEST_P(VerifyFlips, CountsBitErrorsAgainstTheAllowance)
{
    const FlipCase& c = GetParam();
    host().feature_set("Error bits allowed in one page", c.allowed);
    power_up();
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    dev(1).faults().read_flips_pages[{kLanded[1][2], 7}] = c.flips;
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    if (!c.fails) {
        EXPECT_TRUE(host().miscompares().empty());
        return;
    }
    ASSERT_EQ(host().miscompares().size(), 1u);
    const sim::MisCompareReport& r = host().miscompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(r.dut_mask, 0x2);
    EXPECT_EQ(r.address, 2u << 12 | 7);
    if (c.allowed) {
        // The byte at which the count went over the allowance.
        auto flips = dev(1).flip_positions(kLanded[1][2], 7, c.flips);
        u32 last = 0;
        for (const auto& f : flips)
            last = std::max(last, f.first);
        char line[128];
        std::snprintf(line, sizeof line,
                      "Dut#1 found ErrorBits#%u till byte#%u (in one page), block=#2, page=#7\n",
                      c.flips, last);
        EXPECT_TRUE(logged(line)) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VerifyFlips,
                         ::testing::Values(FlipCase{"OneFlipNoAllowance", 1, 0, true},
                                           FlipCase{"TwoFlipsAllowedTwo", 2, 2, false},
                                           FlipCase{"ThreeFlipsAllowedTwo", 3, 2, true}),
                         [](const ::testing::TestParamInfo<FlipCase>& i) {
                             return std::string(i.param.name);
                         });

// Full-device erase under Skip: bad blocks keep their marks on the sockets
// where they are bad, a failing block drops its socket.
TEST_F(Job, EraseProtectsBadBlocksAndReportsAFailingBlock)
{
    power_up();
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    dev(0).faults().erase_fail_blocks.insert(3);
    select_only(0, {0, 1, 2, 3, 4, 5});
    EXPECT_EQ(flash().Erase(), OP_PASS);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::ERASE, 0x1, 3u << 12, 0xC0}});
    expect_factory_marks_kept();
    for (int i = 1; i < MAX_SOCKET_NUM; ++i) {
        for (u32 b = 0; b < 6; ++b) {
            bool bad = std::find(kBad[i].begin(), kBad[i].end(), b) != kBad[i].end();
            if (!bad) {
                EXPECT_TRUE(dev(i).page_erased(b, 0)) << "DUT " << i << " block " << b;
            }
        }
    }
    EXPECT_EQ(host().enabled_dut_mask(), 0xE);  // the protected sockets are back on
}

TEST_F(Job, BlankCheckFindsOneProgrammedByte)
{
    power_up();
    std::vector<u8> raw(2112, 0xFF);
    raw[100] = 0xEF;
    dev(3).page_set(2, 10, raw);  // logical block 1 of DUT 3 (block 1 is bad there)
    select_only(1, {0, 1});
    EXPECT_EQ(flash().BlankCheck(), OP_PASS);
    // Block and page; the word's index is not added into the page field.
    ExpectReports(host().miscompares(), {{AlgorithmTypes::BLANKCHECK, 0x8, 1u << 12 | 10, 0xFFFF}});
}

TEST_F(Job, ReadBringsTheReadSocketsBlocksBackIntoTheWindow)
{
    power_up();
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    // The host's read socket: DUT 3 (socket 1), the one with the most skips.
    u16 reg = platform::reg_read16(sim::fpga_map::DUT);
    platform::reg_write16(sim::fpga_map::DUT, static_cast<u16>((reg & ~0x0300) | 3 << 8));
    std::vector<u8> back(m_image.size(), 0x00);
    ImagePageInfo w = m_window;
    w.beg_data_p = back.data();
    w.end_data_p = back.data() + back.size() - 1;
    EXPECT_EQ(paging().Read(w), OP_PASS);
    EXPECT_TRUE(back == m_image);
}

// A scheme that names no physical block for a socket (0xFFFFFFFF): that
// socket sits the block out instead of having the row address wrap onto
// its last block; the others program, verify and erase it.
TEST_F(Job, SocketWithoutAPhysicalBlockSitsTheBlockOut)
{
    recorder().outside_dut = 2;
    recorder().outside_blk = 1;
    power_up(kRecorderId);
    program_and_verify();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        expect_image_on(i, i == 2 ? 1 : ~0u);
    EXPECT_TRUE(dev(2).page_erased(1023, 0));
    EXPECT_TRUE(dev(2).page_erased(1, 0));
    EXPECT_NE(rt::debug_text().find("has no physical block on DUT3"), std::string::npos);

    recorder().scheme_erase = true;
    select_only(0, {0, 1});
    prog().counters_reset();
    EXPECT_EQ(flash().Erase(), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(dev(2).counters().erases, 1u);  // logical 0 only
    EXPECT_EQ(dev(0).counters().erases, 2u);
    EXPECT_EQ(host().enabled_dut_mask(), 0xF);
}

// One buffer per socket: each socket gets its own bytes, a socket without a
// buffer skips the page; verify compares each socket with its own buffer.
TEST_F(Job, PerSocketPagesLandOnTheirOwnSockets)
{
    recorder().per_dut_blk = 2;
    recorder().null_dut = 1;
    recorder().null_page = 9;
    power_up(kRecorderId);
    program_and_verify();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 pg = 0; pg < 64; ++pg) {
            std::vector<u8> want = image_page(2, pg);
            want[0] = static_cast<u8>(0xD0 + i);
            if (i == 1 && pg == 9)
                EXPECT_TRUE(dev(i).page_erased(kLanded[i][2], pg));
            else
                ASSERT_EQ(page(i, kLanded[i][2], pg), want) << "DUT " << i << " page " << pg;
        }
    }
    std::vector<u8> wrong = page(0, kLanded[0][2], 4);
    wrong[700] ^= 0x10;
    dev(0).page_set(kLanded[0][2], 4, wrong);
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::VERIFY, 0x1, 2u << 12 | 4, 0}});
}

// Blocks the scheme wants before the image: one from the image, taken out
// of the program map for the pass and put back at the next power-up, and
// one beyond the image, programmed blank.
TEST_F(Job, PreProgrammedBlocksGoFirstAndLeaveTheMapAsTheyFoundIt)
{
    recorder().preprog = {{1, {{10, 11, 12, 13}}}, {5, {{20, 21, 20, 21}}}};
    power_up(kRecorderId);
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_FALSE(host().block_selected(1, 1));
    EXPECT_TRUE(host().block_selected(1, 5));
    const u32 at[MAX_SOCKET_NUM] = {10, 11, 12, 13};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 pg = 0; pg < 64; ++pg)
            ASSERT_EQ(page(i, at[i], pg), image_page(1, pg)) << "DUT " << i << " page " << pg;
        // The pass itself left logical block 1 alone.
        EXPECT_TRUE(dev(i).page_erased(kLanded[i][1], 0)) << "DUT " << i;
        EXPECT_EQ(page(i, kLanded[i][2], 0), image_page(2, 0)) << "DUT " << i;
    }
    EXPECT_EQ(dev(0).block_ops(20), 64u);  // programmed, with 0xFF
    m_alg->PowerDown();
    m_alg->PowerUp();
    EXPECT_TRUE(host().block_selected(1, 1));
}

// An image page that would write a bad-block mark (spare byte 0 of a mark
// page) is refused while "Check BB Marker In DataFile" is on, and
// programmed as it is when the setting is 0.
class ImageMark : public Job, public ::testing::WithParamInterface<bool> {};

TEST_P(ImageMark, IsRefusedUnlessTheCheckIsOff)
{
    const bool check = GetParam();
    host().feature_set("Check BB Marker In DataFile", check ? 1 : 0);
    power_up();
    m_image[(static_cast<size_t>(2) * 64 + 1) * 2112 + 2048] = 0x00;  // block 2, page 1
    if (check) {
        try {
            paging().Program(m_window);
            ADD_FAILURE() << "programmed";
        } catch (const sim::HostError& e) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.message, "m_DataWidth = 8, m_bUse8BitBadBlockMarking = 0, "
                                 "adjustedBBMarkOffset = 0, m_BadBlkmarkOffset = 0\n");
        }
        EXPECT_TRUE(logged("Datafile has invalid bad block mark: blk=2, page=1\n"));
    } else {
        EXPECT_EQ(paging().Program(m_window), OP_PASS);
        EXPECT_EQ(page(1, kLanded[1][2], 1)[2048], 0x00);
    }
}

INSTANTIATE_TEST_SUITE_P(CheckOnAndOff, ImageMark, ::testing::Bool());

// Free pages (all 0xFF) are left out. The window sits at block 200 because
// the module keeps the last block it looked at for its whole life.
TEST_F(Job, FreePagesAreNotProgrammed)
{
    host().feature_set("Skip Free Pages", 1);
    power_up(0);
    for (u32 pg = 40; pg < 64; ++pg)
        std::fill_n(m_image.begin() + (static_cast<size_t>(2) * 64 + pg) * 2112, 2112, 0xFF);
    m_window.beg_blk = 200;
    m_window.img_offset_lo = 200 * 64 * 2112;
    prog().counters_reset();
    program_and_verify();
    EXPECT_EQ(dev(2).counters().programs, kBlocks * 64 - 24);
    for (u32 lb = 0; lb < kBlocks; ++lb)
        for (u32 pg = 0; pg < 64; ++pg)
            ASSERT_EQ(page(2, 200 + lb, pg), image_page(lb, pg)) << "block " << lb << " page " << pg;
    EXPECT_TRUE(logged("Disable VQ as Skip Free Pages enabled.\n"));
}

}  // namespace
}  // namespace engine_test
