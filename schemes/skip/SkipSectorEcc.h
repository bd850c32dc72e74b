// Hamming-style codes that skip schemes write into the pages they generate:
// the 3-byte code of a DPS header sector and the address and management-page
// code of the Orvantile2 layouts. Generators only.
#ifndef SCHEMES_SKIP_SKIP_SECTOR_ECC_H
#define SCHEMES_SKIP_SKIP_SECTOR_ECC_H

#include "nand_types.h"

// The 24-bit code of a 512-byte sector in the DPS order, complemented so
// that an erased sector gives FF FF FF: bits 0-15 the line parities of byte
// address bits 1-8 (clear, set), bits 16-21 the column parities, bits 22-23
// those of address bit 0. out[0..2] = the value little-endian.
void make_ecc_256word(const u8* sector, u8 out[3]);

// The code of 4 or 128 bytes (an address word or half a management page):
// R(column) << 16 | R(high lines) << 8 | R(low lines), R reversing a byte's
// bits; written big-endian its first byte is 00.
u32 tools_calculate_ecc(const u8* data, u32 len);

#endif
