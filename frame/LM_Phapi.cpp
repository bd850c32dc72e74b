// The host link layer.
#include "frame/LM_Phapi.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

namespace {

const char kFile[] = "frame/LM_Phapi.cpp";

// Host register selectors.
enum : int {
    SEL_SKT_MODE = 5,
    SEL_DUT = 6,
    SEL_OSC_CTRL = 8,
    SEL_FPGA_VER = 12,
    SEL_OSC_FREQ = 21,
    SEL_ADDR_MODE = 26
};

// Socket (DUT) register.
constexpr u16 DUT_MASK_SHIFT = 12;
// One bit per DUT, DUT 1 at bit 12: a mask of 0x5 is stored as 0x5000 and selects DUTs 1 and 3.
constexpr u16 DUT_MASK_BITS = 0xF000;
constexpr u16 DUT_READ_SHIFT = 8;
// Holds the DUT number less one, so DUT 3 is stored as 0x0200.
constexpr u16 DUT_READ_BITS = 0x0300;
constexpr u16 DUT_HW_BYTE_SWAP = 0x0800;
// The bits SetSingleSktMode() carries over. They include DUT_HW_BYTE_SWAP, so choosing a DUT
// leaves the byte-swap setting alone, while the mask and the read field are rebuilt.
constexpr u16 DUT_KEEP_SINGLE = 0x0CFF;  // bits 0-7 and 10-11

// Socket mode register.
constexpr u16 SKT_MODE_SINGLE = 0x0200;
constexpr u16 SKT_MODE_GNG_WS = 0x0080;
constexpr u16 SKT_MODE_OSC_OUT = 0x1000;

// Oscillator registers.
constexpr u32 OSC_CTRL_OFF = 0x80000000u;
constexpr u32 OSC_FREQ_SHIFT = 16;
constexpr u32 OSC_FREQ_BITS = 0x00FF0000u;

// Address mode register.
constexpr u16 ADDR_MODE_LEGACY = 0x0010;
constexpr u16 ADDR_MODE_SHIFT = 0x0002;
constexpr u16 ADDR_MODE_SHIFT32 = 0x0400;

constexpr u16 SCOPE_PIN = 0x0080;
constexpr u32 SCOPE_REG_LOW = 0x000C;

// Memory controller.
constexpr u32 BR_BASE_BITS = 0xFFF00000u;
// Compared with the top 12 bits of a base register only, so the flag bits lower down in that
// register do not disturb the match.
constexpr u32 FPGA_BASE = 0xFA400000u;
constexpr u32 OR_WS_SHIFT = 4;
constexpr u32 OR_WS_BITS = 0x000000F0u;
constexpr u32 OR3_PATCH_BIT = 0x00008000u;

constexpr u32 MAX_INIT_CALLBACKS = 10;

// Filled in order by InitCallbackSet(). Reset() leaves the list in place, so the same callbacks
// run again at the next Initialize().
void (*InitializeCallBacks[MAX_INIT_CALLBACKS])() = {};
u32 nNumInitCB = 0;

// ClockMS's memory of the runtime clock.
u32 clockLast = 0;
u32 clockWraps = 0;

constexpr u32 MALLOC_FILE_MAX = 100;

struct MallocRecord {
    void* p;
    int line;
    char file[MALLOC_FILE_MAX + 1];
};

// Allocation tracking list; the destructor runs at module exit.
struct MallocInfoList {
    // Being constexpr, this lets the global list be set up before any dynamic initialisation runs,
    // so an allocation tracked from another static constructor finds a valid empty list.
    constexpr MallocInfoList() : records(nullptr), count(0) {}
    ~MallocInfoList() { clear(); }
    // Frees the records and the pointer array but not the tracked blocks themselves, and leaves
    // the list ready for use again.
    void clear()
    {
        for (u16 i = 0; i < count; ++i)
            delete records[i];
        delete[] records;
        records = nullptr;
        count = 0;
    }
    MallocRecord** records;
    u16 count;
};

MallocInfoList MallocInfo;

// Runs the initialisation the first time any operation needs the host's
// registers. False while no host object is registered.
bool Ready()
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    return LM_Phapi::m_initialized != 0;
}

