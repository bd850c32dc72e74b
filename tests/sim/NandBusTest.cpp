// The simulated devices behind the FPGA's processor-driven cycles: every
// case drives the register bus as the system does and checks what the
// devices hold or answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"
#include "sim/Bench.h"
#include "sim/FpgaMap.h"
#include "tests/sim/SimTestData.h"

namespace {

using sim::fpga_map::GANG_PORT;
using sim::fpga_map::READBACK0;
using sim::fpga_map::SINGLE_PORT;
using sim::fpga_map::SKT_DATA0;
using sim::fpga_map::SKT_ENABLE;

using simtest::pattern;
using simtest::PAGE;
using simtest::PPB;

// Fixture for all cases here. Results of compare and wait_ready are socket masks in which bit i
// stands for DUT i, so 0 means that all sockets agree or are ready, and 0xA names DUTs 1 and 3.
class NandBus : public sim::Bench {
protected:
    void SetUp() override { bus_setup(); }

    // Programs the same data at rows[i] on socket i. It returns right after the confirm command
    // with the devices still busy, so callers must wait before they check the result.
    void program_each(const u32 rows[4], const std::vector<u8>& d) {
        cmd(0x80);
        page_addr_each(rows);
        for (u8 b : d) data(b);
        cmd(0x10);
    }
    void program(u32 row, const std::vector<u8>& d) {
        const u32 rows[4] = {row, row, row, row};
        program_each(rows, d);
    }
    // The address cycles take a row, so the block number is scaled to the row of its first page.
    // Like the program helpers, this does not wait for the end.
    void erase(u32 block) {
        cmd(0x60);
        page_addr(block * PPB, 0, true);
        cmd(0xD0);
    }
    // Page read on all sockets, up to the data-out mode at the column.
    void read_setup(u32 row, u32 col = 0) {
        cmd(0x00);
        page_addr(row, col);
        cmd(0x30);
        // On a timeout the assertion leaves only this helper: the test is marked failed, but its
        // body goes on.
        ASSERT_EQ(wait_ready(3000), 0);
        // Waiting leaves the devices answering status. This second 0x00 returns them to data
        // output without starting another read.
        cmd(0x00);
    }
    std::vector<u8> read_single(int dut, u32 row, u32 n = PAGE) {
        // Bits 8 and 9 choose the socket seen through the single port, so DUT 2 gives 0x200. The
        // other bits are kept, and the choice stays in force after the call.
        platform::reg_write16(sim::fpga_map::DUT,
                              static_cast<u16>((platform::reg_read16(sim::fpga_map::DUT) & ~0x300) | dut << 8));
        read_setup(row);
        std::vector<u8> out(n);
        for (u32 i = 0; i < n; ++i) out[i] = static_cast<u8>(platform::reg_read16(SINGLE_PORT));
        return out;
    }
    // The program status as the engine checks it: ready, not protected, pass.
    u16 status_failing() {
        cmd(0x70);
        // Only bits 7, 6 and 0 count: 0xC0 matches, while 0xC1 (failed) and 0x40 (protected) set
        // the socket's bit.
        return compare(0xC0, static_cast<u16>(~0xC1));
    }
};

TEST_F(NandBus, GangBurstProgramsTheSamePageOnEverySocket) {
    const u32 row = 5 * PPB + 3;
    program(row, pattern(1));
    EXPECT_EQ(wait_ready(800), 0);
    EXPECT_EQ(status_failing(), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page(i, 5, 3), pattern(1)) << "DUT " << i;
        EXPECT_TRUE(dev(i).page_erased(5, 2)) << "DUT " << i;
    }
    // Programming again only clears bits.
    std::vector<u8> second(PAGE, 0x0F);
    // No erase comes in between, so the result is the AND of both patterns: a byte 0xA7 would
    // become 0x07.
    program(row, second);
    ASSERT_EQ(wait_ready(800), 0);
    std::vector<u8> both = pattern(1);
    for (u8& b : both) b &= 0x0F;
    EXPECT_EQ(page(2, 5, 3), both);
    // The same page once more, this time through the read cycles and the single port instead of
    // straight from the device's array.
    EXPECT_EQ(read_single(2, row), both);
}

