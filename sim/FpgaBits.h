// What the simulated FPGA's source files share and nobody else needs: the
// bits of its control registers, the sizes of its RAMs, the big-endian
// byte access of the bus, and the state machine's run.
#ifndef SIM_FPGA_BITS_H
#define SIM_FPGA_BITS_H

#include <vector>

#include "sim/Fpga.h"

namespace sim {
namespace fpga_bits {

constexpr u64 NEVER = ~static_cast<u64>(0);

// Control-register bits that drive the latch lines, in every layout the
// hardware layer can choose (legacy and plain boards use pins 164/165 =
// bits 4/5; the accelerated boards' ALE 178/188/190 and CLE 177/189).
constexpr u32 CLE_BITS = 0x10 | 0x00020000 | 0x20000000;
constexpr u32 ALE_BITS = 0x20 | 0x00040000 | 0x10000000 | 0x40000000;
constexpr u32 LEGACY_CE_BITS = 0xF;
constexpr u16 ADDR_MODE_LEGACY = 0x10;
constexpr u16 ADDR_MODE_PER_SOCKET_COMPARE = 0x8;  // gang reads compare with SKT_DATA i
constexpr u32 SEL8_DATA_LATCH = 0x40;              // data pins driven without a strobe
constexpr u16 DUT_BYTE_SWAP = 0x800;

// State machine.
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_PROGRAM_FAILED = 0x2;
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_COMPARE_A = 0x200;
constexpr u32 SM_START_COMPARE_B = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_DATA_INPUT = 0x20000;
constexpr u32 SM_CFG_TWO_CYCLE_READ = 0x10;
constexpr u32 SM_CFG_INTERLEAVED_VERIFY = 0x20;
constexpr u32 SM_COUNT_SECOND = 0x20000000;

// Mass-storage loader.
constexpr u32 MS_MUX = 0xC0000000;
constexpr u32 MS_SECTORS = 0x3F000000;
constexpr u32 MS_WRAP = 0x00800000;
constexpr u32 MS_START = 0x00020000;
constexpr u32 MS_HALF = 0x00004000;
constexpr u32 MS_ERRORS = 0x00003800;
constexpr u32 MS_ERR_STREAM = 0x00000800;
constexpr u32 MS_BUSY = 0x00000400;

constexpr u32 BRAM_SIZE = 0x2000;
constexpr u32 ADDR_SET_SIZE = 0x100;
constexpr u32 RECORDS = 255;

inline u32 popcount16(u32 v)
{
    u32 n = 0;
    for (v &= 0xFFFF; v; v &= v - 1)
        ++n;
    return n;
}

inline u32 be_get(const u8* p, unsigned w)
{
    u32 v = 0;
    for (unsigned i = 0; i < w; ++i)
        v = v << 8 | p[i];
    return v;
}

inline void be_put(u8* p, unsigned w, u32 v)
{
    for (unsigned i = 0; i < w; ++i)
        p[i] = static_cast<u8>(v >> (8 * (w - 1 - i)));
}

}  // namespace fpga_bits

// One state-machine run: what it was started with, and where it stands.
struct Fpga::Run {
    enum Phase { SEND, POLL, STATUS, SEND_READ, POLL_READ, COMPARE, DONE };
    int kind = 0;  // 1 program, 2 compare
    Phase phase = DONE;
    u64 next_ns = 0;
    u64 deadline_ns = 0;
    u32 words = 0;
    u32 word_bytes = 1;
    u32 addr_cycles = 0;
    bool two_cycle_read = false;
    bool verify = false;
    u16 duts = 0;     // sockets taking part
    u16 waiting = 0;  // sockets whose busy line the run is watching
    u16 timed_out = 0;
    u8 addr[5][4] = {};
    NandDevice* dev[4] = {nullptr, nullptr, nullptr, nullptr};  // the die of each socket
    std::vector<u8> data;  // the page as the run found it in the buffer
};

}  // namespace sim

#endif
