// The host link layer: pool, error reports, board detection and wait
// states, socket registers and records, event-log splitting, fc_printf,
// ClockMS and the allocation tracking.
#include <string>
#include <vector>

#include "platform/SimClock.h"
#include "tests/frame/FrameFixture.h"

namespace frametest {
namespace {

using Strings = std::vector<std::string>;

// --- pool ---

class PhapiPool : public FrameTest {};

TEST_F(PhapiPool, FourteenBuffersThenRefusal)
{
    Register();
    std::vector<u8*> bufs;
    for (u32 i = 0; i < LM_Phapi::POOL_MAX_BUFFERS; ++i) {
        bufs.push_back(static_cast<u8*>(LM_Phapi::AlignedBufGet(10)));
        ASSERT_NE(bufs.back(), nullptr) << "buffer " << i;
    }
    EXPECT_EQ(bufs.front(), PsHeapBuff);
    for (u32 i = 1; i < bufs.size(); ++i) {
        EXPECT_EQ(bufs[i] - bufs[i - 1], static_cast<long>(LM_Phapi::POOL_ALIGN)) << "buffer " << i;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(bufs[i]) % LM_Phapi::POOL_ALIGN, 0u);
    }
    try {
        LM_Phapi::AlignedBufGet(10);
        FAIL() << "a 15th buffer was served";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 31u);
        EXPECT_EQ(e.message, "too many elements allocated");
        EXPECT_EQ(e.file, "frame/LM_Phapi.cpp");
        EXPECT_GT(e.line, 0);
    }
    EXPECT_EQ(pPSCurPtrNum, 14u);

    // Last in, first out: the freed place is served again.
    LM_Phapi::AlignedBufFree(bufs.back());
    EXPECT_EQ(LM_Phapi::AlignedBufGet(3), bufs.back());
}

TEST_F(PhapiPool, ExactEndFitsOneByteOverIsRefused)
{
    Register();
    u8* first = static_cast<u8*>(LM_Phapi::AlignedBufGet(100));
    const u32 used = static_cast<u32>(static_cast<u8*>(LM_Phapi::AlignedBufGet(0)) - first);
    EXPECT_EQ(used % LM_Phapi::POOL_ALIGN, 0u);
    const u32 rest = LM_Phapi::POOL_SIZE - used - LM_Phapi::POOL_ALIGN;  // after the 0-byte one
    try {
        LM_Phapi::AlignedBufGet(rest + 1);
        FAIL() << "one byte past the pool was served";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 31u);
        EXPECT_EQ(e.message, "unable to alloc " + std::to_string(rest + 1) + " bytes");
    }
    EXPECT_EQ(pPSCurPtrNum, 2u);
    u8* last = static_cast<u8*>(LM_Phapi::AlignedBufGet(rest));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last + rest, PsHeapBuff + LM_Phapi::POOL_SIZE);
}

TEST_F(PhapiPool, WithoutHostRefusalsGoToDebugChannelAndStayInBounds)
{
    ASSERT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE + 1), nullptr);
    for (u32 i = 0; i < LM_Phapi::POOL_MAX_BUFFERS; ++i)
        ASSERT_NE(LM_Phapi::AlignedBufGet(1), nullptr);
    u8* const sentinel = pPsElements[LM_Phapi::POOL_MAX_BUFFERS];
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(LM_Phapi::AlignedBufGet(1), nullptr);
    EXPECT_EQ(pPSCurPtrNum, LM_Phapi::POOL_MAX_BUFFERS);
    EXPECT_EQ(pPsElements[LM_Phapi::POOL_MAX_BUFFERS], sentinel);

    const std::string dbg = rt::debug_text();
    EXPECT_NE(dbg.find("Error at frame/LM_Phapi.cpp line "), std::string::npos) << dbg;
    EXPECT_NE(dbg.find(": unable to alloc 14337 bytes\n"), std::string::npos) << dbg;
    EXPECT_NE(dbg.find(": too many elements allocated\n"), std::string::npos) << dbg;
}

// --- error reports ---

class PhapiErrors : public FrameTest {};