// Rounds up to a multiple of POOL_ALIGN: 0 stays 0, 1 becomes POOL_ALIGN, and POOL_ALIGN + 1
// becomes twice that. The 64-bit argument lets the caller add an offset and a 32-bit size without
// wrapping.
u32 AlignUp(u64 v)
{
    return static_cast<u32>((v + LM_Phapi::POOL_ALIGN - 1) / LM_Phapi::POOL_ALIGN *
                            LM_Phapi::POOL_ALIGN);
}

// Clears first and then sets, so a bit named in both masks ends up set. To write a field, pass the
// whole field as clear and the shifted value as set; bits outside both masks keep what was read.
void Update16(RegAddr reg, u16 clear, u16 set)
{
    platform::reg_write16(reg, static_cast<u16>((platform::reg_read16(reg) & ~clear) | set));
}

void Update32(RegAddr reg, u32 clear, u32 set)
{
    platform::reg_write32(reg, (platform::reg_read32(reg) & ~clear) | set);
}

void Flag16(RegAddr reg, u16 bit, bool on)
{
    Update16(reg, bit, on ? bit : 0);
}

}  // namespace

FlashProgAPI* LM_Phapi::m_flashapi_p = nullptr;
u8 LM_Phapi::m_initialized = 0;
LM_Phapi theLM_Phapi;

alignas(LM_Phapi::POOL_ALIGN) u8 PsHeapBuff[LM_Phapi::POOL_SIZE];
u8* pPsElements[LM_Phapi::POOL_MAX_BUFFERS + 1] = {};
// Number of buffers handed out, and also the index in pPsElements of the start of the next one.
u32 pPSCurPtrNum = 0;

// --- registration and initialisation ---

void LM_Phapi::LMRegisterAPI(FlashProgAPI* api)
{
    if (!api)
        return;
    // A later registration replaces the pointer but does not repeat Initialize(), so the register
    // addresses already fetched stay in force until Reset() has been called.
    m_flashapi_p = api;
    if (!m_initialized)
        Initialize();
}

// Fetches the register addresses from the host object, finds which chip select maps the FPGA,
// clears the failure records and then runs the callbacks. It is reached from registration or,
// through Ready(), from the first operation that needs a register.
void LM_Phapi::Initialize()
{
    FlashProgAPI* api = m_flashapi_p;
    if (!api)
        return;  // nothing to ask yet; the next call after registration runs it
    LM_Phapi& s = theLM_Phapi;

    s.m_dutReg_p = api->HwRegAddrGet(SEL_DUT);
    s.m_sktModeReg_p = api->HwRegAddrGet(SEL_SKT_MODE);
    s.m_addrModeReg_p = api->HwRegAddrGet(SEL_ADDR_MODE);
    s.m_fpgaVerReg_p = api->HwRegAddrGet(SEL_FPGA_VER);
    // The host is not asked for this address: it takes the upper half of the DUT register's
    // address, so m_dutReg_p must be fetched first. A DUT register at 0xFA400020 would give
    // 0xFA40000C.
    s.m_scopeReg_p = (s.m_dutReg_p & 0xFFFF0000u) | SCOPE_REG_LOW;

    s.m_singleSktBase = api->SingleSktBaseAddrGet();
    s.m_gangSktBase = api->GangSktBaseAddrGet();
    s.m_compareAddr = api->CompareAddrGet();
    s.m_compareMaskAddr = api->CompareMaskAddrGet();
    s.m_oscCtrlReg_p = api->HwRegAddrGet(SEL_OSC_CTRL);
    s.m_oscFreqReg_p = api->HwRegAddrGet(SEL_OSC_FREQ);

    // Only the upper half of IMMR is the base of the internal memory map; the lower half holds
    // part and mask numbers and must be masked off before offsets are added.
    const RegAddr immr = mpc850::immr() & 0xFFFF0000u;
    const u32 br3 = platform::reg_read32(immr + mpc850::OFF_BR3);
    const u32 br0 = platform::reg_read32(immr + mpc850::OFF_BR0);
    // CS3 is tried first and wins if both base registers match. The wait states found here are
    // kept as the value SetFPGAAccessWS(-1) restores; an option register field of 0x50 gives 5.
    if ((br3 & BR_BASE_BITS) == FPGA_BASE) {
        s.m_boardType = BOARD_FPGA_CS3;
        s.m_boardWS = (platform::reg_read32(immr + mpc850::OFF_OR3) & OR_WS_BITS) >> OR_WS_SHIFT;
    } else if ((br0 & BR_BASE_BITS) == FPGA_BASE) {
        s.m_boardType = BOARD_FPGA_CS0;
        s.m_boardWS = (platform::reg_read32(immr + mpc850::OFF_OR0) & OR_WS_BITS) >> OR_WS_SHIFT;
    } else {
        s.m_boardType = BOARD_UNKNOWN;
        ExceptionThrow(ERR_BOARD, __LINE__, kFile, "unable to determine Controller Board type");
    }

    // If the host does not know this setting, the flag keeps the value it already had.
    u32 value = 0;
    if (api->SFValueGet("Debug Messages in Eventlog", &value))
        s.m_bDebugMsgInEvtLog = value != 0;

    SocketFailStatusClear();
    // Set before the callbacks run: a callback that uses a register goes through Ready(), which
    // would otherwise enter Initialize() again.
    m_initialized = 1;

    for (u32 i = 0; i < nNumInitCB; ++i) {
        dbgprintf("LM_Phapi: InitializeCallBack_%i\n", static_cast<int>(i));
        InitializeCallBacks[i]();
    }
}

