// The register map: plain registers as (address, width) pairs, the RAM
// windows, the record queue and the ports, read and written as the bus
// reaches them.
#include "sim/Fpga.h"

#include <algorithm>
#include <cstring>

#include "platform/SimClock.h"
#include "sim/FpgaBits.h"
#include "sim/FpgaMap.h"

namespace sim {

using namespace fpga_map;
using namespace fpga_bits;

namespace {

// The plain registers as (address, width) pairs; sub-word accesses reach
// their bytes big-endian, as the bus does.
struct Plain {
    RegAddr addr;
    // In bytes: 2 or 4 in the table of plain_find.
    unsigned width;
};

}  // namespace

// Tries the address against ever slower lookups: the polled registers, the RAMs, the record queue,
// the page RAM window, the ports with side effects, and last the plain table. An access that fits
// none of them raises a BusFault.
u32 Fpga::reg_read(RegAddr a, unsigned w)
{
    // The registers polled and the data ports first; none lies in a RAM.
    switch (a) {
    case SM_CTRL:
        return sm_ctrl_read();
    case MS_CTRL:
        // The busy bit is not stored: it shows for as long as m_ms_done_ns is set, which ms_step
        // clears once the load's time has passed.
        return (m_ms_ctrl & (MS_MUX | MS_SECTORS | MS_WRAP | MS_HALF)) | (m_ms_ctrl & MS_ERRORS) |
               (m_ms_done_ns ? MS_BUSY : 0);
    case GANG_PORT:
        return gang_read();
    case CONTROL:
        // A narrower read has to go on to the plain table, which picks out the bytes asked for.
        if (w == 4)
            return m_control;
        break;
    default:
        break;
    }
    if (u8* p = ram_at(a, w))
        return be_get(p, w);
    if (a >= ERR_RECORDS && a + w <= ERR_RECORDS + 4 * RECORDS) {
        // Without a record queue, or for anything but an aligned 32-bit read, the window answers 0
        // instead of faulting.
        if (!has_record_queue() || (a & 3) || w != 4)
            return 0;
        // One word per record, so ERR_RECORDS + 8 reads record 2; words past the last record
        // stored read 0.
        u32 i = (a - ERR_RECORDS) / 4;
        return i < m_records.size() ? m_records[i] : 0;
    }
    if (a >= PAGE_RAM_WINDOW && a + w <= PAGE_RAM_WINDOW + RAM_SIZE)
        return be_get(&m_vq_ram[a - PAGE_RAM_WINDOW], w);

    switch (a) {
    case SINGLE_PORT:
        // Bits 8 and 9 of m_dut choose the socket: 0x0200 selects socket 2.
        return cycle_read((m_dut >> 8) & 3);
    case SM_COMP_Q:
        return m_sm_comp_q;
    case SM_BITERR:
        return m_sm_biterr;
    case MS_BUF_ADDR:
        // The register holds twice the loader's byte address. Writing halves the value, so an odd
        // one loses its low bit: 7 is kept as 3 and reads back as 6.
        return m_ms_addr * 2;
    default:
        break;
    }
    u32 full = 0;
    unsigned fw = 0;
    RegAddr base = 0;
    if (!plain_find(a, w, base, fw))
        throw platform::BusFault(a, w, false);
    full = plain_get(base);
    unsigned off = a - base;
    // Offset 0 is the most significant byte. A one-byte read at offset 1 of a 4-byte register
    // shifts by 8 * (4 - 1 - 1) = 16. Width 4 has its own mask because shifting a 32-bit value by
    // 32 is undefined.
    return (full >> (8 * (fw - off - w))) & (w == 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1));
}

