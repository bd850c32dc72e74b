// Device definition of the Hynix H27U1G8F2BTR on adapter J207 (TSOP48):
// 1024 blocks of 64 pages of 2048 + 64 bytes, IDs 0xAD 0xF1, at most 20 bad
// blocks.
#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"

#include "engine/StdNand.h"

namespace {

constexpr u32 BLOCKS = 1024;
constexpr u32 PAGES_PER_BLOCK = 64;
constexpr u32 PAGE_BYTES = 2048 + 64;
constexpr u32 BLOCK_BYTES = PAGES_PER_BLOCK * PAGE_BYTES;  // 0x21000

struct SectorTable {
    DEVSECTORS entries[BLOCKS];
};

constexpr SectorTable MakeSectors()
{
    SectorTable t{};
    for (u32 i = 0; i < BLOCKS; ++i) {
        t.entries[i].beg_addr = i * BLOCK_BYTES;
        t.entries[i].end_addr = i * BLOCK_BYTES + BLOCK_BYTES - 1;
    }
    return t;
}

struct PinTable {
    DEVPINS entries[48];
};

constexpr PinTable MakePins()
{
    PinTable t{};
    for (DEVPINS& p : t.entries)
        p = {PIN_NC, PIN_TYPE_NC};
    auto set = [&t](int pkgPin, u32 pin, u32 type) { t.entries[pkgPin - 1] = {pin, type}; };
    set(7, PIN_RB, PIN_TYPE_INPUT);
    set(8, PIN_A7, PIN_TYPE_BIDIR);
    set(9, PIN_CE_A0, PIN_TYPE_INPUT);
    set(12, PIN_SUPPLY, PIN_TYPE_SUPPLY);
    set(37, PIN_SUPPLY, PIN_TYPE_SUPPLY);
    set(13, PIN_GROUND, PIN_TYPE_GROUND);
    set(36, PIN_GROUND, PIN_TYPE_GROUND);
    set(16, PIN_A4, PIN_TYPE_INPUT);
    set(17, PIN_A5, PIN_TYPE_INPUT);
    set(18, PIN_A6, PIN_TYPE_BIDIR);
    set(19, PIN_WP, PIN_TYPE_INPUT);
    for (u32 i = 0; i < 4; ++i) {
        set(29 + static_cast<int>(i), PIN_IO0 + i, PIN_TYPE_BIDIR);       // IO0-IO3
        set(41 + static_cast<int>(i), PIN_IO0 + 4 + i, PIN_TYPE_BIDIR);   // IO4-IO7
    }
    return t;
}

// Filled in by the compiler (constant initialisation), not at start-up.
SectorTable gSectors = MakeSectors();
PinTable gPins = MakePins();

}  // namespace

const char HYN_H27U1G8F2BTR_J207_TSOP48_Name[] = "HYN_H27U1G8F2BTR_J207_TSOP48";

DEVPARMS HYN_H27U1G8F2BTR_J207_TSOP48_DevParms = {
    1,              // host_w00
    ADAPTER_J207,   // adapter_num
    0x6400,         // host_h08
    0xAD,           // mfr_id
    0xF1,           // dev_id
    8,              // data_width
    0,              // host_b0f
    2112,           // page_bytes
    0,              // host_h12
    BLOCKS,         // num_sectors
    48,             // num_pins
    330,            // supply_a
    800,            // supply_b
    300,            // supply_c
    0,              // host_w20
    10000,          // erase_polls
    800,            // prog_polls
    3,              // host_w2c
    0x8000,         // bbmark_pos: offset 0 replaces the engine's default
    NAND_READ_CONFIRM,     // nand_flags
    RESET_BEFORE_PROGRAM,  // reset_flags
    0,              // ctrl_flags
    {0, 0, 0, 0, 0},  // host_w40
};

DEVPINS (&HYN_H27U1G8F2BTR_J207_TSOP48_DevPins)[48] = gPins.entries;
DEVSECTORS (&HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors)[1024] = gSectors.entries;

StdNandParamsPins HYN_H27U1G8F2BTR_J207_TSOP48_Params = {
    BLOCKS,           // DevBlocks
    BLOCKS,           // UserBlocks
    PAGES_PER_BLOCK,  // PagesPerBlock
    20,               // BlkBadMax
    2048,             // PageMainSize (bus words)
    64,               // PageSpareSize (bus words)
    2,                // AleStyle
    3000,             // read_timeout
    5000,             // reset_timeout
    PIN_A6,           // pinWE
    PIN_A7,           // pinOE
    PIN_A5,           // pinALE
    PIN_A4,           // pinCLE
    PIN_CE,           // pinCE
    PIN_A9,           // pinSE
    nullptr,          // BBSchemeSFName
    0,                // SectorOffset
    0,                // SmWaitStates
};

ZelAlgorithm* AlgoCreate()
{
    StdNand* engine = StdNand::CreateObj(
        &HYN_H27U1G8F2BTR_J207_TSOP48_DevParms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
        HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors, &HYN_H27U1G8F2BTR_J207_TSOP48_Params, 0, 0, 0,
        0, 0, false);
    if (!engine)
        return nullptr;
    return static_cast<FlashAlg*>(engine);
}