TEST_F(NandBus, EachSocketGetsItsOwnAddressInTheSameCycle) {
    // Four different rows, up to page 2 of the last block, 1023. The inner loop below checks that
    // no device also took another socket's row.
    const u32 rows[4] = {10 * PPB, 11 * PPB + 1, 700 * PPB + 63, 1023 * PPB + 2};
    program_each(rows, pattern(2));
    ASSERT_EQ(wait_ready(800), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(page(i, rows[i] / PPB, rows[i] % PPB), pattern(2)) << "DUT " << i;
        for (int j = 0; j < 4; ++j)
            if (j != i) {
                EXPECT_TRUE(dev(i).page_erased(rows[j] / PPB, rows[j] % PPB)) << "DUT " << i;
            }
    }
    // Only DUT 1 was programmed in block 11, and DUT 0's page in block 10 must survive the erase.
    erase(11);  // the same block number on every socket
    ASSERT_EQ(wait_ready(10000), 0);
    EXPECT_TRUE(dev(1).page_erased(11, 1));
    EXPECT_EQ(page(0, 10, 0), pattern(2));
}

TEST_F(NandBus, PerSocketDataAndCompareFlagExactlyTheDifferingSockets) {
    // One data cycle carrying each socket's own byte, then the rest gang.
    const u8 first[4] = {0x11, 0x22, 0x11, 0x44};
    cmd(0x80);
    page_addr(3 * PPB);
    for (int i = 0; i < 4; ++i) platform::reg_write16(SKT_DATA0 + 2 * i, first[i]);
    // While enabled, a data cycle takes each socket's byte from its own register, so the 0 given
    // to data() reaches no device. Clearing the register returns the 0x5A cycle to gang data.
    platform::reg_write16(SKT_ENABLE, 0xFFFF);
    data(0);
    platform::reg_write16(SKT_ENABLE, 0);
    data(0x5A);
    cmd(0x10);
    ASSERT_EQ(wait_ready(800), 0);

    read_setup(3 * PPB);
    EXPECT_EQ(compare(0x11, 0xFF00), 0xA) << "DUTs 1 and 3 hold other bytes";
    // The readback registers hold what each socket gave in the last compare. Reading them does not
    // move the devices on, so the next compare sees byte 1, the 0x5A.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(platform::reg_read16(READBACK0 + 2 * i), first[i]) << "DUT " << i;
    EXPECT_EQ(compare(0x5A, 0xFF00), 0);
    EXPECT_EQ(compare(0xFF, 0xFF00), 0) << "the rest of the page is erased";
    // Masked bits do not count.
    EXPECT_EQ(compare(0x00, 0xFFFF), 0);

    // With bit 0x8 of the address-mode register each socket is compared with
    // its own data register.
    read_setup(3 * PPB);
    const u8 expect[4] = {0x11, 0x22, 0x33, 0x44};
    for (int i = 0; i < 4; ++i) platform::reg_write16(SKT_DATA0 + 2 * i, expect[i]);
    platform::reg_write16(sim::fpga_map::ADDR_MODE, 0x18);
    platform::reg_write16(sim::fpga_map::COMPARE_MASK, 0xFF00);
    // DUT 2 holds 0x11 but its register expects 0x33, which gives bit 2, or 0x4. This reads the
    // port directly because the expected values now come from the socket registers.
    EXPECT_EQ(platform::reg_read16(GANG_PORT), 0x4) << "only DUT 2 differs from its own byte";
    // Back to comparing all sockets with the common value.
    platform::reg_write16(sim::fpga_map::ADDR_MODE, 0x10);
}

TEST_F(NandBus, StatusPollSeesBusyUntilTheDeviceTimeHasPassed) {
    program(0, pattern(3));
    cmd(0x70);
    EXPECT_EQ(compare(0x40, static_cast<u16>(~0x40)), 0xF) << "all four busy right after the confirm";
    simclock::advance_us(150);
    // The compare value and mask are still set and the devices still answer status, so a bare port
    // read is a full poll. After the next step 210 us have passed and the 200 us program is over.
    EXPECT_EQ(platform::reg_read16(GANG_PORT), 0xF) << "200 us program not over after 150 us";
    simclock::advance_us(60);
    EXPECT_EQ(platform::reg_read16(GANG_PORT), 0);
    // A socket that was switched off takes no cycles and shows no bit.
    sockets(0x5);
    program(PPB, pattern(3));
    EXPECT_EQ(wait_ready(800), 0);
    EXPECT_TRUE(dev(1).page_erased(1, 0));
    EXPECT_EQ(page(2, 1, 0), pattern(3));
}

