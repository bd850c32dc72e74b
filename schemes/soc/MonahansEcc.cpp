#include "schemes/soc/MonahansEcc.h"

#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"

namespace {

// Bits 0, 2, 4, 6 of v into bits 0 .. 3.
u32 EvenBits(u32 v)
{
    return (v & 1u) | (v >> 1 & 2u) | (v >> 2 & 4u) | (v >> 3 & 8u);
}

// The 22 parities P0 .. P21 of one row sequence, P0 in bit 0.
u32 RowCode(const u8 rows[256])
{
    const HammingSums s = HammingSumsOf(rows, 256);
    u32 p = HammingColumnParity(s, 0x55) | HammingColumnParity(s, 0x33) << 1 |
            HammingColumnParity(s, 0x0F) << 2 | HammingColumnParity(s, 0xAA) << 11 |
            HammingColumnParity(s, 0xCC) << 12 | HammingColumnParity(s, 0xF0) << 13;
    for (u32 r = 0; r < 8; ++r)
        p |= HammingLineParity(s, r, 0) << (3 + r) | HammingLineParity(s, r, 1) << (14 + r);
    return p;
}

}  // namespace

int ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 type)
{
    if (type != 1 && type != 2)
        return -1;
    u8 even[256], odd[256];
    for (u32 k = 0; k < 256; ++k) {
        const u8 lo = type == 1 ? data[2 * k] : data[2 * k + 1];
        const u8 hi = type == 1 ? data[2 * k + 1] : data[2 * k];
        even[k] = static_cast<u8>(EvenBits(lo) | EvenBits(hi) << 4);
        odd[k] = static_cast<u8>(EvenBits(lo >> 1) | EvenBits(hi >> 1) << 4);
    }
    const u32 e = RowCode(even), o = RowCode(odd);
    u64 v = 0;
    for (u32 p = 0; p < 22; ++p)
        v |= static_cast<u64>((e >> p) & 1u) << (2 * p) | static_cast<u64>((o >> p) & 1u)
                                                              << (2 * p + 1);
    for (u32 i = 0; i < 6; ++i)
        ecc[i] = static_cast<u8>(v >> (8 * i));
    return 0;
}

void ECC_Monahans_2_3BByte(const u8* data, u8* ecc)
{
    for (u32 h = 0; h < 2; ++h) {
        u8 swapped[256];
        for (u32 k = 0; k < 256; k += 2) {
            swapped[k] = data[256 * h + k + 1];
            swapped[k + 1] = data[256 * h + k];
        }
        // The YAFFS form holds the same parities with the two line-parity
        // bytes the other way round.
        u8 code[3];
        EccYaffs256(swapped, code);
        ecc[3 * h] = code[1];
        ecc[3 * h + 1] = code[0];
        ecc[3 * h + 2] = code[2];
    }
}
