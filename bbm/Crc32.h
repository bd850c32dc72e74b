// Table-driven CRCs in a 32-bit register shifted right (bit-reflected), the
// form of every CRC that the on-flash headers carry. The engine adds no
// inversion of its own: each format's start value and final step sit with
// its caller.
#ifndef BBM_CRC32_H
#define BBM_CRC32_H

#include "nand_types.h"

class ReflectedCrc32 {
public:
    // poly in reflected form (0xEDB88320 for the IEEE 802.3 polynomial).
    explicit ReflectedCrc32(u32 poly);

    // One byte: eight register steps, least significant bit first.
    u32 Step(u32 crc, u8 byte) const { return crc >> 8 ^ m_table[(crc ^ byte) & 0xFFu]; }
    u32 Update(u32 crc, const u8* data, u32 len) const;

private:
    u32 m_table[256];
};

// The IEEE 802.3 polynomial, reflected.
const ReflectedCrc32& Crc32Ieee();

// The standard CRC-32: start 0xFFFFFFFF, final value complemented (what
// zlib's crc32(0, data, len) gives).
u32 Crc32(const u8* data, u32 len);

// The same polynomial shifted left (most significant bit first), start
// 0xFFFFFFFF, final value complemented: CRC-32/BZIP2. Run on the reflected
// engine over bit-reversed bytes, the register reversed back.
u32 Crc32Bzip2(const u8* data, u32 len);

#endif