// Only stores the callback. One added after Initialize() has run is not called until
// initialisation happens again, and one beyond MAX_INIT_CALLBACKS is dropped with a debug message.
void LM_Phapi::InitCallbackSet(void (*cb)())
{
    if (nNumInitCB >= MAX_INIT_CALLBACKS) {
        dbgprintf("LM_Phapi::InitCallbackSet: Max exceeded\n");
        return;
    }
    InitializeCallBacks[nNumInitCB++] = cb;
}

void LM_Phapi::Reset()
{
    m_flashapi_p = nullptr;
    m_initialized = 0;
    // The assignment restores the instance fields only; the static members, the pool and the clock
    // state have to be reset one by one.
    theLM_Phapi = LM_Phapi();
    for (u8*& e : pPsElements)
        e = nullptr;
    // The pool starts again from its beginning, so buffers handed out earlier must no longer be in
    // use.
    pPSCurPtrNum = 0;
    clockLast = 0;
    clockWraps = 0;
    MallocInfo.clear();
}

// --- errors ---

void LM_Phapi::ExceptionThrow(u32 code, u16 line, const char* file, const char* message)
{
    // With a host object the report goes there. Without one it is only printed and control returns
    // to the caller, which is why callers still return or supply a result after reporting.
    if (m_flashapi_p) {
        m_flashapi_p->ExceptionThrow(code, line, file, message);
        return;
    }
    if (!file)
        file = "";
    if (message)
        dbgprintf("Error at %s line %d: %s\n", file, line, message);
    else
        dbgprintf("Error at %s line %d\n", file, line);
}

void ExcErrorMsg(u32 code, u16 line, const char* file, const char* message)
{
    LM_Phapi::ExceptionThrow(code, line, file, message);
}

// --- socket state ---

u16 LM_Phapi::ActiveDUTMaskGet()
{
    if (!Ready())
        return 0;
    return static_cast<u16>((platform::reg_read16(theLM_Phapi.m_dutReg_p) & DUT_MASK_BITS) >>
                            DUT_MASK_SHIFT);
}