// The engine's poll counts, with one gang read and a 10-round idle loop
// per poll, cover the default busy times with margin.
TEST_F(NandBus, PollCountsCoverTheBusyTimes) {
    // Each entry starts one operation without waiting for it. `polls` is the limit within which it
    // has to finish.
    struct Op {
        const char* what;
        u32 polls;
        std::function<void()> start;
    };
    const Op ops[] = {
        {"program", 800, [this] { program(2 * PPB, pattern(4)); }},
        {"erase", 10000, [this] { erase(2); }},
        {"read", 3000, [this] { cmd(0x00); page_addr(2 * PPB); cmd(0x30); }},
        {"reset", 5000, [this] { cmd(0xFF); }},
        {"reset aborting a program", 5000, [this] { program(3 * PPB, pattern(4)); cmd(0xFF); }},
    };
    for (const Op& op : ops) {
        op.start();
        // Taken after the start, so only the time spent polling is measured.
        u64 t0 = simclock::now_ns();
        EXPECT_EQ(wait_ready(op.polls), 0) << op.what;
        u64 spent = simclock::now_ns() - t0;
        EXPECT_GT(spent, 1000u) << op.what << ": the device was busy";
        // Allows 1100 ns per poll. For a program, 800 polls make 880 us, so the wait must stay
        // below 440 us.
        EXPECT_LT(spent * 2, op.polls * 1100ull) << op.what << ": less than half the polls used";
    }
    EXPECT_TRUE(dev(0).page_erased(3, 0)) << "the aborted program wrote nothing";
    // Two of the entries send 0xFF; the second one arrives while a program is still running.
    EXPECT_EQ(dev(0).counters().resets, 2u);
}

TEST_F(NandBus, ReadIdWrongIdAndEmptySocket) {
    dev(1).id_set({0xAD, 0xDA, 0x10, 0x95});
    prog().socket_empty(3);
    cmd(0x90);
    addr(0x00);
    // Each compare consumes one ID byte on all sockets. DUT 1 shares the first byte, 0xAD, and
    // differs from the second on (0xDA against 0xF1), which adds its bit 0x2 to the empty socket's
    // 0x8.
    EXPECT_EQ(compare(0xAD, 0xFF00), 0x8) << "first byte: only the empty socket differs";
    EXPECT_EQ(compare(0xF1, 0xFF00), 0xA) << "second byte: wrong ID and empty socket";
    EXPECT_EQ(compare(0x80, 0xFF00), 0xA);
    // The empty socket's floating bus reads ready with the fail bit set.
    program(0, pattern(5));
    EXPECT_EQ(wait_ready(800), 0);
    EXPECT_EQ(status_failing(), 0x8);
}

TEST_F(NandBus, BusyDeviceIgnoresCommandsAndGivesNoValidData) {
    program(4 * PPB, pattern(6));
    ASSERT_EQ(wait_ready(800), 0);
    // Starts a page read and deliberately does not wait, so the next steps meet busy devices.
    cmd(0x00);
    page_addr(4 * PPB);
    cmd(0x30);
    // Data out before the page register is loaded is not the page.
    EXPECT_EQ(compare(pattern(6)[0], 0xFF00), 0xF);
    const u64 ignored = dev(0).counters().ignored_busy;
    cmd(0x90);  // ignored while busy
    EXPECT_EQ(dev(0).counters().ignored_busy, ignored + 1);
    ASSERT_EQ(wait_ready(3000), 0);
    cmd(0x00);
    // Starting at byte 0 shows that neither the early compare nor the ignored 0x90 moved the
    // column or replaced the page register.
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(compare(pattern(6)[i], 0xFF00), 0) << "byte " << i;
}

TEST_F(NandBus, WriteProtectKeepsTheDevicesUnchanged) {
    prog().write_protect_pin(true);
    program(0, pattern(7));
    // The wait succeeds even though nothing was programmed: a protected device still reports
    // ready, and only the full status check shows the refusal.
    EXPECT_EQ(wait_ready(800), 0);
    EXPECT_EQ(status_failing(), 0xF) << "status bit 7 shows the protection";
    erase(0);
    // One refused program and one refused erase.
    EXPECT_EQ(dev(2).counters().protected_ops, 2u);
    EXPECT_TRUE(dev(2).page_erased(0, 0));
    prog().write_protect_pin(false);
    EXPECT_EQ(status_failing(), 0);
}

