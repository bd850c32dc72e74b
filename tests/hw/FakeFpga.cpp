/*
 * Keeps two byte arrays behind the register bus, one for the FPGA window and one for the fast-mode
 * block. Bus accesses arrive in read() and write(), which add the gang-port compare, the stuck
 * bits, the run start and the log on top of the storage. peek and poke go straight to the storage,
 * so a test can set or inspect a register without a log entry or a side effect.
 */
#include "tests/hw/FakeFpga.h"

namespace hwtest {

using sim::fpga_map::BASE;
using sim::fpga_map::WINDOW;

FakeFpga::FakeFpga() : m_fpga(WINDOW, 0), m_ms(MS_BLOCK_SIZE, 0) {
    platform::bus().map(BASE, WINDOW, this);
    platform::bus().map(MS_BLOCK, MS_BLOCK_SIZE, this);
}

FakeFpga::~FakeFpga() { platform::bus().unmap(this); }

void FakeFpga::version_set(u16 version, u8 revision) {
    poke32(sim::fpga_map::FPGA_VERSION, static_cast<u32>(revision) << 24 | version);
}

u8* FakeFpga::at(RegAddr a) {
    // This window lies inside the fast-mode block, so it has to be tested first. It shows the same
    // bytes as VQ_BRAM: 0xFA824010 lands at offset 0x18010 of the FPGA array.
    if (a >= VQ_WINDOW && a < VQ_WINDOW + 0x4800) return &m_fpga[VQ_BRAM - BASE + (a - VQ_WINDOW)];
    if (a >= MS_BLOCK) return &m_ms[a - MS_BLOCK];
    return &m_fpga[a - BASE];
}

const u8* FakeFpga::at(RegAddr a) const { return const_cast<FakeFpga*>(this)->at(a); }

u32 FakeFpga::raw_read(RegAddr a, unsigned width) const {
    u32 v = 0;
    for (unsigned k = 0; k < width; ++k) v = v << 8 | *at(a + k);
    return v;
}

void FakeFpga::raw_write(RegAddr a, unsigned width, u32 v) {
    for (unsigned k = 0; k < width; ++k) *at(a + k) = static_cast<u8>(v >> (8 * (width - 1 - k)));
}

u32 FakeFpga::peek32(RegAddr a) const { return raw_read(a, 4); }
u16 FakeFpga::peek16(RegAddr a) const { return static_cast<u16>(raw_read(a, 2)); }
void FakeFpga::poke32(RegAddr a, u32 v) { raw_write(a, 4, v); }
void FakeFpga::poke16(RegAddr a, u16 v) { raw_write(a, 2, v); }

u32 FakeFpga::read(RegAddr addr, unsigned width) {
    u32 v;
    if (addr == sim::fpga_map::GANG_PORT) {
        const u16 compare = peek16(sim::fpga_map::COMPARE);
        const u16 mask = peek16(sim::fpga_map::COMPARE_MASK);
        u16 fail = 0;
        for (int i = 0; i < 4; ++i) {
            u16 d = compare;
            if (!socket_data[i].empty()) {
                d = socket_data[i].front();
                socket_data[i].pop_front();
            }
            poke16(sim::fpga_map::READBACK0 + 2 * i, d);
            // Mask bits at 1 are ignored. With compare 0x00A5, mask 0xFF00 and 0x12A4 from socket
            // 2, the difference 0x1201 shrinks to 0x01, so the read gives 0x4.
            if ((d ^ compare) & ~mask) fail |= static_cast<u16>(1u << i);
        }
        v = fail;
    } else {
        v = raw_read(addr, width);
    }
    auto s = m_stuck.find(addr);
    if (s != m_stuck.end()) v = (v & s->second.keep) | s->second.set;
    if (logging) log.push_back(Access{addr, width, v, false});
    return v;
}

void FakeFpga::write(RegAddr addr, unsigned width, u32 value) {
    if (logging) log.push_back(Access{addr, width, value, true});
    if (addr == SM_CTRL && width == 4) {
        if (value & 0x10000) {
            value &= ~0xFFu;
            poke32(SM_COMP_Q, 0);
            poke32(BITERR_SUM, 0);
        }
        if (value & 0x700) {  // a run starts; the start bits clear themselves
            // Runs after the clear above, so one write can do both: 0x10100 with run_status 0x40
            // stores 0x10040, and the queue ends as run_queue, not 0.
            value = (value & ~0x7FFu) | (stay_busy ? 1u : (run_status & 0xFF));
            poke32(SM_COMP_Q, run_queue);
        }
    }
    if (addr == sim::fpga_map::GANG_PORT) return;  // a bus cycle, not storage
    raw_write(addr, width, value);
}

std::vector<Access> FakeFpga::writes_to(RegAddr a) const {
    std::vector<Access> out;
    for (const Access& x : log)
        if (x.write && x.addr == a) out.push_back(x);
    return out;
}

bool FakeFpga::touched(RegAddr lo, RegAddr hi) const {
    for (const Access& x : log)
        if (x.addr >= lo && x.addr < hi) return true;
    return false;
}

}  // namespace hwtest
