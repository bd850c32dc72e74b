#include "sim/Fpga.h"

#include <algorithm>
#include <cstring>

#include "platform/SimClock.h"
#include "sim/FpgaMap.h"

namespace sim {

using namespace fpga_map;

namespace {

constexpr u64 NEVER = ~static_cast<u64>(0);

// Control-register bits that drive the latch lines, in every layout the
// hardware layer can choose (legacy and plain boards use pins 164/165 =
// bits 4/5; the accelerated boards' ALE 178/188/190 and CLE 177/189).
constexpr u32 CLE_BITS = 0x10 | 0x00020000 | 0x20000000;
constexpr u32 ALE_BITS = 0x20 | 0x00040000 | 0x10000000 | 0x40000000;
constexpr u32 LEGACY_CE_BITS = 0xF;
constexpr u16 ADDR_MODE_LEGACY = 0x10;
constexpr u16 ADDR_MODE_PER_SOCKET_COMPARE = 0x8;  // gang reads compare with SKT_DATA i
constexpr u32 SEL8_DATA_LATCH = 0x40;  // data pins driven without a strobe
constexpr u16 DUT_BYTE_SWAP = 0x800;

// State machine.
constexpr u32 SM_BUSY = 0x1;
constexpr u32 SM_PROGRAM_FAILED = 0x2;
constexpr u32 SM_START_PROGRAM = 0x100;
constexpr u32 SM_START_COMPARE_A = 0x200;
constexpr u32 SM_START_COMPARE_B = 0x400;
constexpr u32 SM_RESET = 0x10000;
constexpr u32 SM_DATA_INPUT = 0x20000;
constexpr u32 SM_CFG_TWO_CYCLE_READ = 0x10;
constexpr u32 SM_CFG_INTERLEAVED_VERIFY = 0x20;
constexpr u32 SM_COUNT_SECOND = 0x20000000;

// Mass-storage loader.
constexpr u32 MS_MUX = 0xC0000000;
constexpr u32 MS_SECTORS = 0x3F000000;
constexpr u32 MS_WRAP = 0x00800000;
constexpr u32 MS_START = 0x00020000;
constexpr u32 MS_HALF = 0x00004000;
constexpr u32 MS_ERRORS = 0x00003800;
constexpr u32 MS_ERR_STREAM = 0x00000800;
constexpr u32 MS_BUSY = 0x00000400;

constexpr u32 BRAM_SIZE = 0x2000;
constexpr u32 ADDR_SET_SIZE = 0x100;
constexpr u32 RECORDS = 255;

u32 popcount16(u32 v) {
    u32 n = 0;
    for (v &= 0xFFFF; v; v &= v - 1) ++n;
    return n;
}

u32 be_get(const u8* p, unsigned w) {
    u32 v = 0;
    for (unsigned i = 0; i < w; ++i) v = v << 8 | p[i];
    return v;
}

void be_put(u8* p, unsigned w, u32 v) {
    for (unsigned i = 0; i < w; ++i) p[i] = static_cast<u8>(v >> (8 * (w - 1 - i)));
}

}  // namespace

// One state-machine run: what it was started with, and where it stands.
struct Fpga::Run {
    enum Phase { SEND, POLL, STATUS, SEND_READ, POLL_READ, COMPARE, DONE };
    int kind = 0;  // 1 program, 2 compare
    Phase phase = DONE;
    u64 next_ns = 0;
    u64 deadline_ns = 0;
    u32 words = 0;
    u32 word_bytes = 1;
    u32 addr_cycles = 0;
    bool two_cycle_read = false;
    bool verify = false;
    u16 duts = 0;     // sockets taking part
    u16 waiting = 0;  // sockets whose busy line the run is watching
    u16 timed_out = 0;
    u8 addr[5][4] = {};
    NandDevice* dev[4] = {nullptr, nullptr, nullptr, nullptr};  // the die of each socket
    std::vector<u8> data;  // the page as the run found it in the buffer
};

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

namespace {

// The plain registers as (address, width) pairs; sub-word accesses reach
// their bytes big-endian, as the bus does.
struct Plain {
    RegAddr addr;
    unsigned width;
};

}  // namespace

u32 Fpga::reg_read(RegAddr a, unsigned w) {
    // The registers polled and the data ports first; none lies in a RAM.
    switch (a) {
    case SM_CTRL:
        return sm_ctrl_read();
    case MS_CTRL:
        return (m_ms_ctrl & (MS_MUX | MS_SECTORS | MS_WRAP | MS_HALF)) | (m_ms_ctrl & MS_ERRORS) |
               (m_ms_done_ns ? MS_BUSY : 0);
    case GANG_PORT:
        return gang_read();
    case CONTROL:
        if (w == 4) return m_control;
        break;
    default:
        break;
    }
    if (u8* p = ram_at(a, w)) return be_get(p, w);
    if (a >= ERR_RECORDS && a + w <= ERR_RECORDS + 4 * RECORDS) {
        if (!has_record_queue() || (a & 3) || w != 4) return 0;
        u32 i = (a - ERR_RECORDS) / 4;
        return i < m_records.size() ? m_records[i] : 0;
    }
    if (a >= PAGE_RAM_WINDOW && a + w <= PAGE_RAM_WINDOW + RAM_SIZE) return be_get(&m_vq_ram[a - PAGE_RAM_WINDOW], w);

    switch (a) {
    case SINGLE_PORT:
        return cycle_read((m_dut >> 8) & 3);
    case SM_COMP_Q:
        return m_sm_comp_q;
    case SM_BITERR:
        return m_sm_biterr;
    case MS_BUF_ADDR:
        return m_ms_addr * 2;
    default:
        break;
    }
    u32 full = 0;
    unsigned fw = 0;
    RegAddr base = 0;
    if (!plain_find(a, w, base, fw)) throw platform::BusFault(a, w, false);
    full = plain_get(base);
    unsigned off = a - base;
    return (full >> (8 * (fw - off - w))) & (w == 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1));
}

