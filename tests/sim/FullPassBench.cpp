// Full-device pass on the simulated programmer: every page of all four
// devices programmed through the gang port and read back with gang
// compares, as the plain path does it. Prints the device bytes handled per
// second of host time (programmed + verified, all sockets counted).
//
// Usage: sim_full_pass_bench [blocks]   (default: the whole device)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"
#include "sim/FpgaMap.h"
#include "sim/Programmer.h"

namespace {

using namespace sim::fpga_map;
using platform::reg_read16;
using platform::reg_read32;
using platform::reg_write16;
using platform::reg_write32;

// Sends one byte as a command cycle (bit 0x10) or an address cycle (bit 0x20). The bit is cleared
// again afterwards, so that plain gang-port writes that follow count as data.
void latch(u32 bit, u16 v) {
    u32 c = reg_read32(CONTROL);
    reg_write32(CONTROL, c | bit);
    reg_write16(GANG_PORT, v);
    reg_write32(CONTROL, c & ~bit);
}

// Two zero column cycles, then the row with its low byte first: row 0x0143 goes out as 0x43, 0x01.
void row_address(u32 row) {
    latch(0x20, 0);
    latch(0x20, 0);
    latch(0x20, row & 0xFF);
    latch(0x20, (row >> 8) & 0xFF);
}

// Polls the status until no socket differs from `expect` in the bits left clear in `mask`. Each
// miss advances simulated time by 1 us, so 800 polls allow about 800 us. The devices are left
// answering status, not data.
bool wait_ready(u32 polls, u16 expect, u16 mask) {
    latch(0x10, 0x70);
    reg_write16(COMPARE, expect);
    reg_write16(COMPARE_MASK, mask);
    for (u32 i = 0; i < polls; ++i) {
        if (!reg_read16(GANG_PORT)) return true;
        simclock::advance_ns(1000);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    sim::Programmer prog;
    const sim::NandGeometry g = prog.dev(0).geometry();
    u32 blocks = argc > 1 ? static_cast<u32>(std::strtoul(argv[1], nullptr, 0)) : g.blocks;
    // Text that is not a number parses as 0 and so also selects the whole device.
    if (blocks == 0 || blocks > g.blocks) blocks = g.blocks;
    const u32 n = g.page_bytes();
    std::vector<u8> data(n);

    reg_write16(ADDR_MODE, 0x10);
    reg_write32(CONTROL, 0);
    reg_write16(DUT, 0xF000);

    // Baselines are taken after the register setup, so the totals cover the page loop alone.
    const u64 bus0 = platform::bus().reads() + platform::bus().writes();
    const u64 sim0 = simclock::now_ns();
    const auto t0 = std::chrono::steady_clock::now();
    u32 failures = 0;
    for (u32 row = 0; row < blocks * g.pages_per_block; ++row) {
        for (u32 i = 0; i < n; ++i) data[i] = static_cast<u8>(row * 3 + i);
        latch(0x10, 0x80);
        row_address(row);
        for (u32 i = 0; i < n; ++i) reg_write16(GANG_PORT, data[i]);
        latch(0x10, 0x10);
        // Bits 7, 6 and 0 are compared. A program that reports failure never matches 0xC0, so it
        // uses up all polls and counts here.
        if (!wait_ready(800, 0xC0, static_cast<u16>(~0xC1))) ++failures;
        latch(0x10, 0x00);
        row_address(row);
        latch(0x10, 0x30);
        if (!wait_ready(3000, 0x40, static_cast<u16>(~0x40))) ++failures;
        // Leaves status mode, so that the compares below see page data from column 0.
        latch(0x10, 0x00);
        reg_write16(COMPARE_MASK, 0xFF00);
        u16 mism = 0;
        for (u32 i = 0; i < n; ++i) {
            reg_write16(COMPARE, data[i]);
            // Collects mismatches over the page, which adds at most one verify failure however
            // many bytes or sockets differ.
            mism |= reg_read16(GANG_PORT);
        }
        if (mism) ++failures;
    }
    const double host_s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // The leading 2.0 keeps the whole product in floating point, so it cannot wrap at 32 bits.
    const double bytes = 2.0 * 4 * blocks * g.pages_per_block * n;  // programmed + verified, 4 sockets
    const u64 accesses = platform::bus().reads() + platform::bus().writes() - bus0;
    std::printf("full pass: %u blocks x 4 sockets, %.0f MB handled in %.2f s host time (%.1f s simulated)\n",
                blocks, bytes / 1e6, host_s, (simclock::now_ns() - sim0) / 1e9);
    std::printf("  %.1f MB/s simulated device bytes per host second, %.1f M bus accesses/s, %u failures\n",
                bytes / 1e6 / host_s, accesses / 1e6 / host_s, failures);
    return failures ? 1 : 0;
}
