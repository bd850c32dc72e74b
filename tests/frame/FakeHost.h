// A small host object for the frame's tests: records what the module asks
// and reports, serves special features, and unwinds an error report with a
// C++ exception (or, when told to, returns from it as a host without an
// unwinding would).
#ifndef TESTS_FRAME_FAKE_HOST_H
#define TESTS_FRAME_FAKE_HOST_H

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "ProgAPI.h"
#include "platform/RegisterBus.h"

namespace frametest {

struct HostError {
    u32 code;
    u16 line;
    std::string file;
    std::string message;
    bool has_message;
};

// Register addresses the fake hands out, served by RegisterRam.
constexpr RegAddr REG_BASE = 0xFA400000;
constexpr RegAddr REG_DUT = REG_BASE + 0x02C;       // selector 6
constexpr RegAddr REG_SKT_MODE = REG_BASE + 0x02A;  // selector 5
constexpr RegAddr REG_OSC_CTRL = REG_BASE + 0x030;  // selector 8
constexpr RegAddr REG_OSC_FREQ = REG_BASE + 0x034;  // selector 21
constexpr RegAddr REG_FPGA_VER = REG_BASE + 0x03C;  // selector 12
constexpr RegAddr REG_ADDR_MODE = REG_BASE + 0x048; // selector 26
constexpr RegAddr REG_SCOPE = REG_BASE + 0x00C;
constexpr RegAddr PORT_SINGLE = REG_BASE + 0x014;
constexpr RegAddr PORT_GANG = REG_BASE + 0x010;
constexpr RegAddr REG_COMPARE = REG_BASE + 0x018;
constexpr RegAddr REG_COMPARE_MASK = REG_BASE + 0x01C;
constexpr RegAddr SKT_BASE = REG_BASE + 0x020;

class FakeHost : public FlashProgAPI {
public:
    bool errors_return = false;           // ExceptionThrow returns instead of throwing
    std::vector<HostError> errors;        // every report, thrown or not
    std::vector<std::string> calls;       // host calls of interest, in order
    std::vector<std::string> log;         // event-log lines
    std::map<std::string, u32> features;
    int stop_request = 0;

    void SupplyASet(u16 level, int flag) override { note("SupplyA", level, flag); }
    void SupplyBSet(u16 level, int flag) override { note("SupplyB", level, flag); }
    void SupplyCSet(u16 level, int flag) override { note("SupplyC", level, flag); }
    void PinLevelSet(PIN_NAME_E, PIN_LEVEL_E, int, int) override {}
    int SysEvtChk() override { return stop_request; }
    void PinTypeSet(PIN_NAME_E, int, int) override {}
    void DelayUS(u32) override {}
    void DelayMS(u32) override {}
    u32 SktBaseAddrGet() override { calls.push_back("SktBaseAddrGet"); return SKT_BASE; }
    u32 GangSktBaseAddrGet() override { calls.push_back("GangSktBaseAddrGet"); return PORT_GANG; }
    u32 CompareAddrGet() override { calls.push_back("CompareAddrGet"); return REG_COMPARE; }
    u32 CompareMaskAddrGet() override
    {
        calls.push_back("CompareMaskAddrGet");
        return REG_COMPARE_MASK;
    }
    const char* JobInfoStringGet(int) override { return ""; }
    int OptionFlagGet(int) override { return 0; }
    u32 SingleSktBaseAddrGet() override
    {
        calls.push_back("SingleSktBaseAddrGet");
        return PORT_SINGLE;
    }
    void NandCtrlPinsSet(int, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E, PIN_NAME_E) override {}
    bool MisCompare(AlgorithmTypes::DEV_OP_E, u8, u32, u16) override { return true; }
    bool BlockSelectedGet(int, u32) override { return true; }
    void BlockSelectSet(int, u32, int) override {}
    void AccessTimeSet(int) override {}
    void* Malloc(u32 size) override { return std::malloc(size ? size : 1); }
    void Free(void* p) override { std::free(p); }
    bool SFValueGet(const char* name, u32* value) override
    {
        auto it = features.find(name);
        if (it == features.end())
            return false;
        *value = it->second;
        return true;
    }
    bool SFStringGet(const char*, char**) override { return false; }
    void EvtLogPost(const char* line) override { log.push_back(line); }
    bool IsPinSupported(PIN_NAME_E) override { return true; }
    void ExceptionThrow(u32 code, u16 line, const char* file, const char* message) override
    {
        HostError e{code, line, file ? file : "", message ? message : "", message != nullptr};
        errors.push_back(e);
        if (!errors_return)
            throw e;
    }
    void SktStateSet(int, int) override {}
    int* CurrentOpGet() override { return &current_op; }
    int SktStateGet(u16) override { return 1; }
    u32 WorkSpaceGet(void** space) override
    {
        *space = nullptr;
        return 0;
    }
    u32 ImageBufGet(u32, void**, u32) override { return 0; }
    void SktAccessModeSet(int) override {}
    u32 HwRegAddrGet(int selector) override
    {
        calls.push_back("HwRegAddrGet(" + std::to_string(selector) + ")");
        switch (selector) {
        case 5: return REG_SKT_MODE;
        case 6: return REG_DUT;
        case 8: return REG_OSC_CTRL;
        case 12: return REG_FPGA_VER;
        case 21: return REG_OSC_FREQ;
        case 26: return REG_ADDR_MODE;
        default: return 0;
        }
    }
    void ScanDoneSet(int) override {}
    void PowerStateSet(int) override {}
    void BlockSelectCommit() override {}
    int JobTypeGet() override { return 1; }
    int MassStorageCtl(int, u32*, u64*, u64*) override { return 0; }

    int current_op = 0;

private:
    void note(const char* what, u16 level, int flag)
    {
        calls.push_back(std::string(what) + "(" + std::to_string(level) + "," +
                        std::to_string(flag) + ")");
    }
};

// Plain memory behind the register addresses, big-endian like the bus.
class RegisterRam : public platform::BusDevice {
public:
    static constexpr u32 SIZE = 0x100;
    u32 read(RegAddr addr, unsigned width) override
    {
        u32 v = 0;
        for (unsigned i = 0; i < width; ++i)
            v = (v << 8) | bytes[addr - REG_BASE + i];
        return v;
    }
    void write(RegAddr addr, unsigned width, u32 value) override
    {
        for (unsigned i = 0; i < width; ++i)
            bytes[addr - REG_BASE + i] = static_cast<u8>(value >> (8 * (width - 1 - i)));
    }
    u8 bytes[SIZE] = {};
};

}  // namespace frametest

#endif
