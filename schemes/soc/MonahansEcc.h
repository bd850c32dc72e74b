// The 6-byte Hamming code of the PXA3xx relocation-table page's spare
// area, which the FlashFX layout with Marvell ECC writes as well.
#ifndef SCHEMES_SOC_MONAHANS_ECC_H
#define SCHEMES_SOC_MONAHANS_ECC_H

#include "nand_types.h"

// Two interleaved codes over the 256 16-bit words of data[0..511] (type 1:
// little-endian words, type 2: big-endian): one over the even bits of each
// word, one over the odd bits; their 22 parities alternate in the 48-bit
// little-endian value of ecc[0..5]. Nothing is inverted. Returns -1 without
// writing for a type other than 1 and 2.
int ECC_Monahans_6BYTE(const u8* data, u8* ecc, u8 type);

#endif