// Mirrors the DUT mask, because sockets are numbered in the opposite direction. With four sockets,
// DUT mask 0x1 becomes 0x8 and 0x3 becomes 0xC.
u16 LM_Phapi::ActiveSocketMaskGet()
{
    const u16 duts = ActiveDUTMaskGet();
    u16 sockets = 0;
    for (u16 i = 0; i < MAX_SOCKET_NUM; ++i)
        if (duts & (1u << i))
            sockets |= static_cast<u16>(1u << (MAX_SOCKET_NUM - 1 - i));
    return sockets;
}

// The result tells whether single-socket mode is on. The DUT number, counted from 1, is written in
// gang mode too; it is left untouched only when no host is registered.
bool LM_Phapi::ActiveReadDUTGet(u16* dut)
{
    if (!Ready())
        return false;
    const u16 reg = platform::reg_read16(theLM_Phapi.m_dutReg_p);
    if (dut)
        *dut = static_cast<u16>(((reg & DUT_READ_BITS) >> DUT_READ_SHIFT) + 1);
    return (platform::reg_read16(theLM_Phapi.m_sktModeReg_p) & SKT_MODE_SINGLE) != 0;
}

bool LM_Phapi::ActiveReadSocketGet(u16* socket)
{
    u16 dut = 0;
    const bool single = ActiveReadDUTGet(&dut);
    // DUTs 1 to 4 map to sockets 4 to 1.
    if (socket)
        *socket = static_cast<u16>(5 - dut);
    return single;
}

void LM_Phapi::SetGangSktMode(u16 mask)
{
    if (mask > 15) {
        ExceptionThrow(ERR_BAD_ARG, __LINE__, kFile, nullptr);
        return;
    }
    if (!Ready())
        return;
    Update16(theLM_Phapi.m_sktModeReg_p, SKT_MODE_SINGLE, 0);
    Update16(theLM_Phapi.m_dutReg_p, DUT_MASK_BITS, static_cast<u16>(mask << DUT_MASK_SHIFT));
}

// Selects one DUT, counted from 1, for both the mask and the read field; 0 selects none. DUT 3
// gives 0x0200 for the read field and 0x4000 for the mask, so 0x4200 is added to the kept bits.
void LM_Phapi::SetSingleSktMode(u16 dut)
{
    if (dut > MAX_SOCKET_NUM) {
        ExceptionThrow(ERR_BAD_ARG, __LINE__, kFile, nullptr);
        return;
    }
    if (!Ready())
        return;
    Update16(theLM_Phapi.m_sktModeReg_p, 0, SKT_MODE_SINGLE);
    u16 reg = platform::reg_read16(theLM_Phapi.m_dutReg_p) & DUT_KEEP_SINGLE;
    if (dut != 0)
        reg |= static_cast<u16>(((dut - 1u) << DUT_READ_SHIFT) | (1u << (DUT_MASK_SHIFT + dut - 1u)));
    platform::reg_write16(theLM_Phapi.m_dutReg_p, reg);
}

// Bit 0 of the mask belongs to record 0. A new failure overwrites the earlier one of the same DUT,
// so each record holds the latest.
void LM_Phapi::SocketFailStatusSet(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u64 address)
{
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (dutMask & (1u << i)) {
            theLM_Phapi.m_sktFailStatus[i].op = op;
            theLM_Phapi.m_sktFailStatus[i].address = address;
        }
    }
}

// Here the DUT is counted from 0, unlike in SetSingleSktMode(). A DUT without a recorded failure
// gives NO_OP and address 0.
void LM_Phapi::SocketFailStatusGet(int dut, AlgorithmTypes::DEV_OP_E& op, u64& address)
{
    if (dut < 0) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT>=0");
    } else if (dut >= MAX_SOCKET_NUM) {
        ExceptionThrow(ERR_ASSERT, __LINE__, kFile, "assert failed: nDUT<MAX_SOCKET_NUM");
    } else {
        op = static_cast<AlgorithmTypes::DEV_OP_E>(theLM_Phapi.m_sktFailStatus[dut].op);
        address = theLM_Phapi.m_sktFailStatus[dut].address;
        return;
    }
    // The report came back (no host object): there is no record to give.
    op = AlgorithmTypes::NO_OP;
    address = 0;
}