// Follows the order of reg_read, but a write to part of a plain register is merged into its
// present value, so the neighbouring bytes survive.
void Fpga::reg_write(RegAddr a, unsigned w, u32 v)
{
    // The registers of every data cycle first.
    if (w == 2 && a == GANG_PORT)
        return gang_write(static_cast<u16>(v));
    if (w == 2 && a == COMPARE) {
        m_compare = static_cast<u16>(v);
        return;
    }
    if (w == 4 && a == CONTROL) {
        m_control = v;
        return;
    }
    if (u8* p = ram_at(a, w)) {
        be_put(p, w, v);
        return;
    }
    switch (a) {
    // Reached for widths other than 2; the value is cut to 16 bits.
    case GANG_PORT:
        gang_write(static_cast<u16>(v));
        return;
    case SINGLE_PORT:
        cycle_write((m_dut >> 8) & 3, static_cast<u16>(v));
        return;
    case SM_CTRL:
        sm_control_write(v);
        return;
    case SM_COMP_Q:
    case SM_BITERR:
    case FPGA_VERSION:
        // Dropped without a fault. A narrower write inside FPGA_VERSION gets as far as plain_set,
        // which has no case for it and drops it too.
        return;  // read-only
    case MS_CTRL:
        ms_control_write(v);
        return;
    case MS_BUF_ADDR:
        m_ms_addr = v / 2;
        return;
    default:
        break;
    }
    // Covers every byte of the four ports, where the cases above match one exact address.
    if (a >= READBACK0 && a < READBACK0 + 8)
        return;  // read-only
    unsigned fw = 0;
    RegAddr base = 0;
    if (!plain_find(a, w, base, fw))
        throw platform::BusFault(a, w, true);
    unsigned off = a - base;
    unsigned sh = 8 * (fw - off - w);
    u32 mask = (w == 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1)) << sh;
    u32 full = plain_get(base);
    // With 0x11223344 in the register, writing byte 0xAB at offset 1 gives a shift of 16 and a
    // mask of 0x00FF0000, and stores 0x11AB3344.
    plain_set(base, (full & ~mask) | ((v << sh) & mask));
}

// The whole access must lie inside one register: a 4-byte access at SKT_DATA0 spans two 16-bit
// ports and is not found. On false, base and fw are left as they were.
bool Fpga::plain_find(RegAddr a, unsigned w, RegAddr& base, unsigned& fw) const
{
    // An entry here also needs a case in plain_get, or it reads 0, and one in plain_set, or writes
    // to it are lost.
    static const Plain regs[] = {
        {CONTROL, 4},        {SCOPE, 2},         {COMPARE, 2},       {COMPARE_MASK, 2},
        {SKT_DATA0, 2},      {SKT_DATA0 + 2, 2}, {SKT_DATA0 + 4, 2}, {SKT_DATA0 + 6, 2},
        {SKT_ENABLE, 2},     {SKT_MODE, 2},      {DUT, 2},           {OSC_CTRL, 4},
        {OSC_FREQ, 4},       {SEL9, 2},          {FPGA_VERSION, 4},  {READBACK0, 2},
        {READBACK0 + 2, 2},  {READBACK0 + 4, 2}, {READBACK0 + 6, 2}, {ADDR_MODE, 2},
        {SM_CONFIG, 4},      {SM_COUNT, 4},      {SM_SWITCH0, 4},    {SM_SWITCH0 + 4, 4},
        {SM_SWITCH0 + 8, 4}, {SM_STROBE, 4},     {SM_EXT_PINS, 4},   {SM_BUSYWAIT, 4},
        {SM_START_ADDR, 4},  {VQ_COUNT_A, 4},    {VQ_COUNT_B, 4},
    };
    for (const Plain& r : regs) {
        if (a >= r.addr && a + w <= r.addr + r.width) {
            base = r.addr;
            fw = r.width;
            return true;
        }
    }
    return false;
}

