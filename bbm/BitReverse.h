// Bit order helpers for codes whose formats read bytes least significant
// bit first.
#ifndef BBM_BIT_REVERSE_H
#define BBM_BIT_REVERSE_H

#include "nand_types.h"

// Bit k of v moved to bit 7 - k.
inline u8 BitReverse8(u8 v)
{
    v = static_cast<u8>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = static_cast<u8>((v & 0xCC) >> 2 | (v & 0x33) << 2);
    v = static_cast<u8>((v & 0xAA) >> 1 | (v & 0x55) << 1);
    return v;
}

#endif