void LM_Phapi::SocketFailStatusClear()
{
    for (SktFailStatus& s : theLM_Phapi.m_sktFailStatus) {
        s.op = AlgorithmTypes::NO_OP;
        s.address = 0;
    }
}

// --- registers ---

void LM_Phapi::SetFPGAAccessWS(int ws)
{
    if (!Ready())
        return;
    LM_Phapi& s = theLM_Phapi;
    if (s.m_boardType == BOARD_UNKNOWN) {
        ExceptionThrow(ERR_BOARD, __LINE__, kFile, "unknown Controller Board type");
        return;
    }
    // -1 stands for the wait states read from the memory controller during Initialize(), before
    // this function could change them.
    if (ws == -1) {
        ws = static_cast<int>(s.m_boardWS);
    } else if (ws < 0 || ws > 15) {
        ExceptionThrow(ERR_BAD_ARG, __LINE__, kFile, nullptr);
        return;
    }
    const RegAddr immr = mpc850::immr() & 0xFFFF0000u;
    const RegAddr orReg = immr + (s.m_boardType == BOARD_FPGA_CS3 ? mpc850::OFF_OR3
                                                                  : mpc850::OFF_OR0);
    u32 value = (platform::reg_read32(orReg) & ~OR_WS_BITS) | (static_cast<u32>(ws) << OR_WS_SHIFT);
    // On a CS3 board this bit is cleared on every call that finds it set, whatever wait states
    // were asked for.
    if (s.m_boardType == BOARD_FPGA_CS3 && (value & OR3_PATCH_BIT)) {
        dbgprintf("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n");
        value &= ~OR3_PATCH_BIT;
    }
    platform::reg_write32(orReg, value);
}

void LM_Phapi::SetNandLegacyMode(bool on)
{
    if (Ready())
        Flag16(theLM_Phapi.m_addrModeReg_p, ADDR_MODE_LEGACY, on);
}

u16 LM_Phapi::FPGAVerGet()
{
    if (!Ready())
        return 0;
    return static_cast<u16>(platform::reg_read32(theLM_Phapi.m_fpgaVerReg_p) & 0xFFFF);
}

void LM_Phapi::EnableHWByteSwap(bool on)
{
    if (Ready())
        Flag16(theLM_Phapi.m_dutReg_p, DUT_HW_BYTE_SWAP, on);
}

void LM_Phapi::EnableAddressShift(bool on)
{
    if (!Ready())
        return;
    // The meaning of the shift bit follows the byte-swap bit: with swap on, setting it turns the
    // shift on; with swap off, clearing it does. EnableHWByteSwap() must therefore be called
    // first, as changing the swap later does not update this bit.
    const bool swap = (platform::reg_read16(theLM_Phapi.m_dutReg_p) & DUT_HW_BYTE_SWAP) != 0;
    Flag16(theLM_Phapi.m_addrModeReg_p, ADDR_MODE_SHIFT, on == swap);
}

void LM_Phapi::Set32BitAddressShift(int mode)
{
    if (!Ready())
        return;
    // Mode 1 sets 0x0400, mode 0 sets 0x0002 and any other value leaves both clear. Both bits
    // change in a single write, so they are never set together on the way.
    u16 set = 0;
    if (mode == 1)
        set = ADDR_MODE_SHIFT32;
    else if (mode == 0)
        set = ADDR_MODE_SHIFT;
    Update16(theLM_Phapi.m_addrModeReg_p, ADDR_MODE_SHIFT | ADDR_MODE_SHIFT32, set);
}

void LM_Phapi::SetGNGWSBit(bool on)
{
    if (Ready())
        Flag16(theLM_Phapi.m_sktModeReg_p, SKT_MODE_GNG_WS, on);
}

