// Register layout of the programmer FPGA behind the control register: the
// offsets from B, the control register's address with its low 16 bits
// cleared, and the bits the hardware layer drives. Internal to hw/.
#ifndef HW_NAND_HARDWARE_REGS_H
#define HW_NAND_HARDWARE_REGS_H

#include "nand_types.h"

namespace nandhw {

constexpr u32 OFF_SM_CTRL = 0x80;
constexpr u32 OFF_SM_CONFIG = 0x84;
constexpr u32 OFF_SM_COUNT = 0x88;
constexpr u32 OFF_SM_COMP_Q = 0x8C;
constexpr u32 OFF_SM_SWITCH_MASK0 = 0x90;  // masks 1 and 2 follow every 4 bytes
constexpr u32 OFF_STROBE_ROUTE = 0xA0;
constexpr u32 OFF_BITERR_SUM = 0xA4;
constexpr u32 OFF_EXT_PINS = 0xA8;
constexpr u32 OFF_SM_BUSYWAIT = 0xAC;
constexpr u32 OFF_SM_START_ADDR = 0xB0;
constexpr u32 OFF_MS_BUF_ADDR = 0x250;
constexpr u32 OFF_BRAM1 = 0x10000;
constexpr u32 OFF_ADDR_SET = 0x12000;
constexpr u32 ADDR_SET_STRIDE = 0x20;
constexpr u32 ADDR_SET_WORDS = 5;
constexpr u32 OFF_BRAM3 = 0x14000;
constexpr u32 OFF_BITERR_RECORDS = 0x16000;
constexpr u32 BITERR_RECORDS = 255;
constexpr u32 OFF_VQ_BRAM1 = 0x18000;  // the fast-mode page RAM's two halves
constexpr u32 OFF_VQ_BRAM3 = 0x1A400;

// State-machine control/status.
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_STATUS = 0xFF;
constexpr u32 SM_DUT_TIMEOUT = 0xF0;
constexpr u32 SM_START_PROG = 0x100;
constexpr u32 SM_START_COMP_A = 0x200;
constexpr u32 SM_START_COMP_B = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_DATA_INPUT1 = 0x20000;

// State-machine configuration and count.
constexpr u32 SM_CFG_ADDR_CYCLES = 0x7;
constexpr u32 SM_CFG_TWO_CYCLE_READ = 0x10;
constexpr u32 SM_CFG_INTERLEAVED_VERIFY = 0x20;
constexpr u32 SM_CFG_BUS8 = 0x300;
constexpr u32 SM_CFG_BUS16 = 0x400;
constexpr u32 SM_CFG_WS_SHIFT = 12;
constexpr u32 SM_COUNT_WORDS = 0xFFFF;
constexpr u32 SM_COUNT_SECOND = 0x20000000;

// Mass-storage control word.
constexpr u32 MS_MUX_MASK = 0xC0000000;
constexpr u32 MS_MUX_2 = 0x80000000;
constexpr u32 MS_SECTORS_SHIFT = 24;
constexpr u32 MS_SECTORS_MASK = 0x3F000000;
constexpr u32 MS_WRAP = 0x00800000;
constexpr u32 MS_START = 0x00020000;
constexpr u32 MS_HALF = 0x00004000;
constexpr u32 MS_ERR_A = 0x00000800;
constexpr u32 MS_ERR_B = 0x00001000;
constexpr u32 MS_ERR_C = 0x00002000;
constexpr u32 MS_BUSY = 0x00000400;

}  // namespace nandhw

#endif
