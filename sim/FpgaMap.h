// Where the simulated programmer's FPGA registers sit on the bus. The module
// never uses these numbers directly: it learns every address from the host
// (HwRegAddrGet and the port queries) or, for the few fixed registers, from
// its own constants. The simulated host hands out these values and the
// simulated FPGA answers at them.
#ifndef SIM_FPGA_MAP_H
#define SIM_FPGA_MAP_H

#include "nand_types.h"

namespace sim {
namespace fpga_map {

constexpr RegAddr BASE = 0xFA400000;  // FPGA chip-select window; also "B", the
                                      // control register's address with its
                                      // low 16 bits cleared
constexpr u32 WINDOW = 0x00100000;

constexpr RegAddr CONTROL = BASE + 0x000;       // selector 4, 32-bit
constexpr RegAddr SCOPE = BASE + 0x00C;         // selector-6 address, low half 0x000C
constexpr RegAddr GANG_PORT = BASE + 0x010;     // data to all enabled sockets
constexpr RegAddr SINGLE_PORT = BASE + 0x014;   // data to / from the read socket
constexpr RegAddr COMPARE = BASE + 0x018;       // compare data
constexpr RegAddr COMPARE_MASK = BASE + 0x01C;  // compare mask
constexpr RegAddr SKT_DATA0 = BASE + 0x020;     // selectors 0-3, one 16-bit port per socket
constexpr RegAddr SKT_ENABLE = BASE + 0x028;    // selector 7
constexpr RegAddr SKT_MODE = BASE + 0x02A;      // selector 5
constexpr RegAddr DUT = BASE + 0x02C;           // selector 6
constexpr RegAddr OSC_CTRL = BASE + 0x030;      // selector 8, 32-bit
constexpr RegAddr OSC_FREQ = BASE + 0x034;      // selector 21, 32-bit
constexpr RegAddr SEL9 = BASE + 0x038;          // selector 9
constexpr RegAddr FPGA_VERSION = BASE + 0x03C;  // selector 12, 32-bit
constexpr RegAddr READBACK0 = BASE + 0x040;     // selectors 13-16, one per socket
constexpr RegAddr ADDR_MODE = BASE + 0x048;     // selector 26

// Page state machine and buffers (accelerated FPGAs), all 32-bit.
constexpr RegAddr SM_CTRL = BASE + 0x80;
constexpr RegAddr SM_CONFIG = BASE + 0x84;
constexpr RegAddr SM_COUNT = BASE + 0x88;
constexpr RegAddr SM_COMP_Q = BASE + 0x8C;
constexpr RegAddr SM_SWITCH0 = BASE + 0x90;  // masks 1 and 2 at +4, +8
constexpr RegAddr SM_STROBE = BASE + 0xA0;
constexpr RegAddr SM_BITERR = BASE + 0xA4;
constexpr RegAddr SM_EXT_PINS = BASE + 0xA8;
constexpr RegAddr SM_BUSYWAIT = BASE + 0xAC;
constexpr RegAddr SM_START_ADDR = BASE + 0xB0;
constexpr RegAddr MS_BUF_ADDR = BASE + 0x250;
constexpr RegAddr BRAM1 = BASE + 0x10000;
constexpr RegAddr ADDR_SETS = BASE + 0x12000;  // second set 0x20 further
constexpr RegAddr BRAM3 = BASE + 0x14000;
constexpr RegAddr ERR_RECORDS = BASE + 0x16000;  // 0xF116 only, 255 words
constexpr RegAddr VQ_BRAM = BASE + 0x18000;      // fast-mode page RAM (0xF112)
constexpr u32 PAGE_RAM_SIZE = 0x4800;

// Fixed registers of the fast-mode FPGA.
constexpr RegAddr FIXED_BASE = 0xFA800000;
constexpr u32 FIXED_WINDOW = 0x00030000;
constexpr RegAddr MS_CTRL = 0xFA800218;
constexpr RegAddr VQ_COUNT_A = 0xFA800228;
constexpr RegAddr VQ_COUNT_B = 0xFA800240;
constexpr RegAddr PAGE_RAM_WINDOW = 0xFA824000;

// Address for a HwRegAddrGet selector; 0 for one the programmer lacks.
RegAddr hw_reg_addr(int selector);

}  // namespace fpga_map
}  // namespace sim

#endif