void LM_Phapi::OSC_Control_A31(bool on, AlgorithmTypes::OSC_FREQ_E freq)
{
    if (!Ready())
        return;
    const LM_Phapi& s = theLM_Phapi;
    if (on) {
        // The oscillator is started and its frequency set before the output is enabled; switching
        // off goes the other way, output first.
        Update32(s.m_oscCtrlReg_p, OSC_CTRL_OFF, 0);
        Update32(s.m_oscFreqReg_p, OSC_FREQ_BITS, static_cast<u32>(freq) << OSC_FREQ_SHIFT);
        Update16(s.m_sktModeReg_p, 0, SKT_MODE_OSC_OUT);
    } else {
        Update16(s.m_sktModeReg_p, SKT_MODE_OSC_OUT, 0);
        Update32(s.m_oscCtrlReg_p, 0, OSC_CTRL_OFF);
    }
}

void LM_Phapi::ScopePinSet(bool on)
{
    if (Ready())
        Flag16(theLM_Phapi.m_scopeReg_p, SCOPE_PIN, on);
}

u32 LM_Phapi::SingleSktBaseAddrGet()
{
    return Ready() ? theLM_Phapi.m_singleSktBase : 0;
}

u32 LM_Phapi::GangSktBaseAddrGet()
{
    return Ready() ? theLM_Phapi.m_gangSktBase : 0;
}

// Unlike the base address getters, this and the next two read the stored field without Ready(), so
// they never start the initialisation.
u32 LM_Phapi::BoardTypeGet() { return theLM_Phapi.m_boardType; }

u32 LM_Phapi::BoardWSGet() { return theLM_Phapi.m_boardWS; }

bool LM_Phapi::DebugMsgInEvtLog() { return theLM_Phapi.m_bDebugMsgInEvtLog != 0; }

// --- pool ---

void* LM_Phapi::AlignedBufGet(u32 size)
{
    // The pool itself starts on the boundary (alignas above).
    if (pPSCurPtrNum == 0)
        pPsElements[0] = PsHeapBuff;
    // pPsElements has one entry more than POOL_MAX_BUFFERS because the last permitted buffer still
    // stores its end in the entry after it.
    if (pPSCurPtrNum >= POOL_MAX_BUFFERS) {
        ExceptionThrow(ERR_POOL, __LINE__, kFile, "too many elements allocated");
        return nullptr;
    }
    // An empty request still takes one aligned unit, so no two live buffers share an address.
    if (size == 0)
        size = 1;
    u8* start = pPsElements[pPSCurPtrNum];
    const u64 end = AlignUp(static_cast<u64>(start - PsHeapBuff) + size);
    if (end > POOL_SIZE) {
        static char message[48];
        std::snprintf(message, sizeof message, "unable to alloc %d bytes", static_cast<int>(size));
        ExceptionThrow(ERR_POOL, __LINE__, kFile, message);
        return nullptr;
    }
    pPsElements[++pPSCurPtrNum] = PsHeapBuff + end;
    return start;
}

// The pointer is ignored and the most recent buffer is released, so buffers must be freed in the
// reverse order of their allocation. A call on an empty pool does nothing.
void LM_Phapi::AlignedBufFree(void*)
{
    if (pPSCurPtrNum > 0)
        --pPSCurPtrNum;
}

// --- clock ---

u32 LM_Phapi::ClockMS()
{
    const u32 now = rt::clock();
    // A reading below the last one is taken as one wrap of the 32-bit counter. After 4294967000, a
    // reading of 5000 returns 5 + 4294967 = 4294972. The function must be called at least once per
    // wrap, about every 71 minutes, or a wrap goes uncounted.
    if (now < clockLast)
        clockWraps += 4294967u;  // 2^32 microseconds in milliseconds
    clockLast = now;
    return now / 1000 + clockWraps;
}

// --- free functions ---

u16 ActiveDUTMaskGet() { return LM_Phapi::ActiveDUTMaskGet(); }

u16 ActiveSocketMaskGet() { return LM_Phapi::ActiveSocketMaskGet(); }

int SysEvtChk()
{
    if (!Ready())
        return 0;
    // Ready() is true only once Initialize() has found a host object, so the pointer needs no
    // check of its own.
    return LM_Phapi::m_flashapi_p->SysEvtChk();
}

void ScopePinSet(bool on) { LM_Phapi::ScopePinSet(on); }