TEST_F(PhapiErrors, WithHostTheValuesPassUnchanged)
{
    Register();
    try {
        ExcErrorMsg(553, 1234, "somefile.cpp", "Missing parameter: X");
        FAIL() << "the report returned";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 1234);
        EXPECT_EQ(e.file, "somefile.cpp");
        EXPECT_EQ(e.message, "Missing parameter: X");
    }
    EXPECT_THROW(LM_Phapi::ExceptionThrow(40, 7, "f", nullptr), HostError);
    ASSERT_EQ(host.errors.size(), 2u);
    EXPECT_FALSE(host.errors[1].has_message);
    EXPECT_EQ(rt::debug_text().find("Error at"), std::string::npos);
}

TEST_F(PhapiErrors, WithoutHostTheDebugChannelGetsTheText)
{
    ExcErrorMsg(553, 12, "a.cpp", "bad thing");
    LM_Phapi::ExceptionThrow(33, 34, "include/FlashAlg", nullptr);
    EXPECT_EQ(rt::debug_text(), "Error at a.cpp line 12: bad thing\n"
                                "Error at include/FlashAlg line 34\n");
}

// --- board detection and wait states ---

class PhapiBoard : public FrameTest {};

TEST_F(PhapiBoard, DetectedOnEitherChipSelect)
{
    struct Case {
        mpc850::FpgaChipSelect cs;
        u32 ws;
        u32 type;
        u32 orOffset;
    };
    const Case cases[] = {{mpc850::FpgaChipSelect::CS3, 5, 1, mpc850::OFF_OR3},
                          {mpc850::FpgaChipSelect::CS0, 9, 2, mpc850::OFF_OR0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        LmModuleReset();
        host.errors.clear();
        mpc850::board_set(c.cs, c.ws);
        Register();
        EXPECT_EQ(LM_Phapi::BoardTypeGet(), c.type);
        EXPECT_EQ(LM_Phapi::BoardWSGet(), c.ws);
        EXPECT_TRUE(host.errors.empty());

        const u32 before = mpc850::reg_get(c.orOffset);
        LM_Phapi::SetFPGAAccessWS(2);
        EXPECT_EQ(mpc850::reg_get(c.orOffset), (before & ~0xF0u) | 0x20u);
        LM_Phapi::SetFPGAAccessWS(-1);  // back to what the board had
        EXPECT_EQ(mpc850::reg_get(c.orOffset), before);
        EXPECT_THROW(LM_Phapi::SetFPGAAccessWS(16), HostError);
        EXPECT_EQ(host.errors.back().code, 39u);
        EXPECT_EQ(mpc850::reg_get(c.orOffset), before) << "nothing written on a bad value";
    }
}

TEST_F(PhapiBoard, NoFpgaChipSelectIsError37)
{
    mpc850::board_set(mpc850::FpgaChipSelect::NONE, 0);
    try {
        Register();
        FAIL() << "no report";
    } catch (const HostError& e) {
        EXPECT_EQ(e.code, 37u);
        EXPECT_EQ(e.message, "unable to determine Controller Board type");
        EXPECT_EQ(e.file, "frame/LM_Phapi.cpp");
    }
    EXPECT_EQ(LM_Phapi::BoardTypeGet(), 0u);

    // A host that lets the report return: the layer is initialised on an
    // unknown board, and setting wait states is refused.
    LmModuleReset();
    host.errors_return = true;
    Register();
    EXPECT_EQ(LM_Phapi::m_initialized, 1);
    LM_Phapi::SetFPGAAccessWS(3);
    ASSERT_EQ(host.errors.size(), 3u);
    EXPECT_EQ(host.errors[2].code, 37u);
    EXPECT_EQ(host.errors[2].message, "unknown Controller Board type");
}

TEST_F(PhapiBoard, Or3PatchBitIsCleared)
{
    Register();
    mpc850::reg_set(mpc850::OFF_OR3, mpc850::reg_get(mpc850::OFF_OR3) | 0x8000);
    LM_Phapi::SetFPGAAccessWS(6);
    EXPECT_EQ(mpc850::reg_get(mpc850::OFF_OR3) & 0x80F0u, 0x60u);
    EXPECT_NE(rt::debug_text().find("LM_Phapi::SetFPGAAccessWS: patching mem controller setup\n"),
              std::string::npos);
}

// --- initialisation ---

class PhapiInit : public FrameTest {};

TEST_F(PhapiInit, AsksTheHostInOrderOnceAndRunsCallbacks)
{
    static int runs;
    static int registered;  // times this callback is in the list
    runs = 0;
    LM_Phapi::InitCallbackSet([] { ++runs; });
    // Callbacks stay registered for the process's life; in a run of every
    // test (or of this one again) other ones, or this one, may be there.
    if (rt::debug_text().find("Max exceeded") == std::string::npos)
        ++registered;
    const int expectedRuns = registered;
    host.features["Debug Messages in Eventlog"] = 1;
    Register();
    const Strings expected = {"HwRegAddrGet(6)",     "HwRegAddrGet(5)",    "HwRegAddrGet(26)",
                              "HwRegAddrGet(12)",    "SingleSktBaseAddrGet", "GangSktBaseAddrGet",
                              "CompareAddrGet",      "CompareMaskAddrGet", "HwRegAddrGet(8)",
                              "HwRegAddrGet(21)"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_EQ(runs, expectedRuns);
    EXPECT_TRUE(LM_Phapi::DebugMsgInEvtLog());
    EXPECT_EQ(theLM_Phapi.m_scopeReg_p, REG_SCOPE);
    EXPECT_EQ(LM_Phapi::GangSktBaseAddrGet(), PORT_GANG);
    EXPECT_NE(rt::debug_text().find("LM_Phapi: InitializeCallBack_"), std::string::npos);

    // A second registration only replaces the host object.
    FakeHost other;
    LM_Phapi::LMRegisterAPI(&other);
    LM_Phapi::LMRegisterAPI(nullptr);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &other);
    EXPECT_TRUE(other.calls.empty());
    EXPECT_EQ(runs, expectedRuns);
}

TEST_F(PhapiInit, EleventhCallbackIsDropped)
{
    for (int i = 0; i < 11; ++i)
        LM_Phapi::InitCallbackSet([] {});
    EXPECT_NE(rt::debug_text().find("LM_Phapi::InitCallbackSet: Max exceeded\n"),
              std::string::npos);
    Register();
    const std::string dbg = rt::debug_text();
    EXPECT_NE(dbg.find("InitializeCallBack_9\n"), std::string::npos);
    EXPECT_EQ(dbg.find("InitializeCallBack_10\n"), std::string::npos);
}

TEST_F(PhapiInit, FreeFunctionsInitialiseLazily)
{
    LM_Phapi::m_flashapi_p = &host;  // registered without initialising
    set16(REG_DUT, 0x3000);
    EXPECT_EQ(ActiveDUTMaskGet(), 0x3);
    EXPECT_EQ(LM_Phapi::m_initialized, 1);
}

// --- socket registers and records ---

class PhapiSockets : public FrameTest {};

TEST_F(PhapiSockets, MasksAndReadSocket)
{
    Register();
    const struct {
        u16 duts;
        u16 sockets;
    } cases[] = {{0x1, 0x8}, {0x2, 0x4}, {0x8, 0x1}, {0x5, 0xA}, {0xF, 0xF}, {0, 0}};
    for (const auto& c : cases) {
        set16(REG_DUT, static_cast<u16>(c.duts << 12 | 0x0ABC));
        EXPECT_EQ(ActiveDUTMaskGet(), c.duts);
        EXPECT_EQ(ActiveSocketMaskGet(), c.sockets) << "DUT mask " << c.duts;
    }

    LM_Phapi::SetSingleSktMode(3);  // DUT index 2
    u16 dut = 0, socket = 0;
    EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
    EXPECT_EQ(dut, 3);
    EXPECT_EQ(socket, 2);
    EXPECT_EQ(reg16(REG_DUT), (0x0ABC & 0x0CFF) | 0x0200 | 0x4000);
    LM_Phapi::SetSingleSktMode(0);
    EXPECT_EQ(reg16(REG_DUT), 0x0ABC & 0x0CFF);

    LM_Phapi::SetGangSktMode(0x9);
    EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_EQ(reg16(REG_DUT) >> 12, 0x9);

    EXPECT_THROW(LM_Phapi::SetGangSktMode(16), HostError);
    EXPECT_THROW(LM_Phapi::SetSingleSktMode(5), HostError);
    EXPECT_EQ(host.errors.back().code, 39u);
}

TEST_F(PhapiSockets, FailStatusRecordsAndRangeErrors)
{
    Register();
    AlgorithmTypes::DEV_OP_E op;
    u64 addr;
    for (int d = 0; d < 4; ++d) {
        LM_Phapi::SocketFailStatusGet(d, op, addr);
        EXPECT_EQ(op, AlgorithmTypes::NO_OP);
        EXPECT_EQ(addr, 0u);
    }
    LM_Phapi::SocketFailStatusSet(AlgorithmTypes::VERIFY, 0x5, 0x123456789ull);
    LM_Phapi::SocketFailStatusGet(2, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(addr, 0x123456789ull);
    LM_Phapi::SocketFailStatusGet(1, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);

    const struct {
        int dut;
        const char* message;
    } bad[] = {{-1, "assert failed: nDUT>=0"}, {4, "assert failed: nDUT<MAX_SOCKET_NUM"}};
    for (const auto& c : bad) {
        try {
            LM_Phapi::SocketFailStatusGet(c.dut, op, addr);
            FAIL() << "DUT " << c.dut << " accepted";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code, 32u);
            EXPECT_EQ(e.message, c.message);
        }
    }
    LM_Phapi::SocketFailStatusClear();
    LM_Phapi::SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::NO_OP);
}

