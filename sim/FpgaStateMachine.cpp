// The page state machine: a program or compare run over all sockets at
// once, its busy polls, status and compare records.
#include "sim/Fpga.h"

#include <algorithm>
#include <cstring>

#include "platform/SimClock.h"
#include "sim/FpgaBits.h"
#include "sim/FpgaMap.h"

namespace sim {

using namespace fpga_map;
using namespace fpga_bits;

u32 Fpga::sm_ctrl_read() const
{
    return m_sm_status | (m_sm_ctrl & (SM_RESET | SM_DATA_INPUT));
}

void Fpga::sm_reset()
{
    m_run->phase = Run::DONE;
    m_run->kind = 0;
    m_sm_status = 0;
    m_sm_comp_q = 0;
    m_sm_biterr = 0;
    m_records.clear();
    m_run_failed = false;
}

void Fpga::sm_control_write(u32 v)
{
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
void Fpga::sm_buffer_copy(u8* dst, u32 n) const
{
    if (is_fast()) {
        const u32 start = m_sm_start_addr * m_run->word_bytes;
        if (n > ~start) {  // the byte address itself wraps
            for (u32 j = 0; j < n; ++j)
                dst[j] = m_vq_ram[(start + j) % RAM_SIZE];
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

void Fpga::sm_start(int kind)
{
    Run& r = *m_run;
    if (r.phase != Run::DONE)
        return;  // a run is in progress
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
        for (int i = 0; i < 4; ++i)
            r.addr[k][i] = set[4 * k + (3 - i)];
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

void Fpga::sm_step()
{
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
                if (!(r.duts & (1u << i)) || (r.timed_out & (1u << i)) || !d)
                    continue;
                d->command(program ? 0x80 : 0x00);
                for (u32 k = 0; k < r.addr_cycles; ++k)
                    d->address(r.addr[k][i]);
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
                if (!(r.waiting & (1u << i)))
                    continue;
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
                if (!(r.duts & (1u << i)) || (r.timed_out & (1u << i)))
                    continue;
                NandDevice* d = r.dev[i];
                u16 s = 0xFF;
                if (d) {
                    d->command(0x70);
                    s = d->read_data();
                }
                if (s & NAND_STATUS_FAIL)
                    m_sm_comp_q |= 1u << i;
            }
            m_run_failed = m_sm_comp_q != 0;
            r.phase = r.verify ? Run::SEND_READ : Run::DONE;
            r.next_ns = now + (2 + r.addr_cycles) * m_timing.nand_cycle_ns;
            if (!r.verify)
                m_sm_status = end_status();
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
                if (!(r.duts & (1u << i)) || (r.timed_out & (1u << i)))
                    continue;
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
                u16 want = r.word_bytes == 2
                               ? static_cast<u16>(r.data[2 * j] << 8 | r.data[2 * j + 1])
                               : r.data[j];
                u32 rec = 0;
                for (int i = 0; i < 4; ++i) {
                    if (!(differ & (1u << i)))
                        continue;
                    const std::vector<u8>& g = m_got[i];
                    u16 got =
                        r.word_bytes == 2 ? static_cast<u16>(g[2 * j] << 8 | g[2 * j + 1]) : g[j];
                    u32 n = popcount16((got ^ want) & mask);
                    if (!n)
                        continue;
                    m_sm_comp_q |= 1u << i;
                    errs[i] += n;
                    rec |= std::min<u32>(n, 15) << (4 * i);
                }
                if (rec && has_record_queue() && m_records.size() < RECORDS)
                    m_records.push_back(j << 16 | rec);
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
    if (r.phase == Run::DONE && m_sm_status == SM_BUSY && now >= m_run_end_ns)
        m_sm_status = end_status();
}

u32 Fpga::end_status() const
{
    return static_cast<u32>(m_run->timed_out) << 4 | (m_run_failed ? SM_PROGRAM_FAILED : 0);
}

}  // namespace sim
