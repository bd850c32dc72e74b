/*
 * Builds one lookup table per polynomial and runs bytes through it; the two CRC-32 forms share a
 * single IEEE table and differ only in bit order.
 */
#include "bbm/Crc32.h"

#include "bbm/BitReverse.h"

ReflectedCrc32::ReflectedCrc32(u32 poly)
{
    for (u32 v = 0; v < 256; ++v) {
        u32 r = v;
        for (int b = 0; b < 8; ++b)
            r = (r & 1u) ? r >> 1 ^ poly : r >> 1;
        m_table[v] = r;
    }
}

// Start value and result are the bare register, so passing a result back in as crc continues over
// the next piece; len 0 returns crc unchanged.
u32 ReflectedCrc32::Update(u32 crc, const u8* data, u32 len) const
{
    for (u32 i = 0; i < len; ++i)
        crc = Step(crc, data[i]);
    return crc;
}

const ReflectedCrc32& Crc32Ieee()
{
    static const ReflectedCrc32 crc(0xEDB88320u);
    return crc;
}

u32 Crc32(const u8* data, u32 len)
{
    return ~Crc32Ieee().Update(0xFFFFFFFFu, data, len);
}

u32 Crc32Bzip2(const u8* data, u32 len)
{
    u32 crc = 0xFFFFFFFFu;
    for (u32 i = 0; i < len; ++i)
        crc = Crc32Ieee().Step(crc, BitReverse8(data[i]));
    u32 r = 0;
    for (u32 k = 0; k < 32; ++k)
        r |= ((crc >> k) & 1u) << (31 - k);
    return ~r;
}
