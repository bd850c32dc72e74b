// Sector codes of the Samsung flash-manager layouts: the Hamming codes of
// the GBBM control pages' spare bytes, the BCH parity of the PocketMory
// context and flags pages and the HiFFS map sector with its checksum. Pure
// functions of the bytes they are given.
#ifndef SCHEMES_SAMSUNG_SAMSUNG_SECTOR_ECC_H
#define SCHEMES_SAMSUNG_SAMSUNG_SECTOR_ECC_H

#include "bbm/BchEcc.h"
#include "nand_types.h"

// The 4-byte sector ECC of the "Samsung GBBM2.2 For PIA File" large-page
// spare: the inverted EccGen3 bytes of data[0..511], then 0xF0 when the
// sector holds an even number of one bits, 0xA0 when odd.
void PiaGetECC(const u8* data, u8 ecc[4]);

// The 3-byte sector ECC of the "Samsung GBBM2 XSR" composed pages over
// x[0..511], each byte complemented; flag is not used.
void ECC_GenM(u8 ecc[3], const u8* x, int flag);

// The PocketMory parity code: GF(2^13) on x^13 + x^4 + x^3 + x + 1, t = 4,
// with the factor x + 1 (generator 0x3CF650C4FC8BFD, degree 53).
const BchEncoder& PocketMoryBch();

// The 53-bit parity of data[0..length-1] (bits taken most significant
// first), highest degree first in parity[0..6], the low 3 bits of parity[6]
// 0. The register starts at 0; nothing is inverted.
void enc_reg(u32 length, const u8* data, u8 parity[7]);

// One byte step: t = f(x) * x^53 mod g(x), left-aligned like the parity.
void enc_mult(u8 f, u8 t[7]);

// The spare bytes of a generated PocketMory page from its main bytes:
// FF 00 FF FF, the variant byte at 8 (0x00 for variant 1, else 0xFF), the
// parity of each 512-byte sector and the parity of the spare head, twice.
// Main sizes other than 2048 and 4096 get bytes 0-3 only. Returns -1
// without writing when spare_bytes is shorter than the layout (4 bytes, or
// 64 for 2048-byte and 104 for 4096-byte main areas).
int MakeSpareData(const u8* main, u32 main_bytes, u8* spare, u32 spare_bytes, u8 variant);

// The HiFFS map sector: its entries, one a reserved block, and the codes of
// a reserved block that replaces none: free, holding a map copy, bad.
constexpr u32 kHiffsMapEntries = 120;
constexpr u32 kHiffsFree = 0x00FFFFFF;
constexpr u32 kHiffsMapBlock = 0x00FFFFFC;
constexpr u32 kHiffsBadReserved = 0x00FFFFF9;

// A HiFFS map sector in the first 512 of `bytes` bytes at sec, little
// endian: magic 0x5DB3C70E, the sequence, the page, the 120 entries, 16
// zero bytes and the checksum of the 508 bytes before it.
void HiffsMapSectorWrite(u8* sec, u32 bytes, u32 seq, u32 page,
                         const u32 entries[kHiffsMapEntries]);

#endif
