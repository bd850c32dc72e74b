// The accelerated FPGAs: page state machine runs, result registers, the
// fast-mode page RAM and its mass-storage loader, and the registers the
// self-tests read back. All through the register bus.
#include <gtest/gtest.h>

#include <vector>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"
#include "sim/Bench.h"
#include "sim/FpgaMap.h"
#include "tests/sim/SimTestData.h"

namespace {

using namespace sim::fpga_map;
using platform::reg_read16;
using platform::reg_read32;
using platform::reg_write16;
using platform::reg_write32;

using simtest::pattern;
using simtest::PAGE;
using simtest::PPB;

class StateMachine : public sim::Bench {
protected:
    void SetUp() override { start(sim::FpgaKind::accelerated(0xF116, 6)); }

    void start(sim::FpgaKind kind) {
        rebuild(kind);
        bus_setup();
        reg_write32(SM_CONFIG, 4 | 0x10 | 0x300);  // 4 address cycles, 00..30 read, 8-bit bus
    }
    // The five address words of style 2, one byte per socket (DUT 0 lowest).
    void addresses_each(const u32 rows[4], bool second) {
        u32 w[5] = {0, 0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            w[2] |= (rows[i] & 0xFF) << (8 * i);
            w[3] |= ((rows[i] >> 8) & 0xFF) << (8 * i);
            w[4] |= ((rows[i] >> 16) & 0xFF) << (8 * i);
        }
        for (int k = 0; k < 5; ++k) reg_write32(ADDR_SETS + (second ? 0x20 : 0) + 4 * k, w[k]);
    }
    void addresses(u32 row, bool second = false) {
        const u32 rows[4] = {row, row, row, row};
        addresses_each(rows, second);
    }
    void buffer(RegAddr at, const std::vector<u8>& d) {
        for (u32 j = 0; j < d.size(); j += 4)
            reg_write32(at + j, static_cast<u32>(d[j]) << 24 | d[j + 1] << 16 | d[j + 2] << 8 | d[j + 3]);
    }
    // Starts a run (0x100 program, 0x200 compare) and waits for its end;
    // returns the status byte.
    u32 run(u32 start_bit, u32 words = PAGE, bool second = false) {
        reg_write32(SM_COUNT, words | (second ? 0x20000000u | 0x4000u << 16 : 0));
        reg_write32(SM_CTRL, reg_read32(SM_CTRL) | 0x20000 | start_bit);
        EXPECT_EQ(reg_read32(SM_CTRL) & 1, 1u) << "busy right after the start";
        for (int i = 0; i < 1000000 && (reg_read32(SM_CTRL) & 0xFF) == 1; ++i) simclock::advance_ns(1000);
        return reg_read32(SM_CTRL) & 0xFF;
    }
};

TEST_F(StateMachine, ProgramAndCompareRunsWithATimedOutSocket) {
    dev(2).faults().stuck_busy = true;
    addresses(40 * PPB + 7);
    buffer(BRAM1, pattern(1));
    const u32 status = run(0x100);
    EXPECT_EQ(status, 0x40u) << "DUT 2 timed out, the run itself ended";
    const u32 nibble = status >> 4;
    EXPECT_EQ(nibble | nibble << 4, 0x44u) << "the failing mask the result collection makes of it";
    for (int i : {0, 1, 3}) EXPECT_EQ(page(i, 40, 7), pattern(1)) << "DUT " << i;

    // A compare of the same page: DUT 3 holds one changed byte.
    std::vector<u8> changed = pattern(1);
    changed[100] ^= 0x81;
    dev(3).page_set(40, 7, changed);
    const u64 t0 = simclock::now_ns();
    EXPECT_EQ(run(0x200), 0x40u);
    EXPECT_LT(simclock::now_ns() - t0, 100001u * 100) << "the time-out shows while the result is collected";
    EXPECT_EQ(reg_read32(SM_COMP_Q), 0x8u);
    EXPECT_EQ(reg_read32(SM_BITERR), 2u << 24);
    EXPECT_EQ(reg_read32(ERR_RECORDS), 100u << 16 | 2u << 12) << "one record: word 100, DUT 3 two bits";
    EXPECT_EQ(reg_read32(ERR_RECORDS + 4), 0u);

    // Reset clears every result, as the clear sequence checks.
    reg_write32(SM_CTRL, 0x10000);
    reg_write32(SM_CTRL, 0);
    EXPECT_EQ(reg_read32(SM_CTRL), 0u);
    EXPECT_EQ(reg_read32(SM_COMP_Q), 0u);
    EXPECT_EQ(reg_read32(SM_BITERR), 0u);
}

TEST_F(StateMachine, BitErrorRecordsPerWordAndSocket) {
    addresses(3 * PPB);
    buffer(BRAM1, pattern(2));
    ASSERT_EQ(run(0x100), 0u);
    dev(1).faults().read_flips_pages[{3, 0}] = 3;
    dev(0).faults().read_flips_pages[{3, 0}] = 1;
    ASSERT_EQ(run(0x200), 0u);
    EXPECT_EQ(reg_read32(SM_COMP_Q), 0x3u);
    EXPECT_EQ(reg_read32(SM_BITERR), 0x0301u);
    // The records name the flipped words; their counts add up per socket.
    u32 sum[2] = {0, 0};
    for (u32 r = 0; r < 255; ++r) {
        u32 rec = reg_read32(ERR_RECORDS + 4 * r);
        if (!rec) break;
        u32 pos = rec >> 16;
        EXPECT_LT(pos, 2048u);
        sum[0] += rec & 0xF;
        sum[1] += (rec >> 4) & 0xF;
    }
    EXPECT_EQ(sum[0], 1u);
    EXPECT_EQ(sum[1], 3u);
}

TEST_F(StateMachine, SecondBufferAndAddressSetWithInterleavedVerify) {
    reg_write32(SM_CONFIG, 4 | 0x10 | 0x300 | 0x20);
    dev(1).faults().no_stick_pages.insert({50, 0});
    dev(0).faults().program_fail_pages.insert({51, 1});
    const u32 rows[4] = {51 * PPB + 1, 50 * PPB, 52 * PPB, 53 * PPB + 63};
    addresses_each(rows, true);
    addresses(0, false);  // the first set must not be used
    buffer(BRAM3, pattern(3));
    EXPECT_EQ(run(0x100, PAGE, true), 0x2u) << "a program status fail: the run did not end good";
    EXPECT_EQ(reg_read32(SM_COMP_Q), 0x3u) << "program fail on DUT 0, verify mismatch on DUT 1";
    EXPECT_EQ(page(2, 52, 0), pattern(3));
    EXPECT_EQ(page(3, 53, 63), pattern(3));
    EXPECT_TRUE(dev(2).page_erased(0, 0));

    // Below revision 4 the second buffer is buffer 1 + 0x1000.
    start(sim::FpgaKind::accelerated(0xF110, 3));
    addresses(60 * PPB, true);
    buffer(BRAM1 + 0x1000, pattern(4));
    EXPECT_EQ(run(0x100, PAGE, true), 0u);
    EXPECT_EQ(page(0, 60, 0), pattern(4));
}

class FastMode : public StateMachine {
protected:
    void SetUp() override { start(sim::FpgaKind::fast(2)); }
};

struct VectorStream : sim::StreamSource {
    std::vector<u8> bytes;
    size_t pos = 0;
    u32 stream_read(u8* dst, u32 n) override {
        u32 k = 0;
        for (; k < n && pos < bytes.size(); ++k) dst[k] = bytes[pos++];
        return k;
    }
};

TEST_F(FastMode, MassStorageLoadsWrapAroundThePageRam) {
    VectorStream s;
    s.bytes = pattern(5, 0x600);
    prog().fpga().stream_source(&s);
    reg_write32(MS_BUF_ADDR, 2 * 0x4600);
    reg_write32(MS_CTRL, 0x00800000 | 2u << 24 | 0x20000);  // wrap, 3 sectors, start
    EXPECT_EQ(reg_read32(MS_CTRL) & 0x400, 0x400u) << "loader busy";
    simclock::advance_us(40);
    const u32 ctrl = reg_read32(MS_CTRL);
    EXPECT_EQ(ctrl & 0x3C00, 0u) << "done, no error flags";
    EXPECT_EQ(ctrl & 0x3F800000, 0x02800000u) << "count and wrap read back";
    EXPECT_EQ(reg_read32(MS_BUF_ADDR) & ~7u, 2u * 0x400) << "the address went on past the wrap";
    for (u32 i = 0; i < 0x600; i += 4) {
        u32 at = (0x4600 + i) % 0x4800;
        u32 want = static_cast<u32>(s.bytes[i]) << 24 | s.bytes[i + 1] << 16 | s.bytes[i + 2] << 8 | s.bytes[i + 3];
        ASSERT_EQ(reg_read32(PAGE_RAM_WINDOW + at), want) << "page RAM byte 0x" << std::hex << at;
    }
    // The stream ran short: the load ends with an error flag; injected ones too.
    reg_write32(MS_CTRL, (reg_read32(MS_CTRL) & ~0x3F000000u) | 0x20000);
    simclock::advance_us(20);
    EXPECT_EQ(reg_read32(MS_CTRL) & 0x3800, 0x800u);
    s.bytes.assign(0x1000, 0);
    s.pos = 0;
    prog().fpga().loader_error_inject(0x2000);
    reg_write32(MS_CTRL, (reg_read32(MS_CTRL) & ~0x3F000000u) | 0x20000);
    simclock::advance_us(20);
    EXPECT_EQ(reg_read32(MS_CTRL) & 0x3800, 0x2000u);
}

TEST_F(FastMode, RunsTakeThePageFromThePageRamAtTheStartAddress) {
    // A page that wraps over the end of the page RAM.
    std::vector<u8> d = pattern(6);
    prog().fpga().page_ram_fill(0x4400, d.data(), PAGE);
    addresses(9 * PPB + 9);
    reg_write32(SM_START_ADDR, 0x4400);
    EXPECT_EQ(run(0x100), 0u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(page(i, 9, 9), d) << "DUT " << i;
    // Buffers 1 and 3 are the two halves of the same RAM.
    buffer(VQ_BRAM + 0x2400, pattern(7));
    reg_write32(SM_START_ADDR, 0x2400);
    addresses(10 * PPB);
    EXPECT_EQ(run(0x100), 0u);
    EXPECT_EQ(page(1, 10, 0), pattern(7));
    EXPECT_EQ(reg_read32(PAGE_RAM_WINDOW + 0x2400), reg_read32(VQ_BRAM + 0x2400));
}

// What the self-tests and the identification read back.
TEST_F(StateMachine, RegistersReadBackAndStuckBitsShow) {
    const RegAddr regs[] = {COMPARE, SKT_DATA0, SKT_DATA0 + 2, SKT_DATA0 + 4, SKT_DATA0 + 6, SKT_ENABLE, SEL9};
    for (u16 v : {0x1234, 0x0000, 0xFFFF, 0xAA55}) {
        for (RegAddr r : regs) reg_write16(r, v);
        for (RegAddr r : regs) EXPECT_EQ(reg_read16(r), v) << std::hex << r;
    }
    prog().fpga().stuck_bits(SEL9 + 1, 0xFF, 0x00);
    reg_write16(SEL9, 0x5A5A);
    EXPECT_EQ(reg_read16(SEL9), 0x5A00);
    prog().fpga().stuck_bits(BRAM1 + 8 * 4 + 3, 0x01, 0x00);
    reg_write32(BRAM1 + 8 * 4, 0xFFFFFFFF);
    EXPECT_EQ(reg_read32(BRAM1 + 8 * 4), 0xFFFFFFFEu);
    // The oscillator frequency register takes the 16-bit access of the pin set-up.
    reg_write32(OSC_FREQ, 0x00420000);
    reg_write16(OSC_FREQ, static_cast<u16>((reg_read16(OSC_FREQ) & 0xF000) | 0x800));
    EXPECT_EQ(reg_read32(OSC_FREQ), 0x08000000u);
    EXPECT_THROW(reg_read32(BASE + 0x7000), platform::BusFault);

    struct Kind {
        sim::FpgaKind kind;
        u32 reads;
    };
    const Kind kinds[] = {{sim::FpgaKind::standard(), 0x10},
                          {sim::FpgaKind::nandx16(), 0xF019},
                          {sim::FpgaKind::accelerated(0xF111, 2), 0x0200F111},
                          {sim::FpgaKind::fast(3), 0x0300F112}};
    for (const Kind& k : kinds) {
        prog().fpga().kind_set(k.kind);
        EXPECT_EQ(reg_read32(FPGA_VERSION), k.reads);
    }
}

}  // namespace