void Fpga::reg_write(RegAddr a, unsigned w, u32 v) {
    // The registers of every data cycle first.
    if (w == 2 && a == GANG_PORT) return gang_write(static_cast<u16>(v));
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
    if (a >= READBACK0 && a < READBACK0 + 8) return;  // read-only
    unsigned fw = 0;
    RegAddr base = 0;
    if (!plain_find(a, w, base, fw)) throw platform::BusFault(a, w, true);
    unsigned off = a - base;
    unsigned sh = 8 * (fw - off - w);
    u32 mask = (w == 4 ? 0xFFFFFFFFu : ((1u << (8 * w)) - 1)) << sh;
    u32 full = plain_get(base);
    plain_set(base, (full & ~mask) | ((v << sh) & mask));
}

bool Fpga::plain_find(RegAddr a, unsigned w, RegAddr& base, unsigned& fw) const {
    static const Plain regs[] = {
        {CONTROL, 4},      {SCOPE, 2},         {COMPARE, 2},       {COMPARE_MASK, 2},  {SKT_DATA0, 2},
        {SKT_DATA0 + 2, 2}, {SKT_DATA0 + 4, 2}, {SKT_DATA0 + 6, 2}, {SKT_ENABLE, 2},    {SKT_MODE, 2},
        {DUT, 2},          {OSC_CTRL, 4},      {OSC_FREQ, 4},      {SEL9, 2},          {FPGA_VERSION, 4},
        {READBACK0, 2},    {READBACK0 + 2, 2}, {READBACK0 + 4, 2}, {READBACK0 + 6, 2}, {ADDR_MODE, 2},
        {SM_CONFIG, 4},    {SM_COUNT, 4},      {SM_SWITCH0, 4},    {SM_SWITCH0 + 4, 4}, {SM_SWITCH0 + 8, 4},
        {SM_STROBE, 4},    {SM_EXT_PINS, 4},   {SM_BUSYWAIT, 4},   {SM_START_ADDR, 4}, {VQ_COUNT_A, 4},
        {VQ_COUNT_B, 4},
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

u32 Fpga::plain_get(RegAddr base) const {
    switch (base) {
    case CONTROL: return m_control;
    case SCOPE: return m_scope;
    case COMPARE: return m_compare;
    case COMPARE_MASK: return m_compare_mask;
    case SKT_DATA0: return m_skt_data[0];
    case SKT_DATA0 + 2: return m_skt_data[1];
    case SKT_DATA0 + 4: return m_skt_data[2];
    case SKT_DATA0 + 6: return m_skt_data[3];
    case SKT_ENABLE: return m_skt_enable;
    case SKT_MODE: return m_skt_mode;
    case DUT: return m_dut;
    case OSC_CTRL: return m_osc_ctrl;
    case OSC_FREQ: return m_osc_freq;
    case SEL9: return m_sel9;
    case FPGA_VERSION: return static_cast<u32>(m_kind.revision) << 24 | m_kind.version;
    case READBACK0: return m_readback[0];
    case READBACK0 + 2: return m_readback[1];
    case READBACK0 + 4: return m_readback[2];
    case READBACK0 + 6: return m_readback[3];
    case ADDR_MODE: return m_addr_mode;
    case SM_CONFIG: return m_sm_config;
    case SM_COUNT: return m_sm_count;
    case SM_SWITCH0: return m_sm_switch[0];
    case SM_SWITCH0 + 4: return m_sm_switch[1];
    case SM_SWITCH0 + 8: return m_sm_switch[2];
    case SM_STROBE: return m_sm_strobe;
    case SM_EXT_PINS: return m_sm_ext_pins;
    case SM_BUSYWAIT: return m_sm_busywait;
    case SM_START_ADDR: return m_sm_start_addr;
    case VQ_COUNT_A: return m_vq_count[0];
    case VQ_COUNT_B: return m_vq_count[1];
    default: return 0;
    }
}

void Fpga::plain_set(RegAddr base, u32 v) {
    u16 h = static_cast<u16>(v);
    switch (base) {
    case CONTROL: m_control = v; break;
    case SCOPE: m_scope = h; break;
    case COMPARE: m_compare = h; break;
    case COMPARE_MASK: m_compare_mask = h; break;
    case SKT_DATA0: m_skt_data[0] = h; break;
    case SKT_DATA0 + 2: m_skt_data[1] = h; break;
    case SKT_DATA0 + 4: m_skt_data[2] = h; break;
    case SKT_DATA0 + 6: m_skt_data[3] = h; break;
    case SKT_ENABLE: m_skt_enable = h; break;
    case SKT_MODE: m_skt_mode = h; break;
    case DUT: m_dut = h; break;
    case OSC_CTRL: m_osc_ctrl = v; break;
    case OSC_FREQ: m_osc_freq = v; break;
    case SEL9: m_sel9 = h; break;
    case ADDR_MODE: m_addr_mode = h; break;
    case SM_CONFIG: m_sm_config = v; break;
    case SM_COUNT: m_sm_count = v; break;
    case SM_SWITCH0: m_sm_switch[0] = v; break;
    case SM_SWITCH0 + 4: m_sm_switch[1] = v; break;
    case SM_SWITCH0 + 8: m_sm_switch[2] = v; break;
    case SM_STROBE: m_sm_strobe = v; break;
    case SM_EXT_PINS: m_sm_ext_pins = v; break;
    case SM_BUSYWAIT: m_sm_busywait = v; break;
    case SM_START_ADDR: m_sm_start_addr = v; break;
    case VQ_COUNT_A: m_vq_count[0] = v; break;
    case VQ_COUNT_B: m_vq_count[1] = v; break;
    default: break;
    }
}

// --- page state machine ---

u32 Fpga::sm_ctrl_read() const { return m_sm_status | (m_sm_ctrl & (SM_RESET | SM_DATA_INPUT)); }

void Fpga::sm_reset() {
    m_run->phase = Run::DONE;
    m_run->kind = 0;
    m_sm_status = 0;
    m_sm_comp_q = 0;
    m_sm_biterr = 0;
    m_records.clear();
    m_run_failed = false;
}

void Fpga::sm_control_write(u32 v) {
    m_sm_ctrl = v & (SM_RESET | SM_DATA_INPUT);
    if (v & SM_RESET) {
        sm_reset();
        return;
    }
    if (v & SM_START_PROGRAM)
        sm_start(1);
    else if (v & (SM_START_COMPARE_A | SM_START_COMPARE_B))
        sm_start(2);
}

// The page a run works on, as the buffer holds it: the fast-mode page RAM
// from the start address on (wrapping), else the first or second buffer,
// reading 0 past its end.
void Fpga::sm_buffer_copy(u8* dst, u32 n) const {
    if (is_fast()) {
        const u32 start = m_sm_start_addr * m_run->word_bytes;
        if (n > ~start) {  // the byte address itself wraps
            for (u32 j = 0; j < n; ++j) dst[j] = m_vq_ram[(start + j) % RAM_SIZE];
            return;
        }
        for (u32 j = 0, p = start % RAM_SIZE; j < n; p = 0) {
            const u32 k = std::min(n - j, RAM_SIZE - p);
            std::copy(m_vq_ram.begin() + p, m_vq_ram.begin() + p + k, dst + j);
            j += k;
        }
        return;
    }
    const bool second = (m_sm_count & SM_COUNT_SECOND) != 0;
    const u8* src = m_bram1.data();
    u32 avail = BRAM_SIZE;
    if (second && m_kind.revision < 4) {
        src += 0x1000;  // the upper half of the first buffer
        avail = BRAM_SIZE - 0x1000;
    } else if (second) {
        src = m_bram3.data();
    }
    const u32 k = std::min(n, avail);
    std::copy(src, src + k, dst);
    std::fill(dst + k, dst + n, 0);
}

void Fpga::sm_start(int kind) {
    Run& r = *m_run;
    if (r.phase != Run::DONE) return;  // a run is in progress
    ++m_sm_runs;
    const bool second = (m_sm_count & SM_COUNT_SECOND) != 0;
    std::vector<u8> data;
    data.swap(r.data);  // keeps its storage from run to run
    r = Run();
    r.data.swap(data);
    r.kind = kind;
    r.word_bytes = (m_sm_config & 0x700) == 0x400 ? 2 : 1;
    r.words = m_sm_count & 0xFFFF;
    r.addr_cycles = std::min<u32>(m_sm_config & 7, 5);
    r.two_cycle_read = (m_sm_config & SM_CFG_TWO_CYCLE_READ) != 0;
    r.verify = kind == 1 && (m_sm_config & SM_CFG_INTERLEAVED_VERIFY);
    u16 en = enabled_mask();
    for (int i = 0; i < 4; ++i) {
        if (!(en & (1u << i)))
            continue;
        bool any = false;
        r.dev[i] = run_device(i, any);
        if (any)
            r.duts |= static_cast<u16>(1u << i);
    }
    const u8* set = &m_addr_sets[second ? 0x20 : 0];
    for (u32 k = 0; k < 5; ++k)
        for (int i = 0; i < 4; ++i) r.addr[k][i] = set[4 * k + (3 - i)];
    r.data.resize(static_cast<size_t>(r.words) * r.word_bytes);
    sm_buffer_copy(r.data.data(), static_cast<u32>(r.data.size()));
    m_sm_status = SM_BUSY;
    m_sm_comp_q = 0;
    m_sm_biterr = 0;
    m_records.clear();
    m_run_failed = false;
    r.phase = Run::SEND;
    u64 cycles = 2 + r.addr_cycles + (kind == 1 ? r.words : 0);
    r.next_ns = simclock::now_ns() + cycles * m_timing.nand_cycle_ns;
}

void Fpga::sm_step() {
    Run& r = *m_run;
    const u64 now = simclock::now_ns();
    while (r.phase != Run::DONE && now >= r.next_ns) {
        const u64 poll_delay = static_cast<u64>(m_sm_busywait) * 1000 / 48;
        switch (r.phase) {
        case Run::SEND:
        case Run::SEND_READ: {
            bool program = r.phase == Run::SEND && r.kind == 1;
            for (int i = 0; i < 4; ++i) {
                NandDevice* d = r.dev[i];
                if (!(r.duts & (1u << i)) || (r.timed_out & (1u << i)) || !d) continue;
                d->command(program ? 0x80 : 0x00);
                for (u32 k = 0; k < r.addr_cycles; ++k) d->address(r.addr[k][i]);
                if (program) {
                    d->write_data_words(r.data.data(), r.words, r.word_bytes);
                    d->command(0x10);
                } else if (r.two_cycle_read) {
                    d->command(0x30);
                }
            }
            r.waiting = static_cast<u16>(r.duts & ~r.timed_out);
            r.phase = r.phase == Run::SEND ? Run::POLL : Run::POLL_READ;
            r.next_ns = now + poll_delay;
            r.deadline_ns = r.next_ns + m_timing.sm_dut_timeout_ns;
            break;
        }
        case Run::POLL:
        case Run::POLL_READ: {
            u64 next = NEVER;
            for (int i = 0; i < 4; ++i) {
                if (!(r.waiting & (1u << i))) continue;
                NandDevice* d = r.dev[i];
                u64 until = d ? d->busy_until() : 0;
                if (until == 0) {
                    r.waiting &= static_cast<u16>(~(1u << i));
                } else if (now >= r.deadline_ns) {
                    r.waiting &= static_cast<u16>(~(1u << i));
                    r.timed_out |= static_cast<u16>(1u << i);
                } else {
                    next = std::min(next, std::min(until, r.deadline_ns));
                }
            }
            if (r.waiting) {
                r.next_ns = next;
                break;
            }
            r.phase = (r.phase == Run::POLL && r.kind == 1) ? Run::STATUS : Run::COMPARE;
            r.next_ns = now;
            break;
        }
        case Run::STATUS: {
            // The program's status: a failing socket goes into the compare
            // result queue like a compare mismatch, and the run does not end
            // good (status bit 1). The queue is where the hardware layer
            // looks for the failing sockets of a run that ended badly
            // (NANDHardwareAPI::RunResultWait).
            for (int i = 0; i < 4; ++i) {
                if (!(r.duts & (1u << i)) || (r.timed_out & (1u << i))) continue;
                NandDevice* d = r.dev[i];
                u16 s = 0xFF;
                if (d) {
                    d->command(0x70);
                    s = d->read_data();
                }
                if (s & NAND_STATUS_FAIL) m_sm_comp_q |= 1u << i;
            }
            m_run_failed = m_sm_comp_q != 0;
            r.phase = r.verify ? Run::SEND_READ : Run::DONE;
            r.next_ns = now + (2 + r.addr_cycles) * m_timing.nand_cycle_ns;
            if (!r.verify) m_sm_status = end_status();
            break;
        }
        case Run::COMPARE: {
            // Each socket's words are clocked out at once (the clock stands
            // still meanwhile); only sockets whose data differs from the
            // page under the mask are compared word by word.
            u32 errs[4] = {0, 0, 0, 0};
            const u16 full = r.word_bytes == 2 ? 0xFFFF : 0xFF;
            const u16 mask = static_cast<u16>(~m_compare_mask & full);
            const size_t bytes = r.data.size();
            u16 differ = 0;
            for (int i = 0; i < 4; ++i) {
                if (!(r.duts & (1u << i)) || (r.timed_out & (1u << i))) continue;
                std::vector<u8>& got = m_got[i];
                got.resize(bytes);
                NandDevice* d = r.dev[i];
                if (d)
                    d->read_data_words(got.data(), r.words, r.word_bytes);
                else
                    std::fill(got.begin(), got.end(), 0xFF);
                if (mask != full || !std::equal(got.begin(), got.end(), r.data.begin()))
                    differ |= static_cast<u16>(1u << i);
            }
            for (u32 j = 0; differ && j < r.words; ++j) {
                u16 want = r.word_bytes == 2 ? static_cast<u16>(r.data[2 * j] << 8 | r.data[2 * j + 1]) : r.data[j];
                u32 rec = 0;
                for (int i = 0; i < 4; ++i) {
                    if (!(differ & (1u << i))) continue;
                    const std::vector<u8>& g = m_got[i];
                    u16 got = r.word_bytes == 2 ? static_cast<u16>(g[2 * j] << 8 | g[2 * j + 1]) : g[j];
                    u32 n = popcount16((got ^ want) & mask);
                    if (!n) continue;
                    m_sm_comp_q |= 1u << i;
                    errs[i] += n;
                    rec |= std::min<u32>(n, 15) << (4 * i);
                }
                if (rec && has_record_queue() && m_records.size() < RECORDS) m_records.push_back(j << 16 | rec);
            }
            // The summary as the hardware layer reads it (BitErrCount): a
            // byte per socket with the record queue, else a nibble per
            // socket; a count too large for its field leaves the field full.
            const u32 field = has_record_queue() ? 0xFF : 0xF;
            const u32 width = has_record_queue() ? 8 : 4;
            for (int i = 0; i < 4; ++i)
                m_sm_biterr |= std::min<u32>(errs[i], field) << (width * i);
            r.phase = Run::DONE;
            r.next_ns = now + static_cast<u64>(r.words) * m_timing.nand_cycle_ns;
            // The status stays busy until the words have been clocked out.
            m_run_end_ns = r.next_ns;
            m_sm_status = SM_BUSY;
            return;
        }
        default:
            break;
        }
    }
    if (r.phase == Run::DONE && m_sm_status == SM_BUSY && now >= m_run_end_ns) m_sm_status = end_status();
}

u32 Fpga::end_status() const {
    return static_cast<u32>(m_run->timed_out) << 4 | (m_run_failed ? SM_PROGRAM_FAILED : 0);
}

// --- mass storage ---

void Fpga::page_ram_fill(u32 byte_addr, const u8* data, u32 n) {
    for (u32 i = 0; i < n; ++i) m_vq_ram[(byte_addr + i) % RAM_SIZE] = data[i];
}

void Fpga::page_ram_half_set(int half) {
    if (half)
        m_ms_ctrl |= MS_HALF;
    else
        m_ms_ctrl &= ~MS_HALF;
}

void Fpga::ms_control_write(u32 v) {
    m_ms_ctrl = (v & (MS_MUX | MS_SECTORS | MS_WRAP | MS_HALF)) | (m_ms_ctrl & MS_ERRORS);
    if (!(v & MS_START) || m_ms_done_ns) return;
    const u32 sectors = ((v & MS_SECTORS) >> 24) + 1;
    const bool wrap = (v & MS_WRAP) != 0;
    u32 errors = m_ms_inject;
    m_ms_inject = 0;
    u8 buf[512];
    for (u32 s = 0; s < sectors; ++s) {
        u32 got = m_stream ? m_stream->stream_read(buf, 512) : 0;
        if (got < 512) {
            errors |= MS_ERR_STREAM;
            std::fill(buf + got, buf + 512, 0xFF);
        }
        // Byte by byte the address moves on (wrapping at the end of the RAM
        // in wrap mode); bytes past the end are dropped otherwise.
        for (u32 i = 0; i < 512;) {
            if (wrap) m_ms_addr %= RAM_SIZE;
            if (m_ms_addr < RAM_SIZE) {
                const u32 k = std::min(512 - i, RAM_SIZE - m_ms_addr);
                std::copy(buf + i, buf + i + k, m_vq_ram.begin() + m_ms_addr);
                i += k;
                m_ms_addr += k;
            } else {
                const u32 k = static_cast<u32>(std::min<u64>(512 - i, (u64(1) << 32) - m_ms_addr));
                i += k;
                m_ms_addr += k;
            }
        }
    }
    if (wrap) m_ms_addr %= RAM_SIZE;
    ++m_ms_loads;
    m_ms_ctrl = (m_ms_ctrl & ~MS_ERRORS) | errors;
    m_ms_done_ns = simclock::now_ns() + sectors * m_timing.ms_sector_ns;
}

void Fpga::ms_step() {
    if (m_ms_done_ns && simclock::now_ns() >= m_ms_done_ns) m_ms_done_ns = 0;
}

}  // namespace sim

// --- runs and polls the bus serves at once ---

namespace sim {

// Between events the state machine's and the loader's control registers
// read alike: nothing but an event or a write changes them.
u64 Fpga::read_stable_until(RegAddr addr, unsigned /*width*/)
{
    if (!m_stuck.empty() || (addr != SM_CTRL && addr != MS_CTRL))
        return 0;
    return m_due_ns;
}

// After a gang read: whether the next ones may be answered from it.
void Fpga::poll_note(u16 value)
{
    m_poll.valid = false;
    if (!m_stuck.empty() || !platform::bus().bursts())
        return;
    const u16 en = enabled_mask();
    u64 until = NEVER;
    u16 duts = 0;
    for (int i = 0; i < 4; ++i) {
        NandDevice* d = m_dev[i];
        if (!(en & (1u << i)) || !d || !selected(i))
            continue;
        until = std::min(until, d->status_stable_until());
        m_poll.touches[i] = d->touches();
        duts = static_cast<u16>(duts | 1u << i);
    }
    if (until <= simclock::now_ns())
        return;
    m_poll = PollMemo{true,
                      until,
                      value,
                      duts,
                      {m_poll.touches[0], m_poll.touches[1], m_poll.touches[2], m_poll.touches[3]}};
}

bool Fpga::poll_repeat(u16& value)
{
    if (!m_poll.valid)
        return false;
    const u64 now = simclock::now_ns();
    if (now >= m_poll.until || now >= m_due_ns)
        return false;
    for (int i = 0; i < 4; ++i)
        if ((m_poll.duts & (1u << i)) && m_dev[i]->touches() != m_poll.touches[i])
            return false;
    for (int i = 0; i < 4; ++i)
        if (m_poll.duts & (1u << i))
            m_dev[i]->status_reread();
    value = m_poll.value;
    return true;
}

// A run is served only where every device taking part answers its data
// cycles without regard to the clock: powered, ready, and not byte-swapped.
bool Fpga::run_sockets_ready(u16 duts)
{
    for (int i = 0; i < 4; ++i) {
        NandDevice* d = m_dev[i];
        if (!(duts & (1u << i)) || !d || !selected(i))
            continue;
        if (!d->powered() || !d->ready())
            return false;
        if (d->geometry().bus_width == 16 && (m_dut & DUT_BYTE_SWAP))
            return false;
    }
    return true;
}

u32 Fpga::run(platform::BusRun& r, u32 n, u64 access_ns)
{
    using platform::BusRun;
    if (!m_stuck.empty())
        return 0;
    // Element e's accesses come by now + e x per x access_ns: all of them
    // must come before the next event, which an access would set off.
    const u64 now = simclock::now_ns();
    const u64 per = r.reads_per_element() + r.writes_per_element();
    if (m_due_ns != NEVER) {
        if (m_due_ns <= now + per * access_ns)
            return 0;
        if (access_ns)
            n = static_cast<u32>(std::min<u64>(n, (m_due_ns - now - 1) / (per * access_ns)));
    }
    if (!n)
        return 0;
    switch (r.kind) {
    case BusRun::PORT_WRITE8:
    case BusRun::PORT_WRITE16:
        return r.port == GANG_PORT ? run_gang_write(r, n) : 0;
    case BusRun::COMPARE8:
    case BusRun::COMPARE16:
        return r.port == GANG_PORT && r.compare == COMPARE ? run_compare(r, n) : 0;
    case BusRun::BLOCK_WRITE32:
    case BusRun::BLOCK_FILL32:
    case BusRun::BLOCK_CHECK32: {
        // Buffer RAM only: no register among those words.
        u8* p = ram_at(r.port, 4 * n);
        if (!p)
            return 0;
        if (r.kind == BusRun::BLOCK_WRITE32)
            std::copy(r.bytes, r.bytes + 4 * static_cast<size_t>(n), p);
        else if (r.kind == BusRun::BLOCK_FILL32)
            for (u32 j = 0; j < n; ++j)
                be_put(p + 4 * j, 4, r.words32[j]);
        else
            for (u32 j = 0; j < n; ++j)
                if (be_get(p + 4 * j, 4) != r.words32[j])
                    r.equal = false;
        return n;
    }
    }
    return 0;
}

// As gang_write n times: every enabled socket takes the data cycles.
u32 Fpga::run_gang_write(const platform::BusRun& r, u32 n)
{
    const u16 en = enabled_mask();
    if ((m_osc_ctrl & SEL8_DATA_LATCH) || is_cle() || is_ale() || (m_skt_enable & en) ||
        !run_sockets_ready(en))
        return 0;
    const u8* data = r.bytes;
    u32 wb = 1;
    if (r.kind == platform::BusRun::PORT_WRITE16) {
        m_run_bytes.resize(2 * static_cast<size_t>(n));
        for (u32 j = 0; j < n; ++j)
            be_put(&m_run_bytes[2 * j], 2, r.words[j]);
        data = m_run_bytes.data();
        wb = 2;
    }
    for (int i = 0; i < 4; ++i)
        if ((en & (1u << i)) && m_dev[i] && selected(i))
            m_dev[i]->write_data_words(data, n, wb);
    return n;
}

// As n pairs of a compare-register write and a gang read: a socket fails
// when any of its words differs under the mask; the read-back registers
// and the compare register keep the last pair's values.
u32 Fpga::run_compare(platform::BusRun& r, u32 n)
{
    const u16 en = enabled_mask();
    if ((m_osc_ctrl & SEL8_DATA_LATCH) || (m_addr_mode & ADDR_MODE_PER_SOCKET_COMPARE) ||
        !run_sockets_ready(en))
        return 0;
    const bool bytes = r.kind == platform::BusRun::COMPARE8;
    auto want = [&](u32 j) -> u16 { return bytes ? r.bytes[j] : r.words[j]; };
    const u16 keep = static_cast<u16>(~m_compare_mask);
    u16 fail = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(en & (1u << i)))
            continue;
        NandDevice* d = m_dev[i];
        u16 acc = 0, last = 0xFFFF;
        if (!d || !selected(i)) {
            for (u32 j = 0; j < n; ++j)
                acc = static_cast<u16>(acc | (0xFFFF ^ want(j)));
        } else if (d->geometry().word_bytes() == 1) {
            m_run_bytes.resize(n);
            const u8* got = m_run_bytes.data();
            d->read_data_words(m_run_bytes.data(), n, 1);
            if (bytes) {
                // Most pages compare equal: the or of the differences only
                // where they are not.
                u8 acc8 = 0;
                if (std::memcmp(got, r.bytes, n) != 0)
                    for (u32 j = 0; j < n; ++j)
                        acc8 = static_cast<u8>(acc8 | (got[j] ^ r.bytes[j]));
                acc = acc8;
            } else {
                for (u32 j = 0; j < n; ++j)
                    acc = static_cast<u16>(acc | (got[j] ^ r.words[j]));
            }
            last = got[n - 1];
        } else {
            m_run_bytes.resize(2 * static_cast<size_t>(n));
            d->read_data_words(m_run_bytes.data(), n, 2);
            for (u32 j = 0; j < n; ++j) {
                last = static_cast<u16>(be_get(&m_run_bytes[2 * j], 2));
                acc = static_cast<u16>(acc | (last ^ want(j)));
            }
        }
        if (acc & keep)
            fail = static_cast<u16>(fail | 1u << i);
        m_readback[i] = last;
    }
    m_compare = want(n - 1);
    r.fail = static_cast<u16>(r.fail | fail);
    return n;
}

}  // namespace sim