TEST_F(PhapiSockets, RegisterBits)
{
    Register();
    set32(REG_FPGA_VER, 0xABCD1234);
    EXPECT_EQ(LM_Phapi::FPGAVerGet(), 0x1234);

    LM_Phapi::SetNandLegacyMode(true);
    EXPECT_EQ(reg16(REG_ADDR_MODE), 0x10);
    LM_Phapi::Set32BitAddressShift(1);
    EXPECT_EQ(reg16(REG_ADDR_MODE), 0x410);
    LM_Phapi::Set32BitAddressShift(0);
    EXPECT_EQ(reg16(REG_ADDR_MODE), 0x12);
    LM_Phapi::Set32BitAddressShift(7);
    EXPECT_EQ(reg16(REG_ADDR_MODE), 0x10);

    // Address shift follows the argument and the byte-swap bit.
    const struct {
        bool swap, on;
        u16 shift;
    } cases[] = {{true, true, 2}, {false, false, 2}, {true, false, 0}, {false, true, 0}};
    for (const auto& c : cases) {
        LM_Phapi::EnableHWByteSwap(c.swap);
        EXPECT_EQ(reg16(REG_DUT) & 0x800, c.swap ? 0x800 : 0);
        LM_Phapi::EnableAddressShift(c.on);
        EXPECT_EQ(reg16(REG_ADDR_MODE) & 0x2, c.shift) << c.swap << c.on;
    }

    set32(REG_OSC_CTRL, 0x80000001);
    set32(REG_OSC_FREQ, 0x11223344);
    LM_Phapi::OSC_Control_A31(true, 0x5A);
    EXPECT_EQ(reg32(REG_OSC_CTRL), 0x00000001u);
    EXPECT_EQ(reg32(REG_OSC_FREQ), 0x115A3344u);
    EXPECT_EQ(reg16(REG_SKT_MODE) & 0x1000, 0x1000);
    LM_Phapi::OSC_Control_A31(false, 0);
    EXPECT_EQ(reg32(REG_OSC_CTRL), 0x80000001u);
    EXPECT_EQ(reg16(REG_SKT_MODE) & 0x1000, 0);

    LM_Phapi::SetGNGWSBit(true);
    EXPECT_EQ(reg16(REG_SKT_MODE) & 0x80, 0x80);
    ScopePinSet(true);
    EXPECT_EQ(reg16(REG_SCOPE), 0x80);
    ScopePinSet(false);
    EXPECT_EQ(reg16(REG_SCOPE), 0);
}

