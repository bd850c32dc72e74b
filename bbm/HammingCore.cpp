#include "bbm/HammingCore.h"

u32 Parity8(u32 v)
{
    v &= 0xFFu;
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

HammingSums HammingSumsOf(const u8* data, u32 len)
{
    u32 odd = 0;
    u8 column = 0;
    for (u32 i = 0; i < len; ++i) {
        column ^= data[i];
        odd ^= i & (0u - Parity8(data[i]));
    }
    return {odd, column};
}

u32 HammingBitAddressXor(const HammingSums& s)
{
    // Bit b of every byte contributes b once per one bit in that column.
    u32 bit_index_xor = 0;
    for (u32 b = 0; b < 8; ++b) {
        if ((s.column_xor >> b) & 1u)
            bit_index_xor ^= b;
    }
    return s.odd_index_xor << 3 ^ bit_index_xor;
}

u8 HammingByte(const HammingSums& s, const u16 layout[8])
{
    u32 byte = 0;
    for (u32 j = 0; j < 8; ++j) {
        const u16 e = layout[j];
        const u32 bit = (e & 0x100u) ? HammingColumnParity(s, static_cast<u8>(e)) : HammingLineParity(s, e >> 1, e & 1u);
        byte |= bit << (7 - j);
    }
    return static_cast<u8>(byte);
}