TEST_F(NandBus, ChipEnableHighDeselectsInLegacyLayout) {
    platform::reg_write32(sim::fpga_map::CONTROL, 0x5);  // DUTs 0 and 2 deselected
    program(0, pattern(8));
    ASSERT_EQ(wait_ready(800), 0);
    // A bus pulled up to 0xFF has the ready bit set, so the wait above passes, but its fail bit is
    // set as well and the status check flags DUTs 0 and 2.
    EXPECT_EQ(status_failing(), 0x5) << "deselected sockets leave the bus to its pull-ups";
    EXPECT_TRUE(dev(0).page_erased(0, 0));
    EXPECT_EQ(page(1, 0, 0), pattern(8));
    // Standard layout: the host's chip-enable pin selects all sockets.
    platform::reg_write16(sim::fpga_map::ADDR_MODE, 0);
    prog().chip_enable_pin(false);
    // With the host's pin off no device takes these cycles, so there is nothing to wait for before
    // the check.
    program(PPB, pattern(8));
    EXPECT_TRUE(dev(1).page_erased(1, 0));
    prog().chip_enable_pin(true);
    program(PPB, pattern(8));
    ASSERT_EQ(wait_ready(800), 0);
    EXPECT_EQ(page(0, 1, 0), pattern(8));
}

// Each device fault as the system sees it through the bus.
TEST_F(NandBus, FaultsShowThroughTheBus) {
    // Faults are keyed by block and page, or by block alone. DUT 2's entry lets its first
    // operation on block 20 pass and fails those from the second on.
    dev(0).faults().program_fail_pages.insert({20, 1});
    dev(1).faults().no_stick_pages.insert({20, 1});
    dev(2).faults().bad_from_op[20] = 2;
    dev(3).faults().erase_fail_blocks.insert(21);

    program(20 * PPB + 1, pattern(9));
    ASSERT_EQ(wait_ready(800), 0);
    EXPECT_EQ(status_failing(), 0x1) << "program fail on DUT 0; the silent one passes";
    EXPECT_TRUE(dev(0).page_erased(20, 1));
    EXPECT_TRUE(dev(1).page_erased(20, 1)) << "did not stick";
    EXPECT_EQ(page(2, 20, 1), pattern(9));
    read_setup(20 * PPB + 1);
    // DUT 0's page is erased too and may also differ, so the result is masked down to DUT 1's bit.
    EXPECT_EQ(compare(pattern(9)[0], 0xFF00) & 0x2, 0x2) << "only verify finds the silent failure";

    program(20 * PPB + 2, pattern(9));  // DUT 2's second operation on block 20
    ASSERT_EQ(wait_ready(800), 0);
    // DUT 0's fault belongs to page 1 alone, so at page 2 only DUT 2 fails.
    EXPECT_EQ(status_failing(), 0x4);

    erase(21);
    ASSERT_EQ(wait_ready(10000), 0);
    EXPECT_EQ(status_failing(), 0x8);
    erase(20);
    ASSERT_EQ(wait_ready(10000), 0);
    EXPECT_EQ(status_failing(), 0x4) << "block 20 stays bad on DUT 2";
}

TEST_F(NandBus, BitFlipsOnReadCountAsBitErrors) {
    program(30 * PPB, pattern(10));
    ASSERT_EQ(wait_ready(800), 0);
    // Five flips on this one page of DUT 1, against two on whichever page DUT 3 reads.
    dev(1).faults().read_flips_pages[{30, 0}] = 5;
    dev(3).faults().read_flips = 2;
    u32 bits[4] = {0, 0, 0, 0};
    read_setup(30 * PPB);
    for (u32 j = 0; j < PAGE; ++j) {
        u16 mism = compare(pattern(10)[j], 0xFF00);
        // The compare only tells which sockets differ. For those, the readback byte XORed with the
        // wanted one gives the wrong bits: 0x58 against 0x5A counts as one.
        for (int i = 0; i < 4; ++i)
            if (mism & (1u << i))
                bits[i] += static_cast<u32>(__builtin_popcount((platform::reg_read16(READBACK0 + 2 * i) ^ pattern(10)[j]) & 0xFF));
    }
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[1], 5u);
    EXPECT_EQ(bits[2], 0u);
    EXPECT_EQ(bits[3], 2u);
    EXPECT_EQ(page(1, 30, 0), pattern(10)) << "flips are on the read path only";
}