// --- event log ---

class PhapiEventLog : public FrameTest {};

TEST_F(PhapiEventLog, LinesAndPieces)
{
    Register();
    const std::string l85(85, 'a'), l170 = std::string(85, 'b') + std::string(85, 'c');
    const struct {
        std::string text;
        Strings posted;
    } cases[] = {
        {"one\ntwo", {"one", "two"}},
        {"one\n\r\n\ntwo\n", {"one", "two"}},
        {"one\rtwo\r", {"one", "two"}},           // no line feed: split at carriage returns
        {"one\r\n\ntwo", {"one\r", "two"}},       // a line ends at its line feed
        {"one\ntwo\rthree", {"one", "two", "three"}},
        {"", {}},
        {"\n\r\n", {}},
        {l85, {l85}},
        {l85 + "x", {l85, "x"}},
        {l170 + "\n", {std::string(85, 'b'), std::string(85, 'c')}},
    };
    for (const auto& c : cases) {
        host.log.clear();
        Post2EvtLog(c.text.c_str());
        EXPECT_EQ(host.log, c.posted) << '"' << c.text << '"';
    }
}

TEST_F(PhapiEventLog, FcPrintfFollowsTheDebugSwitch)
{
    fc_printf("before %d\n", 1);  // not initialised: debug channel
    EXPECT_EQ(rt::debug_text(), "before 1\n");

    host.features["Debug Messages in Eventlog"] = 1;
    Register();
    fc_printf("to the log %s\nsecond\n", "x");
    EXPECT_EQ(host.log, (Strings{"to the log x", "second"}));

    // The 1000-byte buffer bounds the text.
    host.log.clear();
    const std::string big(1500, 'z');
    fc_printf("%s", big.c_str());
    size_t total = 0;
    for (const std::string& l : host.log)
        total += l.size();
    EXPECT_EQ(total, 999u);
}

