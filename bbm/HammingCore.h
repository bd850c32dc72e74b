// The two sums every line-and-column Hamming code of a block is made from.
//
// A byte with an odd number of one bits flips the line parity of every
// index bit it has, so the XOR of those bytes' indices gives all line
// parities at once; the XOR of all bytes gives every column parity. Each
// code then only picks and orders these parities: its layout is a table of
// HammingLP / HammingCP entries, bit 7 first.
#ifndef BBM_HAMMING_CORE_H
#define BBM_HAMMING_CORE_H

#include <initializer_list>

#include "nand_types.h"

struct HammingSums {
    u32 odd_index_xor;  // XOR of the indices of the bytes with odd parity
    u8 column_xor;      // XOR of all bytes
};

HammingSums HammingSumsOf(const u8* data, u32 len);
// The same sums a byte at a time: the form HammingSumsOf is checked against.
HammingSums HammingSumsOfBytewise(const u8* data, u32 len);

u32 Parity8(u32 v);  // parity of the low 8 bits

// Parity of all bits of the block.
inline u32 HammingTotalParity(const HammingSums& s)
{
    return Parity8(s.column_xor);
}
// LP(k, v): parity of all bits of the bytes whose index has bit k equal to v.
inline u32 HammingLineParity(const HammingSums& s, u32 k, u32 v)
{
    const u32 high = (s.odd_index_xor >> k) & 1u;
    return v ? high : high ^ HammingTotalParity(s);
}
// CP(S): parity, over all bytes, of the bit positions whose bits are set in
// the mask.
inline u32 HammingColumnParity(const HammingSums& s, u8 positions)
{
    return Parity8(s.column_xor & positions);
}
// XOR of the bit addresses 8 x byte index + bit index of all one bits.
u32 HammingBitAddressXor(const HammingSums& s);

// One entry of a code's byte layout: a line parity LP(k, v) or a column
// parity CP over a set of bit positions.
constexpr u16 HammingLP(u32 k, u32 v)
{
    return static_cast<u16>(k << 1 | (v & 1u));
}
constexpr u16 HammingCP(std::initializer_list<int> positions)
{
    u32 mask = 0;
    for (int p : positions)
        mask |= 1u << p;
    return static_cast<u16>(0x100u | mask);
}

// The byte whose bit 7 - j is the parity layout[j] names (j = 0..7).
u8 HammingByte(const HammingSums& s, const u16 layout[8]);

#endif
