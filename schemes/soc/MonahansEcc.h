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

// The code of the relocation-table page for Atmel controllers: per half h of
// data[0..511], the 256 bytes with the two bytes of every pair exchanged,
// then their 3-byte SmartMedia code (inverted line parities LP15..LP08 and
// LP07..LP00, inverted column parities CP5..CP0 with bits 1 and 0 set) into
// ecc[3h .. 3h + 2].
void ECC_Monahans_2_3BByte(const u8* data, u8* ecc);

#endif
