// The host firmware's programming interface, as the algorithm sees it.
//
// The host hands one FlashProgAPI object over in signal 3; every part of the
// algorithm calls its virtual operations, in the table order below, and keeps
// the pointer unchanged.
#ifndef PROG_API_H
#define PROG_API_H

#include "AlgorithmTypes.h"
#include "nand_types.h"

// Pins of the programmer's pin drivers. Numbers are the host's; only the ones
// the algorithm names are listed, any other value may be passed through.
enum PIN_NAME_E : u32 {
    PIN_SUPPLY = 1,
    PIN_GROUND = 3,
    PIN_CE = 8,
    PIN_WP = 12,
    PIN_RB = 15,
    PIN_NC = 31,
    PIN_IO0 = 32,
    PIN_A0 = 160,
    PIN_A4 = 164,
    PIN_A5 = 165,
    PIN_A6 = 166,
    PIN_A7 = 167,
    PIN_A9 = 169,
    PIN_CE_A0 = 0x100A0
};

enum PIN_LEVEL_E : u32 {
    PIN_LOW = 0,
    PIN_HIGH = 1
};

class ProgAPI {
public:
    virtual ~ProgAPI() {}
};

class FlashProgAPI : public ProgAPI {
public:
    virtual void SupplyASet(u16 level, int flag) = 0;
    virtual void SupplyBSet(u16 level, int flag) = 0;
    virtual void SupplyCSet(u16 level, int flag) = 0;
    virtual void PinLevelSet(PIN_NAME_E pin, PIN_LEVEL_E level, int a, int b) = 0;
    virtual int SysEvtChk() = 0;
    virtual void PinTypeSet(PIN_NAME_E pin, int type, int level) = 0;
    virtual void DelayUS(u32 us) = 0;
    virtual void DelayMS(u32 ms) = 0;
    virtual u32 SktBaseAddrGet() = 0;
    virtual u32 GangSktBaseAddrGet() = 0;
    virtual u32 CompareAddrGet() = 0;
    virtual u32 CompareMaskAddrGet() = 0;
    virtual const char* JobInfoStringGet(int which) = 0;
    virtual int OptionFlagGet(int which) = 0;
    virtual u32 SingleSktBaseAddrGet() = 0;
    virtual void NandCtrlPinsSet(int width, PIN_NAME_E we, PIN_NAME_E oe, PIN_NAME_E ale,
                                 PIN_NAME_E cle) = 0;
    // true = a socket is still active.
    virtual bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) = 0;
    // map 0 = erase, 1 = program.
    virtual bool BlockSelectedGet(int map, u32 block) = 0;
    virtual void BlockSelectSet(int map, u32 block, int on) = 0;
    virtual void AccessTimeSet(int t) = 0;
    virtual void* Malloc(u32 size) = 0;
    virtual void Free(void* p) = 0;
    // The value is left untouched when the host has no feature of that name.
    virtual bool SFValueGet(const char* name, u32* value) = 0;
    virtual bool SFStringGet(const char* name, char** value) = 0;
    virtual void EvtLogPost(const char* line) = 0;
    virtual bool IsPinSupported(PIN_NAME_E pin) = 0;
    // Never returns: the host unwinds the call.
    virtual void ExceptionThrow(u32 code, u16 line, const char* file, const char* message) = 0;
    // state 4 = off, 1 = on; socket 1-4.
    virtual void SktStateSet(int state, int socket) = 0;
    virtual int* CurrentOpGet() = 0;
    virtual int SktStateGet(u16 socket) = 0;
    virtual u32 WorkSpaceGet(void** space) = 0;
    virtual u32 ImageBufGet(u32 offset, void** buffer, u32 length) = 0;
    virtual void SktAccessModeSet(int mode) = 0;
    virtual u32 HwRegAddrGet(int selector) = 0;
    virtual void ScanDoneSet(int done) = 0;
    virtual void PowerStateSet(int on) = 0;
    virtual void BlockSelectCommit() = 0;
    virtual int JobTypeGet() = 0;
    // cmd 1 query, 2 advance, 3 seek.
    virtual int MassStorageCtl(int cmd, u32 args[2], u64* a, u64* b) = 0;
};

#endif
