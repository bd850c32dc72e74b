// The module's host link layer: keeps the registered host object, learns
// the programmer's register addresses once, finds the controller board,
// owns the aligned buffer pool for the long-lived objects, keeps the last
// failure of each socket and offers the helpers every layer uses (error
// report, active sockets, stop request, event log).
//
// Registers are kept as bus addresses and reached only through the
// register bus.
#ifndef LM_PHAPI_H
#define LM_PHAPI_H

#include <cstddef>

#include "AlgorithmTypes.h"
#include "ProgAPI.h"
#include "nand_types.h"

class LM_Phapi {
public:
    constexpr LM_Phapi()
        : m_boardWS(8), m_boardType(0), m_dutReg_p(0), m_sktModeReg_p(0), m_oscCtrlReg_p(0),
          m_oscFreqReg_p(0), m_addrModeReg_p(0), m_fpgaVerReg_p(0), m_scopeReg_p(0),
          m_singleSktBase(0), m_gangSktBase(0), m_compareAddr(0), m_compareMaskAddr(0),
          m_bDebugMsgInEvtLog(0), m_sktFailStatus()
    {
    }

    enum BOARD_TYPE_E : u32 { BOARD_UNKNOWN = 0, BOARD_FPGA_CS3 = 1, BOARD_FPGA_CS0 = 2 };

    // Registration and initialisation.
    static void LMRegisterAPI(FlashProgAPI* api);
    static void Initialize();
    static void InitCallbackSet(void (*cb)());

    // With a host object: its ExceptionThrow (which does not return).
    // Without one: the report goes to the debug channel and this returns.
    static void ExceptionThrow(u32 code, u16 line, const char* file, const char* message);

    // Socket state.
    static u16 ActiveDUTMaskGet();
    static u16 ActiveSocketMaskGet();
    static bool ActiveReadDUTGet(u16* dut);
    static bool ActiveReadSocketGet(u16* socket);
    static void SetGangSktMode(u16 mask);
    static void SetSingleSktMode(u16 dut);
    static void SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address);
    static void SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address);
    static void SocketFailStatusClear();

    // Registers.
    static void SetFPGAAccessWS(int ws);
    static void SetNandLegacyMode(bool on);
    static u16 FPGAVerGet();
    static void EnableHWByteSwap(bool on);
    static void EnableAddressShift(bool on);
    static void Set32BitAddressShift(int mode);
    static void SetGNGWSBit(bool on);
    static void OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq);
    static void ScopePinSet(bool on);
    static u32 SingleSktBaseAddrGet();
    static u32 GangSktBaseAddrGet();

    // Pool: last in, first out.
    static void* AlignedBufGet(u32 size);
    static void AlignedBufFree(void* p);

    // Milliseconds from the runtime clock, carried across its wraps.
    static u32 ClockMS();

    // Board found at initialisation and its FPGA wait states.
    static u32 BoardTypeGet();
    static u32 BoardWSGet();
    static bool DebugMsgInEvtLog();

    // Forgets the host object, the registers, the board, the pool and the
    // socket records, as at module load. Registered callbacks stay.
    static void Reset();

    static FlashProgAPI* m_flashapi_p;
    static u8 m_initialized;

    struct SktFailStatus {
        u32 op;       // AlgorithmTypes::DEV_OP_E
        u64 address;
    };

    static constexpr u32 POOL_SIZE = 14336;
    static constexpr u32 POOL_MAX_BUFFERS = 14;
    // Buffers start on this boundary. The target's objects need 4; a 64-bit
    // host needs its own widest alignment for the objects placed here.
    static constexpr u32 POOL_ALIGN =
        alignof(std::max_align_t) > 4 ? static_cast<u32>(alignof(std::max_align_t)) : 4;

    u32 m_boardWS;
    u32 m_boardType;
    RegAddr m_dutReg_p;
    RegAddr m_sktModeReg_p;
    RegAddr m_oscCtrlReg_p;
    RegAddr m_oscFreqReg_p;
    RegAddr m_addrModeReg_p;
    RegAddr m_fpgaVerReg_p;
    RegAddr m_scopeReg_p;
    u32 m_singleSktBase;
    u32 m_gangSktBase;
    u32 m_compareAddr;
    u32 m_compareMaskAddr;
    u8 m_bDebugMsgInEvtLog;
    SktFailStatus m_sktFailStatus[MAX_SOCKET_NUM];
};

extern LM_Phapi theLM_Phapi;

// The pool and its bookkeeping.
extern u8 PsHeapBuff[LM_Phapi::POOL_SIZE];
extern u8* pPsElements[LM_Phapi::POOL_MAX_BUFFERS + 1];
extern u32 pPSCurPtrNum;

// Error report of every layer: hands the values to the host's
// ExceptionThrow, which does not return. Before a host object is
// registered the report goes to the debug channel and this returns.
void ExcErrorMsg(u32 code, u16 line, const char* file, const char* message);

u16 ActiveDUTMaskGet();
u16 ActiveSocketMaskGet();
int SysEvtChk();
void ScopePinSet(bool on);
u32 SingleSktBaseAddrGet();
u32 GangSktBaseAddrGet();

// Posts text to the event log line by line, long lines in 85-character
// pieces.
void Post2EvtLog(const char* text);
constexpr u32 EVT_LOG_PIECE = 85;

// printf to the event log when "Debug Messages in Eventlog" is on, else to
// the debug channel.
void fc_printf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// Allocation tracking, for debugging.
void AddMallocInfo(void* p, int line, const char* file);
void RemoveMallocInfo(void* p);
void DumpMallocInfo();
u32 MallocInfoCount();

// Error codes.
enum : u32 {
    ERR_POOL = 31,
    ERR_ASSERT = 32,
    ERR_NOT_IMPLEMENTED = 33,
    ERR_BOARD = 37,
    ERR_BAD_ARG = 39,
    ERR_BLOCK_RANGE = 40,
    ERR_IMAGE_TOO_LARGE = 41,
    ERR_WORKSPACE = 545,
    ERR_LAYOUT = 552,
    ERR_GENERAL = 553,
    ERR_STREAM_SEEK = 689
};

#endif
