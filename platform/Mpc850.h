// The controller board's processor, an MPC850: the internal memory map
// register, the memory controller's chip-select registers, the CPM timer
// and the external-interrupt enable bit.
//
// The memory-mapped registers are reached through the register bus at
// IMMR-relative addresses; the stand-in maps a small device there.
#ifndef PLATFORM_MPC850_H
#define PLATFORM_MPC850_H

#include "nand_types.h"

namespace mpc850 {

constexpr u32 IMMR_VALUE = 0xFA200000;  // internal memory map at 0xFA20xxxx
constexpr u32 OFF_BR0 = 0x100;
constexpr u32 OFF_OR0 = 0x104;
constexpr u32 OFF_BR3 = 0x118;
constexpr u32 OFF_OR3 = 0x11C;
constexpr u32 OFF_TCN1 = 0x99C;  // CPM timer 1 counter, 16 bits, free running

// The stand-in's timer counts one tick per microsecond of simulated time and
// wraps from 0xFFFF to 0.
constexpr u64 TCN1_TICK_NS = 1000;
// The external-interrupt enable bit of the machine state register.
constexpr u32 MSR_EE = 0x8000;
// Where the programmer FPGA's chip select maps it.
constexpr u32 FPGA_BASE = 0xFA400000;

// mfspr IMMR: the upper 16 bits locate the internal memory map.
u32 immr();

// Clears MSR[EE] and returns the previous machine state for ee_restore.
u32 ee_disable();
void ee_restore(u32 saved);
bool ee_enabled();

// --- stand-in controls ---
enum class FpgaChipSelect { CS3, CS0, NONE };
// Chooses where the programmer FPGA sits and its wait states (OR bits 4-7)
// and maps the processor's registers onto the bus (again, if a test has
// unmapped the bus since).
//   CS3:  BR3 = FPGA_BASE | valid, OR3 carries the wait states; BR0/OR0 = 0.
//   CS0:  the same on BR0/OR0; BR3/OR3 = 0.
//   NONE: all four 0.
// wait_states above 15 throws std::invalid_argument.
void board_set(FpgaChipSelect cs, u32 wait_states);
// Raw BR/OR values as the memory controller holds them.
u32 reg_get(u32 offset);
void reg_set(u32 offset, u32 value);

}  // namespace mpc850

#endif
