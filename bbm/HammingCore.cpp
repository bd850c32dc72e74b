#include "bbm/HammingCore.h"

namespace {

// Folded to a nibble; 0x6996 holds the parities of the 16 nibbles.
u32 Parity64(u64 v)
{
    v ^= v >> 32;
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    return (0x6996u >> (v & 0xFu)) & 1u;
}

// Bytes p[0..7] with p[b] in bits 8b..8b+7, whatever the machine's order:
// one load where the compiler sees through it, so kept inline.
#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline u64
LoadLanes(const u8* p)
{
    return static_cast<u64>(p[0]) | static_cast<u64>(p[1]) << 8 | static_cast<u64>(p[2]) << 16 |
           static_cast<u64>(p[3]) << 24 | static_cast<u64>(p[4]) << 32 |
           static_cast<u64>(p[5]) << 40 | static_cast<u64>(p[6]) << 48 |
           static_cast<u64>(p[7]) << 56;
}

}  // namespace

u32 Parity8(u32 v)
{
    return (0x6996u >> ((v ^ v >> 4) & 0xFu)) & 1u;
}

HammingSums HammingSumsOf(const u8* data, u32 len)
{
    // 64 bytes at a time: lane b of word j of group g holds the byte whose
    // index is 64g + 8j + b. The XOR of all words gives the column sums and,
    // lane by lane, index bits 0-2; the words whose j has bit k set give index
    // bit 3 + k, the groups whose g has bit k set index bit 6 + k.
    u64 all = 0;
    u64 by_word[3] = {0, 0, 0};
    u64 by_group[26] = {};
    const u32 groups = len / 64;
    for (u32 g = 0; g < groups; ++g) {
        const u8* p = data + 64 * g;
        const u64 w0 = LoadLanes(p), w1 = LoadLanes(p + 8), w2 = LoadLanes(p + 16),
                  w3 = LoadLanes(p + 24);
        const u64 w4 = LoadLanes(p + 32), w5 = LoadLanes(p + 40), w6 = LoadLanes(p + 48),
                  w7 = LoadLanes(p + 56);
        const u64 s = w0 ^ w1 ^ w2 ^ w3 ^ w4 ^ w5 ^ w6 ^ w7;
        by_word[0] ^= w1 ^ w3 ^ w5 ^ w7;
        by_word[1] ^= w2 ^ w3 ^ w6 ^ w7;
        by_word[2] ^= w4 ^ w5 ^ w6 ^ w7;
        all ^= s;
        for (u32 k = 0, bits = g; bits != 0; ++k, bits >>= 1)
            if (bits & 1u)
                by_group[k] ^= s;
    }
    u32 odd = Parity64(all & 0xFF00FF00FF00FF00ull) | Parity64(all & 0xFFFF0000FFFF0000ull) << 1 |
              Parity64(all & 0xFFFFFFFF00000000ull) << 2;
    for (u32 k = 0; k < 3; ++k)
        odd |= Parity64(by_word[k]) << (3 + k);
    for (u32 k = 0; k < 26; ++k)
        odd |= Parity64(by_group[k]) << (6 + k);
    u64 fold = all ^ all >> 32;
    fold ^= fold >> 16;
    fold ^= fold >> 8;
    u8 column = static_cast<u8>(fold);
    for (u32 i = 64 * groups; i < len; ++i) {
        column ^= data[i];
        odd ^= i & (0u - Parity8(data[i]));
    }
    return {odd, column};
}

HammingSums HammingSumsOfBytewise(const u8* data, u32 len)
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
        const u32 bit = (e & 0x100u) ? HammingColumnParity(s, static_cast<u8>(e))
                                     : HammingLineParity(s, e >> 1, e & 1u);
        byte |= bit << (7 - j);
    }
    return static_cast<u8>(byte);
}
