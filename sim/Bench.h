// Test fixture: a programmer with four devices on the register bus, and
// helpers to reach it the way the system does (through the bus) or to look
// behind it (device contents). The simulated host is made on first use.
#ifndef SIM_BENCH_H
#define SIM_BENCH_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "nand_types.h"
#include "sim/FpgaMap.h"
#include "platform/RegisterBus.h"
#include "platform/SimClock.h"
#include "sim/Programmer.h"
#include "sim/SimHost.h"

namespace sim {

class Bench : public ::testing::Test {
protected:
    Bench() : m_prog(new Programmer()) {}
    ~Bench() override {
        m_host.reset();
        m_prog.reset();
    }

    // Rebuilds the programmer with another FPGA kind or device kind.
    void rebuild(FpgaKind kind, const NandParams& params = NandParams::H27U1G8F2BTR()) {
        m_host.reset();
        m_prog.reset();
        m_prog.reset(new Programmer(params, kind));
    }

    Programmer& prog() { return *m_prog; }
    NandDevice& dev(int dut) { return m_prog->dev(dut); }
    std::vector<u8> page(int dut, u32 block, u32 pg) { return dev(dut).page(block, pg); }

    // The simulated host, made on first use and wired to the programmer
    // (pins, supplies, socket states).
    SimHost& host() {
        if (!m_host) {
            m_host.reset(new SimHost());
            m_host->programmer_attach(m_prog.get());
        }
        return *m_host;
    }

    // --- processor-side cycles, as the hardware layer drives them ---
    // Legacy layout (CLE 0x10, ALE 0x20, chip enables in control bits 0-3,
    // all selected) and every socket enabled.
    void bus_setup(u16 dut_mask = 0xF) {
        platform::reg_write16(fpga_map::ADDR_MODE, 0x10);
        platform::reg_write32(fpga_map::CONTROL, 0);
        sockets(dut_mask);
    }
    void sockets(u16 dut_mask) {
        u16 v = platform::reg_read16(fpga_map::DUT);
        platform::reg_write16(fpga_map::DUT, static_cast<u16>((v & 0x0FFF) | (dut_mask & 0xF) << 12));
    }
    void latch(u32 bit, u16 value) {
        u32 c = platform::reg_read32(fpga_map::CONTROL);
        platform::reg_write32(fpga_map::CONTROL, c | bit);
        platform::reg_write16(fpga_map::GANG_PORT, value);
        platform::reg_write32(fpga_map::CONTROL, c & ~bit);
    }
    void cmd(u8 c) { latch(0x10, c); }
    void addr(u8 a) { latch(0x20, a); }
    // One address cycle carrying each socket's own byte.
    void addr_each(const u8 bytes[4]) {
        for (int i = 0; i < 4; ++i) platform::reg_write16(fpga_map::SKT_DATA0 + 2 * i, bytes[i]);
        u16 en = platform::reg_read16(fpga_map::SKT_ENABLE);
        platform::reg_write16(fpga_map::SKT_ENABLE, 0xFFFF);
        latch(0x20, 0);
        platform::reg_write16(fpga_map::SKT_ENABLE, en);
        for (int i = 0; i < 4; ++i) platform::reg_write16(fpga_map::SKT_DATA0 + 2 * i, 0);
    }
    void data(u16 d) { platform::reg_write16(fpga_map::GANG_PORT, d); }
    // Address cycles of style 2 (two column, two row cycles) per socket.
    void page_addr_each(const u32 rows[4], u32 col = 0, bool row_only = false) {
        for (int k = row_only ? 2 : 0; k < 4; ++k) {
            u8 b[4];
            for (int i = 0; i < 4; ++i) b[i] = static_cast<u8>(k < 2 ? col >> (8 * k) : rows[i] >> (8 * (k - 2)));
            addr_each(b);
        }
    }
    void page_addr(u32 row, u32 col = 0, bool row_only = false) {
        const u32 rows[4] = {row, row, row, row};
        page_addr_each(rows, col, row_only);
    }
    // One gang read cycle: the sockets whose word differs from expected.
    u16 compare(u16 expected, u16 mask) {
        platform::reg_write16(fpga_map::COMPARE, expected);
        platform::reg_write16(fpga_map::COMPARE_MASK, mask);
        return platform::reg_read16(fpga_map::GANG_PORT);
    }
    // Status command, then polls of the ready bit until every enabled
    // socket is ready or the polls run out; the still-busy mask.
    u16 wait_ready(u32 polls, u8 ready_bit = 0x40) {
        cmd(0x70);
        platform::reg_write16(fpga_map::COMPARE, ready_bit);
        platform::reg_write16(fpga_map::COMPARE_MASK, static_cast<u16>(~ready_bit));
        u16 busy = 0;
        for (u32 i = 0; i < polls; ++i) {
            busy = platform::reg_read16(fpga_map::GANG_PORT);
            if (!busy) break;
            simclock::advance_ns(1000);  // the idle loop between polls
        }
        return busy;
    }

private:
    std::unique_ptr<Programmer> m_prog;
    std::unique_ptr<SimHost> m_host;
};

}  // namespace sim

#endif