TEST_F(PhapiEventLog, FcPrintfWithSwitchOffGoesToDebugChannel)
{
    host.features["Debug Messages in Eventlog"] = 0;
    Register();
    rt::debug_clear();
    fc_printf("text %d", 5);
    EXPECT_EQ(rt::debug_text(), "text 5");
    EXPECT_TRUE(host.log.empty());
}

// --- clock ---

class PhapiMisc : public FrameTest {};

TEST_F(PhapiMisc, ClockMSCarriesAcrossTheWrap)
{
    const u32 now = rt::clock();
    rt::clock_offset_set(0xFFFFFFFFu - now - 2000000u);  // 2 s before the wrap
    const u32 before = LM_Phapi::ClockMS();
    simclock::advance_ms(3000);
    const u32 after = LM_Phapi::ClockMS();
    rt::clock_offset_set(0);
    EXPECT_LT(rt::clock(), 0x80000000u);
    EXPECT_GE(after - before, 2999u);
    EXPECT_LE(after - before, 3001u);
}

// --- allocation tracking ---

TEST_F(PhapiMisc, MallocInfoAddRemoveDump)
{
    int a, b, c;
    const std::string longName(150, 'f');
    AddMallocInfo(&a, 10, "a.cpp");
    AddMallocInfo(&b, 20, longName.c_str());
    AddMallocInfo(&c, 30, "c.cpp");
    RemoveMallocInfo(&b);
    RemoveMallocInfo(nullptr);  // no record: ignored
    EXPECT_EQ(MallocInfoCount(), 2u);
    AddMallocInfo(&b, 40, longName.c_str());
    DumpMallocInfo();
    const std::string dbg = rt::debug_text();
    EXPECT_EQ(dbg.find("DumpMallocInfo:\n"), 0u);
    EXPECT_NE(dbg.find(", a.cpp line 10\n"), std::string::npos);
    EXPECT_NE(dbg.find(", c.cpp line 30\n"), std::string::npos);
    EXPECT_NE(dbg.find(", " + std::string(100, 'f') + " line 40\n"), std::string::npos) << dbg;
    EXPECT_LT(dbg.find("a.cpp"), dbg.find("c.cpp"));
    EXPECT_NE(dbg.find("MALLOC: p=0x"), std::string::npos);
}

}  // namespace
}  // namespace frametest
