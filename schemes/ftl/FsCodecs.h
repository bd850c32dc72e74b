// Checksums, CRCs and sector codes of the file-system and translation-layer
// images: HiFFS map sectors, ICERA header and bitmap pages, the HCC EFFS
// list page, the Tuvarell table pages, the ZEPFS system block, the UBI
// erase-counter header and the XSR sector ECC of the ADI layout. Pure
// functions of the bytes they are given; pages are in memory byte order.
#ifndef SCHEMES_FTL_FS_CODECS_H
#define SCHEMES_FTL_FS_CODECS_H

#include "bbm/BchEcc.h"
#include "bbm/ReedSolomon.h"
#include "nand_types.h"

// HiFFS map sector: the sum, modulo 2^32, of the 127 little-endian words at
// sector offsets 0-507.
u32 HiFFSMapChecksum(const u8* sector);

// ICERA header checksum over len / 4 groups b0 b1 b2 b3: the sum of
// (b1 << 16) | (b0 << 8) | b2, folded by OR-ing its high half into the low
// half until it fits 16 bits, complemented.
u32 CalculateChecksumI4(const u8* data, int len);

// ICERA 2-byte code over the first 4 x (len / 4) bytes: the XOR of the
// positions of the odd-parity bytes above four parity bits of the bytes'
// XOR.
u32 mphalnand_ECCCalculate(const u8* data, u32 len);

// The 2-byte ECC stage of an ICERA page of page_bytes (main_bytes of main
// area first): fragment f = the 528 bytes from 528f, its field the 2 bytes
// at main_bytes + 8 + 16f, zeroed, then filled low byte first. Fields are
// stored one after another, so a later fragment covers the earlier fields.
void IceraPageEcc2Byte(u8* page, u32 main_bytes, u32 page_bytes);

// The ICERA 4-bit code: GF(2^13) on x^13 + x^10 + x^8 + x^7 + x^5 + x^3 +
// x^2 + x + 1, t = 4 (degree 52).
const BchEncoder& IceraBch();

// The 8 ECC bytes of one fragment: data bits least significant first, the
// parity bit of x^(51-j) in bit j of a little-endian 64-bit value. Returns
// -1 without writing for fragments longer than the code holds (1017 bytes).
int IceraFragmentBch(const u8* data, u32 len, u8 ecc[8]);

// The 8-byte ECC stage of an ICERA page: fragments of 528 bytes, the last
// one 520 so that it leaves out its own field at main_bytes + 8 + 16f.
// Returns 0.
int Calculate4bitECC(u8* page, u32 main_bytes, u32 page_bytes);

// HCC EFFS list-page CRC: register 1, reflected polynomial 0x84088000, no
// final inversion. CRC32Helper is its one-byte step.
u32 CRC32Helper(u32 crc, u8 byte);
void CalculateECC_Page63_CRC32(u8 out[4], const u8* data, u32 len);

// HCC EFFS position-XOR code over the first 4 x (len / 4) bytes: the XOR,
// over the one bits with bit number k = 8 x byte + bit, of 0xFFFF x (k + 1)
// (that is (k << 16) | (0xFFFF - k) below 2^16 bits), little-endian.
void CalculateECC_SpareArea(u8 out[4], const u8* data, u32 len);

// Tuvarell table-page ECC of 512 bytes from LineParityPair512: Q & 0xFF,
// P & 0xFF, (P >> 8) << 4 | Q >> 8. Type 1 takes the bytes as they are,
// type 2 with the bytes of each pair exchanged. Returns -1 without writing
// for any other type.
int ECC_Hamming_3BYTE(const u8* data, u8* ecc, u8 type);

// The ZEPFS Reed-Solomon code: GF(2^10) on x^10 + x^3 + 1, roots alpha^0
// .. alpha^5.
const ReedSolomon& ZepfsRs();

// A ZEPFS sector: out[0..519] = in[0..519] with each 4-byte group reversed,
// out[520..527] = the ECC of those 520 bytes.
void shm_gen_ecc520(const u8* in, u8* out);

// The UBI CRC step: reflected CRC-32 (0xEDB88320) over len bytes, no
// inversion. The header CRC is crc32(0xFFFFFFFF, header, 60).
u32 crc32(u32 crc, const u8* buf, int len);

// The UBI spare code: nand_calculate_ecc_BRCM_bch under its second name.
int CalculateECC(const u8* data, u8* ecc, int m, int n, int k, int t, int dataBytes, int eccBytes);

// The BCH codes of every 512-byte chunk k of the main area into spare bytes
// 16k + 9 .. 16k + 15; each chunk's message is the chunk and 9 bytes of
// 0xFF.
void CalculateSpareData(const u8* page, u32 main_bytes, u8* spare);

// The XSR sector ECC of the ADI layout over data[0..511], each byte
// complemented; word_bytes 2 selects the 16-bit bus layout, any other value
// the 8-bit one.
void AdiXsrGetECC(const u8* data, u8 ecc[3], u32 word_bytes);

#endif
