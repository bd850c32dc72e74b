/*
 * Two offsets run over the image: a position that only a successful seek moves, and a read offset
 * that priming rewinds to it and loader reads push forward.
 */
#include "sim/StreamSource.h"

#include <algorithm>

#include "platform/RegisterBus.h"
#include "sim/FpgaMap.h"

namespace sim {

void ImageStream::prime() {
    m_primed = true;
    m_read = m_pos;
    if (!m_fpga) return;
    u8 head[PRIME_BYTES];
    // Leaves m_read just past the primed bytes, so the loader's next read continues there.
    const u32 got = stream_read(head, PRIME_BYTES);
    // With 0x800 image bytes left, the other 0x1800 become 0xFF.
    std::fill(head + got, head + PRIME_BYTES, 0xFF);
    const int half = (platform::reg_read32(fpga_map::MS_CTRL) & 0x4000) ? 1 : 0;
    m_fpga->page_ram_fill(static_cast<u32>(half) * PRIME_BYTES, head, PRIME_BYTES);
}

u64 ImageStream::query() {
    if (!m_primed) prime();
    return m_pos;
}

bool ImageStream::seek(u64 pos) {
    // A position equal to the size is refused, so an empty image refuses even 0; advance() accepts
    // the size as its end.
    if (pos >= m_image.size()) return false;
    ++m_seeks;
    m_pos = pos;
    prime();
    return true;
}

bool ImageStream::advance(u64 upTo) {
    if (upTo < m_pos || upTo > m_image.size()) return false;
    m_advances.push_back(upTo);
    prime();
    return true;
}

u32 ImageStream::stream_read(u8* dst, u32 n) {
    if (m_read >= m_image.size()) return 0;
    const u64 left = m_image.size() - m_read;
    const u32 got = static_cast<u32>(std::min<u64>(left, n));
    m_image.copy_out(m_read, dst, got);
    m_read += got;
    return got;
}

}  // namespace sim