TEST_F(NandBus, StuckBusyDeviceTimesOut) {
    dev(2).faults().stuck_busy = true;
    cmd(0xFF);
    // The result names the sockets still busy when the polls run out; the other three have
    // finished.
    EXPECT_EQ(wait_ready(5000), 0x4);
    program(0, pattern(11));
    EXPECT_EQ(wait_ready(800), 0x4);
    EXPECT_TRUE(dev(2).page_erased(0, 0));
    EXPECT_EQ(page(1, 0, 0), pattern(11));
}

TEST_F(NandBus, FactoryMarksReadWhereTheMarkScanLooks) {
    dev(0).mark_bad(7);
    // The mark is given as page, spare byte and value.
    dev(3).mark_bad(9, {{1, 0, 0x3C}});  // page 1 only
    dev(2).mark_bad(8, {{0, 5, 0x00}});  // a mark at another spare byte
    struct Case {
        u32 block, page;
        u16 bad;
    };
    const Case cases[] = {{7, 0, 0x1}, {7, 1, 0x1}, {9, 0, 0x0}, {9, 1, 0x8}, {8, 0, 0x0}, {6, 0, 0x0}};
    for (const Case& c : cases) {
        // Column 2048 is the first spare byte, just behind the 2048 data bytes of the page.
        read_setup(c.block * PPB + c.page, 2048);
        // Anything but 0xFF counts as a mark, so 0x3C is found as well as 0x00. Block 8's mark at
        // spare byte 5 is not seen from this column.
        EXPECT_EQ(compare(0xFFFF, 0xFF00), c.bad) << "block " << c.block << " page " << c.page;
    }
    EXPECT_EQ(dev(0).marked_bad_blocks(), std::vector<u32>{7});
    EXPECT_EQ(dev(3).marked_bad_blocks(), std::vector<u32>{9});
    // The scan finds this mark only when told to look at spare byte 5, while the factory list
    // holds the block in any case.
    EXPECT_EQ(dev(2).marked_bad_blocks(5), std::vector<u32>{8});
    EXPECT_EQ(dev(2).factory_bad_blocks().count(8), 1u);
}

TEST_F(NandBus, DumpAndLoadAreRawPages) {
    program(PPB + 2, pattern(12));
    ASSERT_EQ(wait_ready(800), 0);
    std::vector<u8> raw = prog().dump(1);
    ASSERT_EQ(raw.size(), 1024ull * PPB * PAGE);
    const std::vector<u8> want = pattern(12);
    // A dump holds the pages in row order, spare bytes included, so page 2 of block 1 starts at
    // (PPB + 2) * PAGE.
    EXPECT_TRUE(std::equal(want.begin(), want.end(), raw.begin() + (PPB + 2) * PAGE));
    raw[5 * PPB * PAGE + 2048] = 0x00;  // a mark on block 5
    prog().load(3, raw);
    EXPECT_EQ(page(3, 1, 2), pattern(12));
    EXPECT_EQ(prog().bad_blocks(3), std::vector<u32>{5});
}

TEST_F(NandBus, OtpAreaOfATestDeviceDefinition) {
    sim::NandParams p;
    p.otp_entry = {0x29, 0x17, 0x04, 0x19};
    p.otp_pages = 4;
    for (int i = 0; i < 4; ++i) prog().socket_fill(i, p);
    // The entry bytes go out as four commands. From then on a row number selects an OTP page, so
    // program(2, ...) writes OTP page 2 and not page 2 of block 0.
    for (u8 c : p.otp_entry) cmd(c);
    program(2, pattern(13));
    ASSERT_EQ(wait_ready(800), 0);
    EXPECT_TRUE(dev(0).in_otp_mode());
    EXPECT_EQ(dev(0).otp_page(2), pattern(13));
    EXPECT_TRUE(dev(0).page_erased(0, 2)) << "the main array is untouched";
    cmd(0xFF);  // reset leaves the OTP area
    ASSERT_EQ(wait_ready(5000), 0);
    EXPECT_FALSE(dev(0).in_otp_mode());
    // Entering again after the reset shows that the OTP data outlives the mode.
    for (u8 c : p.otp_entry) cmd(c);
    read_setup(2);
    EXPECT_EQ(compare(pattern(13)[0], 0xFF00), 0);
    EXPECT_EQ(compare(pattern(13)[1], 0xFF00), 0);
}

