// The simulated programmer FPGA: its RAMs and pins, the NAND cycles it
// drives on every socket, and the bus side that dispatches each access and
// moves the state machine and the loader on to their next event.
#include "sim/Fpga.h"

#include <algorithm>
#include <cstring>

#include "platform/SimClock.h"
#include "sim/FpgaBits.h"
#include "sim/FpgaMap.h"

namespace sim {

using namespace fpga_map;
using namespace fpga_bits;

Fpga::Fpga()
    : m_bram1(BRAM_SIZE, 0),
      m_bram3(BRAM_SIZE, 0),
      m_addr_sets(ADDR_SET_SIZE, 0),
      m_vq_ram(RAM_SIZE, 0),
      m_run(new Run) {}

Fpga::~Fpga() = default;

bool Fpga::has_state_machine() const {
    u16 v = m_kind.version;
    return v == 0xF110 || v == 0xF111 || v == 0xF116 || v == 0xF112;
}

void Fpga::socket_attach(int dut, NandDevice* dev)
{
    m_dev[dut & 3] = dev;
    m_poll.valid = false;
}

void Fpga::die_attach(int dut, NandDevice* die, u32 ce_pin)
{
    m_dies[dut & 3].push_back({die, ce_pin});
}

void Fpga::pin_level(u32 pin, bool low)
{
    auto it = std::find(m_low_pins.begin(), m_low_pins.end(), pin);
    if (low && it == m_low_pins.end())
        m_low_pins.push_back(pin);
    if (!low && it != m_low_pins.end())
        m_low_pins.erase(it);
}

bool Fpga::pin_low(u32 pin) const
{
    return std::find(m_low_pins.begin(), m_low_pins.end(), pin) != m_low_pins.end();
}

NandDevice* Fpga::run_device(int dut, bool& any) const
{
    any = selected(dut);
    if (any)
        return m_dev[dut];
    for (const Die& d : m_dies[dut])
        if (pin_low(d.ce_pin)) {
            any = true;
            return d.dev;
        }
    return nullptr;
}

bool Fpga::oscillator_on() const { return !(m_osc_ctrl & 0x80000000u) && (m_skt_mode & 0x1000); }

u8 Fpga::oscillator_code() const { return static_cast<u8>(m_osc_freq >> 16); }

void Fpga::stuck_bits(RegAddr byte_addr, u8 mask, u8 value) { m_stuck[byte_addr] = {mask, value}; }

// --- NAND cycles ---

bool Fpga::selected(int dut) const {
    if (m_addr_mode & ADDR_MODE_LEGACY) return !(m_control & (1u << dut));
    return m_ce_pin_low;
}

bool Fpga::is_cle() const { return (m_control & CLE_BITS) != 0; }
bool Fpga::is_ale() const { return (m_control & ALE_BITS) != 0; }

u16 Fpga::swap(int dut, u16 v) const {
    NandDevice* d = m_dev[dut];
    if (!(m_dut & DUT_BYTE_SWAP) || !d || d->geometry().bus_width != 16) return v;
    return static_cast<u16>(v << 8 | v >> 8);
}

void Fpga::cycle_write(int dut, u16 value)
{
    bool cle = is_cle(), ale = is_ale();
    if (cle && ale) return;
    auto one = [&](NandDevice* d) {
        if (cle)
            d->command(static_cast<u8>(value));
        else if (ale)
            d->address(static_cast<u8>(value));
        else
            d->write_data(swap(dut, value));
    };
    NandDevice* d = m_dev[dut];
    if (d && selected(dut))
        one(d);
    for (const Die& x : m_dies[dut])
        if (pin_low(x.ce_pin))
            one(x.dev);
}

// An empty or deselected socket leaves the data lines to their pull-ups.
u16 Fpga::cycle_read(int dut) {
    NandDevice* d = m_dev[dut];
    u16 v = (d && selected(dut)) ? swap(dut, d->read_data()) : 0xFFFF;
    for (const Die& x : m_dies[dut])
        if (pin_low(x.ce_pin))
            v &= swap(dut, x.dev->read_data());
    m_readback[dut] = v;
    return v;
}

void Fpga::gang_write(u16 value) {
    if (m_osc_ctrl & SEL8_DATA_LATCH) return;
    u16 en = enabled_mask();
    for (int i = 0; i < 4; ++i)
        if (en & (1u << i)) cycle_write(i, (m_skt_enable & (1u << i)) ? m_skt_data[i] : value);
}

u16 Fpga::gang_read() {
    if (m_osc_ctrl & SEL8_DATA_LATCH) return 0;
    u16 en = enabled_mask(), mism = 0;
    const bool own = (m_addr_mode & ADDR_MODE_PER_SOCKET_COMPARE) != 0;
    for (int i = 0; i < 4; ++i) {
        if (!(en & (1u << i))) continue;
        u16 v = cycle_read(i);
        if ((v ^ (own ? m_skt_data[i] : m_compare)) & ~m_compare_mask) mism |= static_cast<u16>(1u << i);
    }
    poll_note(mism);
    return mism;
}

// --- bus side ---

u8* Fpga::ram_at(RegAddr a, unsigned w) {
    auto in = [a, w](RegAddr base, u32 size) { return a >= base && a - base + w <= size; };
    if (in(BRAM1, BRAM_SIZE)) return &m_bram1[a - BRAM1];
    if (in(BRAM3, BRAM_SIZE)) return &m_bram3[a - BRAM3];
    if (in(ADDR_SETS, ADDR_SET_SIZE)) return &m_addr_sets[a - ADDR_SETS];
    if (in(VQ_BRAM, RAM_SIZE)) return &m_vq_ram[a - VQ_BRAM];
    return nullptr;
}

u32 Fpga::apply_stuck(RegAddr a, unsigned w, u32 v) const {
    for (unsigned k = 0; k < w; ++k) {
        auto it = m_stuck.find(a + k);
        if (it == m_stuck.end()) continue;
        unsigned sh = 8 * (w - 1 - k);
        u32 mask = static_cast<u32>(it->second.first) << sh;
        v = (v & ~mask) | ((static_cast<u32>(it->second.second) << sh) & mask);
    }
    return v;
}

// The state machine and the loader move on only when the clock has reached
// their next event; most accesses are polls between events and skip them.
u32 Fpga::read(RegAddr addr, unsigned width) {
    // A poll of the state machine between events, the commonest access.
    if (addr == SM_CTRL && simclock::now_ns() < m_due_ns && m_stuck.empty()) return sm_ctrl_read();
    // A status poll of the devices.
    u16 v;
    if (addr == GANG_PORT && poll_repeat(v))
        return v;
    return read_any(addr, width);
}

u32 Fpga::read_any(RegAddr addr, unsigned width) {
    if (simclock::now_ns() >= m_due_ns) events();
    u32 v = reg_read(addr, width);
    return m_stuck.empty() ? v : apply_stuck(addr, width, v);
}

void Fpga::write(RegAddr addr, unsigned width, u32 value) {
    m_poll.valid = false;
    if (simclock::now_ns() >= m_due_ns) events();
    reg_write(addr, width, value);
    due_update();
}

void Fpga::events() {
    m_poll.valid = false;
    sm_step();
    ms_step();
    due_update();
}

// The earliest time at which sm_step or ms_step has anything to do.
void Fpga::due_update() {
    const Run& r = *m_run;
    u64 due = NEVER;
    if (r.phase != Run::DONE)
        due = r.next_ns;
    else if (m_sm_status == SM_BUSY)
        due = m_run_end_ns;
    if (m_ms_done_ns) due = std::min(due, m_ms_done_ns);
    m_due_ns = due;
}

}  // namespace sim