u32 SingleSktBaseAddrGet() { return LM_Phapi::SingleSktBaseAddrGet(); }

u32 GangSktBaseAddrGet() { return LM_Phapi::GangSktBaseAddrGet(); }

// Splits the text into lines and each line into pieces of at most EVT_LOG_PIECE characters; a line
// one character longer than that makes two posts. Null or empty text posts nothing.
void Post2EvtLog(const char* text)
{
    if (!text)
        return;
    const bool haveHost = Ready();
    // The copy keeps the pieces independent of the caller's buffer, which may be the static one in
    // fc_printf().
    const std::string s(text);
    const size_t n = s.size();
    size_t pos = 0;
    while (pos < n) {
        size_t end = s.find('\n', pos);
        if (end == std::string::npos)
            end = s.find('\r', pos);
        if (end == std::string::npos)
            end = n;
        for (size_t p = pos; p < end; p += EVT_LOG_PIECE) {
            const std::string piece = s.substr(p, std::min<size_t>(EVT_LOG_PIECE, end - p));
            if (haveHost) {
                LM_Phapi::m_flashapi_p->EvtLogPost(piece.c_str());
            } else {
                // No event log yet: keep the line on the debug channel.
                dbgprintf("%s\n", piece.c_str());
            }
        }
        pos = end;
        // Skipping the whole run of line ends means blank lines produce no posts.
        while (pos < n && (s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }
}

void fc_printf(const char* format, ...)
{
    static char buffer[1000];
    va_list ap;
    va_start(ap, format);
    // Text beyond 999 characters is cut off; the result is always terminated.
    std::vsnprintf(buffer, sizeof buffer, format, ap);
    va_end(ap);
    // Tests m_initialized directly instead of calling Ready(), so printing a message never starts
    // the initialisation.
    if (LM_Phapi::m_initialized && theLM_Phapi.m_bDebugMsgInEvtLog)
        Post2EvtLog(buffer);
    else
        dbgwrite(buffer, static_cast<u32>(std::strlen(buffer)));
}

// --- allocation tracking ---

void AddMallocInfo(void* p, int line, const char* file)
{
    // The count is 16 bits wide; at its limit further allocations go unrecorded instead of
    // wrapping it to 0.
    if (MallocInfo.count == 0xFFFF)
        return;
    // The parentheses zero the record, so the file name is an empty string when none is given.
    MallocRecord* rec = new MallocRecord();
    rec->p = p;
    rec->line = line;
    if (file) {
        std::strncpy(rec->file, file, MALLOC_FILE_MAX);
        rec->file[MALLOC_FILE_MAX] = '\0';
    }
    MallocRecord** grown = new MallocRecord*[MallocInfo.count + 1u];
    for (u16 i = 0; i < MallocInfo.count; ++i)
        grown[i] = MallocInfo.records[i];
    grown[MallocInfo.count] = rec;
    delete[] MallocInfo.records;
    MallocInfo.records = grown;
    ++MallocInfo.count;
}

void RemoveMallocInfo(void* p)
{
    // Removes the oldest record for this pointer and closes the gap, keeping the order of the
    // rest. An untracked pointer changes nothing. The array keeps its size until the next
    // AddMallocInfo() builds a new one.
    for (u16 i = 0; i < MallocInfo.count; ++i) {
        if (MallocInfo.records[i]->p != p)
            continue;
        delete MallocInfo.records[i];
        for (u16 j = i; j + 1 < MallocInfo.count; ++j)
            MallocInfo.records[j] = MallocInfo.records[j + 1];
        --MallocInfo.count;
        return;
    }
}

void DumpMallocInfo()
{
    dbgprintf("DumpMallocInfo:\n");
    for (u16 i = 0; i < MallocInfo.count; ++i) {
        const MallocRecord* r = MallocInfo.records[i];
        dbgprintf("MALLOC: p=0x%" PRIXPTR ", %s line %d\n", reinterpret_cast<std::uintptr_t>(r->p),
                  r->file, r->line);
    }
}

u32 MallocInfoCount() { return MallocInfo.count; }
