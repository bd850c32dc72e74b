// A module freshly loaded, on a board with the FPGA on chip select 3, and a
// fake host whose registers are plain memory.
#ifndef TESTS_FRAME_FRAME_FIXTURE_H
#define TESTS_FRAME_FRAME_FIXTURE_H

#include <gtest/gtest.h>

#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"
#include "platform/Mpc850.h"
#include "platform/Runtime.h"
#include "tests/frame/FakeHost.h"

namespace frametest {

class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LmModuleReset();
        rt::debug_clear();
        platform::bus().map(REG_BASE, RegisterRam::SIZE, &ram);
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 4);
    }
    void TearDown() override
    {
        platform::bus().unmap(&ram);
        LmModuleReset();
    }
    // Registers the host, which runs the layer's initialisation.
    void Register() { LM_Phapi::LMRegisterAPI(&host); }

    u16 reg16(RegAddr a) { return static_cast<u16>(ram.read(a, 2)); }
    u32 reg32(RegAddr a) { return ram.read(a, 4); }
    void set16(RegAddr a, u16 v) { ram.write(a, 2, v); }
    void set32(RegAddr a, u32 v) { ram.write(a, 4, v); }

    FakeHost host;
    RegisterRam ram;
};

}  // namespace frametest

#endif
