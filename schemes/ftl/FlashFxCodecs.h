// Codes of the Datalight FlashFX layouts: the parity bits of the block-map
// header fields, the 1-bit Hamming code of the block-map pages' spare bytes
// and the line-and-column code of the reserved-area header pages. The remap
// header's CRC is the standard CRC-32 (Crc32 in bbm/Crc32.h). Pure
// functions of the bytes they are given.
#ifndef SCHEMES_FTL_FLASH_FX_CODECS_H
#define SCHEMES_FTL_FLASH_FX_CODECS_H

#include "nand_types.h"

// Sets bit `bit` of value so that the value holds an odd number of ones
// (mode 1) or an even number (any other mode); the other bits stay. Returns
// false, leaving value as it was, when bit is outside 0-31 (0-15): the
// caller reports "parity bit location invalid".
bool InsertParityBit(u32& value, int mode, int bit);
bool InsertParityBit(u16& value, int mode, int bit);

// The 1-bit Hamming code of data[0..length-1] in the SmartMedia table form:
// bits 0-5 the inverted column parities CP0-CP5, then for t = 0 .. 12 bit
// 6 + 2t the inverted parity of the bytes whose index has bit t clear and
// bit 7 + 2t of those with bit t set. Blank and all-zero 512-byte blocks
// give 0xFFFFFFFF.
u32 DclEccGenerate(const u8* data, u32 length);

// The three spare bytes of a FlashFX 4.1 block-map sector, from
// DclEccGenerate of its 512 bytes: inverted LP8-LP15, inverted LP0-LP7,
// inverted CP0-CP5 in bits 2-7 with bits 0 and 1 set.
void DclSectorEcc(const u8* sector, u8 out[3]);

// The line-and-column code of a 512-byte sector: (P' << 12) | P of
// LineParityPair512, not inverted.
u32 NANDCalcSwEcc(const u8* sector);

// The three spare bytes of a header sector: NOT NANDCalcSwEcc, low byte
// first.
void SwEccSectorBytes(const u8* sector, u8 out[3]);

// The two tag-ECC bytes of a BCM5892 header page over its first t spare
// bytes (t at most 512; the rest of the 512-byte block is 0xFF).
void SwEccTagBytes(const u8* spare, u32 t, u8 out[2]);

#endif
