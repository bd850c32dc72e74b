#include "bbm/HammingCore.h"

namespace {

#if defined(__GNUC__)
#define HAMMING_INLINE __attribute__((always_inline)) inline
#else
#define HAMMING_INLINE inline
#endif

// Folded to a nibble; 0x6996 holds the parities of the 16 nibbles.
u32 Parity64(u64 v)
{
    v ^= v >> 32;
    v ^= v >> 16;
    v ^= v >> 8;
    v ^= v >> 4;
    return (0x6996u >> (v & 0xFu)) & 1u;
}

// Bytes p[0..7] with p[b] in bits 8b..8b+7, whatever the machine's order and
// p's alignment: one load where the compiler sees through it.
HAMMING_INLINE u64 LoadLanes(const u8* p)
{
    return static_cast<u64>(p[0]) | static_cast<u64>(p[1]) << 8 | static_cast<u64>(p[2]) << 16 |
           static_cast<u64>(p[3]) << 24 | static_cast<u64>(p[4]) << 32 |
           static_cast<u64>(p[5]) << 40 | static_cast<u64>(p[6]) << 48 |
           static_cast<u64>(p[7]) << 56;
}

// The XOR of x0..x7; by_bit0/1/2 each also take the XOR of the x[n] whose n
// has that bit set. Pairs are shared, so that is 14 XORs for the 8 words.
HAMMING_INLINE u64 Fold8(u64 x0, u64 x1, u64 x2, u64 x3, u64 x4, u64 x5, u64 x6, u64 x7,
                         u64& by_bit0, u64& by_bit1, u64& by_bit2)
{
    const u64 x01 = x0 ^ x1, x23 = x2 ^ x3, x45 = x4 ^ x5, x67 = x6 ^ x7;
    const u64 upper = x45 ^ x67;
    by_bit0 ^= x1 ^ x3 ^ x5 ^ x7;
    by_bit1 ^= x23 ^ x67;
    by_bit2 ^= upper;
    return x01 ^ x23 ^ upper;
}

// The 64 bytes at p as eight words.
HAMMING_INLINE u64 Group(const u8* p, u64& w0, u64& w1, u64& w2)
{
    return Fold8(LoadLanes(p), LoadLanes(p + 8), LoadLanes(p + 16), LoadLanes(p + 24),
                 LoadLanes(p + 32), LoadLanes(p + 40), LoadLanes(p + 48), LoadLanes(p + 56), w0, w1,
                 w2);
}

struct LaneTable {
    u8 index_xor[256];
};

// Entry L: the XOR of the numbers of the set bits of L.
constexpr LaneTable MakeLaneTable()
{
    LaneTable t{};
    for (u32 l = 0; l < 256; ++l) {
        u32 x = 0;
        for (u32 b = 0; b < 8; ++b)
            if ((l >> b) & 1u)
                x ^= b;
        t.index_xor[l] = static_cast<u8>(x);
    }
    return t;
}

constexpr LaneTable kLanes = MakeLaneTable();

// Bit b: the parity of lane b (bits 8b..8b+7) of v.
u32 LaneParities(u64 v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    v &= 0x0101010101010101ull;
    // Lane b's bit to bit b of the low byte, in three steps of 7, 14 and 28.
    v |= v >> 7;
    v |= v >> 14;
    v |= v >> 28;
    return static_cast<u32>(v & 0xFFu);
}

}  // namespace

u32 Parity8(u32 v)
{
    return (0x6996u >> ((v ^ v >> 4) & 0xFu)) & 1u;
}

HammingSums HammingSumsOf(const u8* data, u32 len)
{
    // The block read as words: lane b of the word at 8w holds the byte with
    // index 8w + b. A byte's index bits 0-2 are its lane, bits 3-5 the word's
    // number within its 64-byte group, bits 6-8 the group's number within its
    // 512-byte block, the rest the block's number. The odd bytes' indices
    // XORed are then, per index bit, the parity of a sum of words: of one lane
    // of all words for bits 0-2, of the words or groups whose number has the
    // bit set for bits 3-8, and of the whole block for each block number bit.
    u64 all = 0;
    u64 by_word0 = 0, by_word1 = 0, by_word2 = 0;
    u64 by_group0 = 0, by_group1 = 0, by_group2 = 0;
    u32 odd = 0;  // the index bits summed directly
    u32 i = 0;
    for (; len - i >= 512; i += 512) {
        const u8* p = data + i;
        u64& w0 = by_word0;
        u64& w1 = by_word1;
        u64& w2 = by_word2;
        const u64 block =
            Fold8(Group(p, w0, w1, w2), Group(p + 64, w0, w1, w2), Group(p + 128, w0, w1, w2),
                  Group(p + 192, w0, w1, w2), Group(p + 256, w0, w1, w2),
                  Group(p + 320, w0, w1, w2), Group(p + 384, w0, w1, w2),
                  Group(p + 448, w0, w1, w2), by_group0, by_group1, by_group2);
        all ^= block;
        // Block 0's number adds nothing; a sector costs no fold here.
        if (i != 0 && Parity64(block))
            odd ^= i;
    }
    // The groups of a part block give their bits 6 and up directly.
    for (; len - i >= 64; i += 64) {
        const u64 group = Group(data + i, by_word0, by_word1, by_word2);
        all ^= group;
        if (Parity64(group))
            odd ^= i;
    }
    u8 column = 0;
    for (; i < len; ++i) {
        column ^= data[i];
        odd ^= i & (0u - Parity8(data[i]));
    }
    odd ^= kLanes.index_xor[LaneParities(all)] | Parity64(by_word0) << 3 | Parity64(by_word1) << 4 |
           Parity64(by_word2) << 5 | Parity64(by_group0) << 6 | Parity64(by_group1) << 7 |
           Parity64(by_group2) << 8;
    u64 fold = all ^ all >> 32;
    fold ^= fold >> 16;
    fold ^= fold >> 8;
    column ^= static_cast<u8>(fold);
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
