/*
 * Keeps m_data, m_size and m_span in step with whichever holder has the bytes, m_bytes or m_paged.
 * Both assign forms drop the old image first, and copy_out reads through m_data whichever holder
 * is behind it.
 */
#include "sim/HostImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sim {

void HostImage::reset()
{
    m_paged.reset();
    m_bytes = std::vector<u8>();
    m_data = nullptr;
    m_size = m_span = 0;
}

void HostImage::assign(std::vector<u8> bytes)
{
    reset();
    m_bytes = std::move(bytes);
    m_data = m_bytes.data();
    m_size = m_span = m_bytes.size();
}

void HostImage::assign(std::shared_ptr<const ImageSource> source, u64 span)
{
    reset();
    m_paged = PagedImage::make(source, span);
    if (!m_paged) {
        assign_whole(source.get(), span);
        return;
    }
    m_data = m_paged->data();
    m_size = m_paged->size();
    m_span = m_paged->span();
}

void HostImage::assign_whole(const ImageSource* source, u64 span)
{
    reset();
    const u64 size = source ? source->size() : 0;
    // The larger of the two wins, so a source longer than span is kept in full: size 10 with span
    // 4 gives a span of 10, size 4 with span 10 ends in six 0xFF bytes.
    m_bytes.assign(static_cast<size_t>(std::max(span, size)), 0xFF);
    if (size > 0)
        source->read(0, m_bytes.data(), static_cast<size_t>(size));
    m_data = m_bytes.data();
    m_size = size;
    m_span = m_bytes.size();
}

u64 HostImage::copy_out(u64 offset, void* dst, u64 n) const
{
    if (offset >= m_span)
        return 0;
    n = std::min(n, m_span - offset);
    if (dst != m_data + offset)
        std::memmove(dst, m_data + offset, static_cast<size_t>(n));
    return n;
}

}  // namespace sim