// Expects the base address plain_find returned, not one inside a register; 16-bit registers come
// back zero-extended.
u32 Fpga::plain_get(RegAddr base) const
{
    switch (base) {
    case CONTROL:
        return m_control;
    case SCOPE:
        return m_scope;
    case COMPARE:
        return m_compare;
    case COMPARE_MASK:
        return m_compare_mask;
    case SKT_DATA0:
        return m_skt_data[0];
    case SKT_DATA0 + 2:
        return m_skt_data[1];
    case SKT_DATA0 + 4:
        return m_skt_data[2];
    case SKT_DATA0 + 6:
        return m_skt_data[3];
    case SKT_ENABLE:
        return m_skt_enable;
    case SKT_MODE:
        return m_skt_mode;
    case DUT:
        return m_dut;
    case OSC_CTRL:
        return m_osc_ctrl;
    case OSC_FREQ:
        return m_osc_freq;
    case SEL9:
        return m_sel9;
    case FPGA_VERSION:
        // The revision fills the top byte: revision 4 with version 0x12 reads 0x04000012.
        return static_cast<u32>(m_kind.revision) << 24 | m_kind.version;
    case READBACK0:
        return m_readback[0];
    case READBACK0 + 2:
        return m_readback[1];
    case READBACK0 + 4:
        return m_readback[2];
    case READBACK0 + 6:
        return m_readback[3];
    case ADDR_MODE:
        return m_addr_mode;
    case SM_CONFIG:
        return m_sm_config;
    case SM_COUNT:
        return m_sm_count;
    case SM_SWITCH0:
        return m_sm_switch[0];
    case SM_SWITCH0 + 4:
        return m_sm_switch[1];
    case SM_SWITCH0 + 8:
        return m_sm_switch[2];
    case SM_STROBE:
        return m_sm_strobe;
    case SM_EXT_PINS:
        return m_sm_ext_pins;
    case SM_BUSYWAIT:
        return m_sm_busywait;
    case SM_START_ADDR:
        return m_sm_start_addr;
    case VQ_COUNT_A:
        return m_vq_count[0];
    case VQ_COUNT_B:
        return m_vq_count[1];
    default:
        return 0;
    }
}

// Takes the full register value, already merged by reg_write, and only stores it; registers whose
// writes start something are handled before this point.
void Fpga::plain_set(RegAddr base, u32 v)
{
    // The 16-bit registers keep just the low half.
    u16 h = static_cast<u16>(v);
    switch (base) {
    case CONTROL:
        m_control = v;
        break;
    case SCOPE:
        m_scope = h;
        break;
    case COMPARE:
        m_compare = h;
        break;
    case COMPARE_MASK:
        m_compare_mask = h;
        break;
    case SKT_DATA0:
        m_skt_data[0] = h;
        break;
    case SKT_DATA0 + 2:
        m_skt_data[1] = h;
        break;
    case SKT_DATA0 + 4:
        m_skt_data[2] = h;
        break;
    case SKT_DATA0 + 6:
        m_skt_data[3] = h;
        break;
    case SKT_ENABLE:
        m_skt_enable = h;
        break;
    case SKT_MODE:
        m_skt_mode = h;
        break;
    case DUT:
        m_dut = h;
        break;
    case OSC_CTRL:
        m_osc_ctrl = v;
        break;
    case OSC_FREQ:
        m_osc_freq = v;
        break;
    case SEL9:
        m_sel9 = h;
        break;
    case ADDR_MODE:
        m_addr_mode = h;
        break;
    case SM_CONFIG:
        m_sm_config = v;
        break;
    case SM_COUNT:
        m_sm_count = v;
        break;
    case SM_SWITCH0:
        m_sm_switch[0] = v;
        break;
    case SM_SWITCH0 + 4:
        m_sm_switch[1] = v;
        break;
    case SM_SWITCH0 + 8:
        m_sm_switch[2] = v;
        break;
    case SM_STROBE:
        m_sm_strobe = v;
        break;
    case SM_EXT_PINS:
        m_sm_ext_pins = v;
        break;
    case SM_BUSYWAIT:
        m_sm_busywait = v;
        break;
    case SM_START_ADDR:
        m_sm_start_addr = v;
        break;
    case VQ_COUNT_A:
        m_vq_count[0] = v;
        break;
    case VQ_COUNT_B:
        m_vq_count[1] = v;
        break;
    // The read-only table entries end here, so writing them changes nothing.
    default:
        break;
    }
}

}  // namespace sim
