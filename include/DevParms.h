// The records that describe a device to the algorithm and the host: the
// device parameters with their flag words, the package pins, the per-block
// image addresses, the engine's geometry, timing and pins, and the die table.
// All of them are compiled-in constant data of a device definition.
#ifndef DEV_PARMS_H
#define DEV_PARMS_H

#include "ProgAPI.h"
#include "nand_types.h"

struct DEVPARMS {
    u32 host_w00;
    u32 adapter_num;   // socket adapter's catalogue code
    u16 host_h08;
    u16 mfr_id;        // expected first READ ID byte
    u16 dev_id;        // expected second READ ID byte
    u8 data_width;     // bus width in bits, 8 or 16
    u8 host_b0f;
    u16 page_bytes;    // page size with spare, for the host
    u16 host_h12;
    u32 num_sectors;   // entries of the DEVSECTORS table
    u16 num_pins;      // entries of the DEVPINS table
    u16 supply_a;      // supply levels, in the host's unit
    u16 supply_b;
    u16 supply_c;
    u32 host_w20;
    u32 erase_polls;   // status polls before an erase time-out
    u32 prog_polls;    // status polls before a program time-out
    u32 host_w2c;
    u32 bbmark_pos;    // bit 15 set: bits 0-14 give the mark offset
    u32 nand_flags;
    u32 reset_flags;
    u32 ctrl_flags;
    u32 host_w40[5];
};

// nand_flags
constexpr u32 NAND_READ_CONFIRM = 0x00000001;     // tested with 0x11
constexpr u32 NAND_BURST_NOINT = 0x00000010;
constexpr u32 NAND_DIRECT_ADDR = 0x00000100;
constexpr u32 NAND_STATUS_PER_PAGE = 0x00001000;
constexpr u32 NAND_CE_TOGGLE_CMD = 0x00010000;
constexpr u32 NAND_CE_TOGGLE_ID = 0x00020000;
constexpr u32 NAND_CUSTOM_READY = 0x00800000;     // ready bit = 1 << bits 20-22
constexpr u32 NAND_READY_BIT_SHIFT = 20;
constexpr u32 NAND_READY_BIT_MASK = 0x7;

// reset_flags
constexpr u32 RESET_BEFORE_PROGRAM = 0x00000001;
constexpr u32 RESET_AFTER_ID_LOOP = 0x00000002;
constexpr u32 RESET_BEFORE_READ = 0x00000004;
constexpr u32 RESET_ERASE_MODE = 0x00000008;
constexpr u32 RESET_AFTER_VERIFY = 0x00000010;
constexpr u32 RESET_FF_ON_SOCKET_SET = 0x00000020;
constexpr u32 RESET_BEFORE_MARK_READ = 0x00000040;
// Bits 8-11 = n: busy-poll delay of 50 * (2^n - 1) microseconds.
constexpr u32 RESET_POLL_DELAY_SHIFT = 8;
constexpr u32 RESET_POLL_DELAY_MASK = 0xF;

// ctrl_flags
constexpr u32 CTRL_ERASE_BY_SCHEME = 0x00000001;
constexpr u32 CTRL_REPEAT_CMD = 0x00000002;
constexpr u32 CTRL_FORCE_STD_MODE = 0x00000004;
constexpr u32 CTRL_MARK_LAST_PAGE = 0x00000010;
constexpr u32 CTRL_MARK_PAGE_N2 = 0x00000020;
constexpr u32 CTRL_MARK_FIRST_PAGE = 0x00000040;
// Bits 8-11: number of dies minus one.
constexpr u32 CTRL_DIES_SHIFT = 8;
constexpr u32 CTRL_DIES_MASK = 0xF;
constexpr u32 SUBTRACT_STARTBLK = 0x00001000;
constexpr u32 CTRL_VERIFY_NOINT = 0x40000000;
constexpr u32 CTRL_SUPPLY_C_FIRST = 0x80000000;

// Catalogue code of the socket adapter J207.
constexpr u32 ADAPTER_J207 = 0x000207A1;

// One package pin.
struct DEVPINS {
    u32 pin;       // PIN_NAME_E
    u32 pin_type;  // 0 not connected, 1 input/control, 4 bidirectional/strobe,
                   // 10 supply, 11 ground
};

enum : u32 {
    PIN_TYPE_NC = 0,
    PIN_TYPE_INPUT = 1,
    PIN_TYPE_BIDIR = 4,
    PIN_TYPE_SUPPLY = 10,
    PIN_TYPE_GROUND = 11
};

// One block's byte range in the image (data and spare of every page).
struct DEVSECTORS {
    u32 beg_addr;
    u32 end_addr;
};

// The image sectors of a 64-bit device description, as runs of equal
// sectors: `count` sectors of `size` from image address `start`. A table
// ends at a group whose count or size is 0.
struct DEVSECTORGROUPS {
    u64 start;
    u32 size;
    u32 count;
};

// The 64-bit device parameters of other device families; the engine only
// keeps the pointer for the host.
struct DEVPARMS_64;

// The engine's geometry, timing and control pins.
struct StdNandParamsPins {
    u32 DevBlocks;
    u32 UserBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 PageMainSize;   // bus words
    u32 PageSpareSize;  // bus words
    u32 AleStyle;
    u32 read_timeout;   // busy polls
    u32 reset_timeout;  // busy polls
    PIN_NAME_E pinWE;
    PIN_NAME_E pinOE;
    PIN_NAME_E pinALE;
    PIN_NAME_E pinCLE;
    PIN_NAME_E pinCE;
    PIN_NAME_E pinSE;
    const char* BBSchemeSFName;  // null: "Bad block handling type"
    u32 SectorOffset;
    u8 SmWaitStates;
};

// The older engine record: geometry and timing without the control pins.
// An engine built from it uses the standard pins, which only a socket
// adapter that switches chip enable through the control register routes.
struct StdNandParams {
    u32 DevBlocks;
    u32 UserBlocks;
    u32 PagesPerBlock;
    u32 BlkBadMax;
    u32 PageMainSize;   // bus words
    u32 PageSpareSize;  // bus words
    u32 AleStyle;
    u32 read_timeout;            // busy polls
    u32 reset_timeout;           // busy polls
    const char* BBSchemeSFName;  // null: "Bad block handling type"
    u32 SectorOffset;
    u8 SmWaitStates;
};

// One die of a multi-die device.
struct NandDieInfo {
    u32 die_dev_id;
    u32 die_ce_pin;  // PIN_NAME_E
    u32 die_first_blk;
    u32 die_last_blk;
};

#endif
