// The fast mode's page RAM and the mass-storage loader that fills it from
// the stream.
#include "sim/Fpga.h"

#include <algorithm>
#include <cstring>

#include "platform/SimClock.h"
#include "sim/FpgaBits.h"
#include "sim/FpgaMap.h"

namespace sim {

using namespace fpga_map;
using namespace fpga_bits;

void Fpga::page_ram_fill(u32 byte_addr, const u8* data, u32 n)
{
    for (u32 i = 0; i < n; ++i)
        m_vq_ram[(byte_addr + i) % RAM_SIZE] = data[i];
}

void Fpga::page_ram_half_set(int half)
{
    if (half)
        m_ms_ctrl |= MS_HALF;
    else
        m_ms_ctrl &= ~MS_HALF;
}

void Fpga::ms_control_write(u32 v)
{
    m_ms_ctrl = (v & (MS_MUX | MS_SECTORS | MS_WRAP | MS_HALF)) | (m_ms_ctrl & MS_ERRORS);
    if (!(v & MS_START) || m_ms_done_ns)
        return;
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
            if (wrap)
                m_ms_addr %= RAM_SIZE;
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
    if (wrap)
        m_ms_addr %= RAM_SIZE;
    ++m_ms_loads;
    m_ms_ctrl = (m_ms_ctrl & ~MS_ERRORS) | errors;
    m_ms_done_ns = simclock::now_ns() + sectors * m_timing.ms_sector_ns;
}

void Fpga::ms_step()
{
    if (m_ms_done_ns && simclock::now_ns() >= m_ms_done_ns)
        m_ms_done_ns = 0;
}

}  // namespace sim
