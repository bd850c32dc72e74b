// The hardware layer on the stand-in FPGA and the simulated host: the
// controller board with the FPGA on chip select 3, the host link registered,
// all four sockets enabled, and a hardware object in the pool.
#ifndef TESTS_HW_HW_FIXTURE_H
#define TESTS_HW_HW_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"
#include "sim/FpgaMap.h"
#include "sim/SimHost.h"
#include "tests/hw/FakeFpga.h"

namespace hwtest {

namespace map = sim::fpga_map;

// The device's pins: the legacy socket adapter's WE, OE, ALE and CLE.
constexpr PIN_NAME_E kCE = PIN_CE;
constexpr PIN_NAME_E kWE = PIN_A6;
constexpr PIN_NAME_E kOE = PIN_A7;
constexpr PIN_NAME_E kALE = PIN_A5;
constexpr PIN_NAME_E kCLE = PIN_A4;

inline PIN_NAME_E Pin(u32 n) { return static_cast<PIN_NAME_E>(n); }

// Runs f, which must end in the host's error report, and returns the report.
template <typename F>
sim::HostError ErrorOf(F f) {
    try {
        f();
    } catch (const sim::HostError& e) {
        return e;
    }
    ADD_FAILURE() << "no error reported";
    return sim::HostError{0, 0, "", "", false};
}

class HwTest : public ::testing::Test {
protected:
    void SetUp() override {
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2);
        LM_Phapi::Reset();
        LM_Phapi::LMRegisterAPI(&host);
        fpga.version_set(0x20, 0);
        fpga.poke16(map::DUT, 0xF000);  // all four DUTs enabled
        rt::debug_clear();
        hw = NANDHardwareAPI::CreateObj();
    }

    void TearDown() override {
        if (hw != nullptr) {
            try {
                hw->DeleteObj();
            } catch (const sim::HostError&) {
            }
        }
        LM_Phapi::Reset();
    }

    // Initialises on an FPGA of this version; errors propagate.
    void Init(u16 version, u8 revision, bool legacy = true) {
        fpga.version_set(version, revision);
        ASSERT_EQ(hw->Initialize(&host, legacy), 0);
    }

    sim::SimHost host;
    FakeFpga fpga;
    NANDHardwareAPI* hw = nullptr;
};

}  // namespace hwtest

#endif