// Other geometries through test device definitions: a 16-bit device and a
// small-page device, each with its own address cycles.
TEST_F(NandBus, OtherGeometries) {
    sim::NandParams x16;
    x16.geo.bus_width = 16;
    x16.geo.page_words = 1024;
    x16.geo.spare_words = 32;
    sim::NandParams small;
    // 4096 blocks of 32 pages, each 512 + 16 bytes, on an 8-bit bus.
    small.geo = {4096, 32, 512, 16, 8};
    struct Case {
        const char* what;
        const sim::NandParams* params;
        std::vector<u8> cycles;  // address cycles of block 3 page 1, column 0
        u32 row;
    };
    const Case cases[] = {
        {"x16 large page", &x16, {0, 0, 3 * 64 + 1, 0}, 3 * 64 + 1},
        {"x8 small page", &small, {0, 3 * 32 + 1, 0, 0}, 3 * 32 + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prog().socket_fill(0, *c.params);
        // Only socket 0 got the new device. The others stay out, since they expect different
        // address cycles.
        sockets(0x1);
        const sim::NandGeometry& g = c.params->geo;
        const u32 words = g.page_words + g.spare_words;
        cmd(0x80);
        for (u8 a : c.cycles) addr(a);
        // Word 1 is 0x0101 + 0x1234 = 0x1335. An 8-bit device keeps only the low byte, 0x35.
        for (u32 j = 0; j < words; ++j) data(static_cast<u16>(j * 0x0101 + 0x1234));
        cmd(0x10);
        ASSERT_EQ(wait_ready(800), 0);
        std::vector<u8> p = dev(0).page(c.row / g.pages_per_block, c.row % g.pages_per_block);
        ASSERT_EQ(p.size(), g.page_bytes());
        if (g.bus_width == 16) {
            EXPECT_EQ(p[2], 0x13);  // word 1 = 0x1335, first byte first
            EXPECT_EQ(p[3], 0x35);
        } else {
            EXPECT_EQ(p[1], 0x35);
        }
        cmd(0x00);
        for (u8 a : c.cycles) addr(a);
        // A small-page device starts its read after the last address cycle and takes no confirm
        // command.
        if (!g.small_page()) cmd(0x30);
        ASSERT_EQ(wait_ready(3000), 0);
        cmd(0x00);
        // The 16-bit device is compared on the full word, the 8-bit one on the low byte alone.
        const u16 mask = g.bus_width == 16 ? 0 : 0xFF00;
        for (u32 j = 0; j < 4; ++j) EXPECT_EQ(compare(static_cast<u16>(j * 0x0101 + 0x1234), mask), 0) << j;
    }
    // Hardware byte swap turns the bytes of 16-bit data cycles around, both
    // ways (a status read too, so the swap is off for the poll).
    prog().socket_fill(0, x16);
    // Bit 0x800 is the swap. Without it 0xA1B2 would be stored as A1, B2, so the reversed order in
    // the array proves that it acted on the write.
    platform::reg_write16(sim::fpga_map::DUT, 0x1800);
    cmd(0x80);
    for (u8 a : {0, 0, 0, 0}) addr(a);
    data(0xA1B2);
    cmd(0x10);
    platform::reg_write16(sim::fpga_map::DUT, 0x1000);
    ASSERT_EQ(wait_ready(800), 0);
    EXPECT_EQ(dev(0).page(0, 0)[0], 0xB2);
    EXPECT_EQ(dev(0).page(0, 0)[1], 0xA1);
    cmd(0x00);
    for (u8 a : {0, 0, 0, 0}) addr(a);
    cmd(0x30);
    ASSERT_EQ(wait_ready(3000), 0);
    cmd(0x00);
    platform::reg_write16(sim::fpga_map::DUT, 0x1800);
    // The device holds B2, A1, and the swap on the read turns it back into 0xA1B2, compared here
    // on all 16 bits.
    EXPECT_EQ(compare(0xA1B2, 0), 0);
}

}  // namespace
