// A scheme under test: the simulated host, the host link registered with it,
// and a socket register whose enabled-DUT bits the test sets.
#ifndef TESTS_BBM_SCHEME_FIXTURE_H
#define TESTS_BBM_SCHEME_FIXTURE_H

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "frame/LM_Phapi.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"
#include "sim/FpgaMap.h"
#include "sim/SimHost.h"

namespace bbm_test {

// The socket (DUT) register alone: bits 12-15 are the enabled DUTs.
class DutRegister : public platform::BusDevice {
public:
    u32 read(RegAddr, unsigned) override { return value; }
    void write(RegAddr, unsigned, u32 v) override { value = v & 0xFFFF; }
    u32 value = 0xF000;
};

// Runs f and expects the host's error report with this code (and text,
// when given).
inline void ExpectHostError(const std::function<void()>& f, u32 code,
                            const char* message = nullptr) {
    try {
        f();
        ADD_FAILURE() << "no error report, expected error " << code;
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, code) << e.text();
        if (message) {
            EXPECT_TRUE(e.has_message) << e.text();
            EXPECT_EQ(e.message, message);
        }
    }
}

class SchemeTest : public ::testing::Test {
protected:
    SchemeTest() {
        LM_Phapi::Reset();
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2);
        platform::bus().map(sim::fpga_map::DUT, 2, &m_dut);
        LM_Phapi::LMRegisterAPI(&host);
        rt::debug_clear();
    }
    ~SchemeTest() override {
        while (!m_live.empty())
            release();
        platform::bus().unmap(&m_dut);
        LM_Phapi::Reset();
    }

    void active(u16 dut_mask) { m_dut.value = static_cast<u32>(dut_mask & 0xF) << 12; }

    // The record the engine fills for the H27U1G8F2BTR.
    BadBlockMgr::BB_SCHEME_PARAMS params() {
        BadBlockMgr::BB_SCHEME_PARAMS p = {};
        p.dev_blocks = 1024;
        p.img_blocks = 1024;
        p.pages_per_blk = 64;
        p.blk_bad_max = 20;
        p.page_size = 2048;
        p.spare_size = 64;
        p.api_p = &host;
        p.bus_width = 8;
        return p;
    }

    // Selects a scheme by "Bad block handling type", as the engine does,
    // and initialises it. Released (last in, first out) by the fixture.
    BadBlockMgr* build(u32 id, bool initialize = true) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        return build(id, p, initialize);
    }
    BadBlockMgr* build(u32 id, BadBlockMgr::BB_SCHEME_PARAMS& p, bool initialize = true) {
        host.feature_set("Bad block handling type", id);
        BadBlockMgr* s = BadBlockMgr::Construct(&p, nullptr);
        EXPECT_NE(s, nullptr);
        if (s) {
            m_live.push_back(s);
            if (initialize)
                s->Initialize();
        }
        return s;
    }
    void release() {
        m_live.back()->DeleteObj();
        m_live.pop_back();
    }

    // The reports of a power-up: one per bad block, ascending, with the mask
    // of the sockets on which it is bad; true = no socket is left.
    static bool power_up(BadBlockMgr* s, const std::array<std::vector<u32>, MAX_SOCKET_NUM>& bad)
    {
        std::map<u32, u16> masks;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : bad[i])
                masks[b] |= static_cast<u16>(1u << i);
        s->NewDevicesNotify();
        for (const auto& m : masks)
            s->ReportBadBlock(m.second, m.first);
        return s->BadBlocksReadNotify();
    }

    // Reports the given blocks bad on the DUTs of mask, in ascending order,
    // after a NewDevicesNotify.
    static void report(BadBlockMgr* s, u16 mask, std::initializer_list<u32> blocks) {
        for (u32 b : blocks)
            s->ReportBadBlock(mask, b);
    }

    sim::SimHost host;

private:
    DutRegister m_dut;
    std::vector<BadBlockMgr*> m_live;
};

}  // namespace bbm_test

#endif
