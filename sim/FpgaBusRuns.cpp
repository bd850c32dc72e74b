// Runs and polls the bus serves at once: a run of data cycles, compares
// or buffer words, and the status polls answered from the last one.
#include "sim/Fpga.h"

#include <algorithm>
#include <cstring>

#include "platform/SimClock.h"
#include "sim/FpgaBits.h"
#include "sim/FpgaMap.h"

namespace sim {

using namespace fpga_map;
using namespace fpga_bits;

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
