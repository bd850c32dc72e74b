// The 3-byte Hamming ECC of a 512-byte sector that several schemes write into
// the spare area of the pages they generate. Generators only: nothing here
// corrects data.
//
// Byte 0 = LP7..LP0, byte 1 = LP15..LP8, byte 2 = CP5..CP0 LP17 LP16 (bit 7
// down to bit 0). LP(2k)/LP(2k+1) are the parities of the bytes whose index
// has bit k clear/set; CP(2c)/CP(2c+1) the parities, over all bytes, of the
// bits whose number has bit c clear/set.
#ifndef BBM_ECC_GEN_H
#define BBM_ECC_GEN_H

#include "nand_types.h"

// Result of EccGen3 and make_ecc_512; every call overwrites it.
extern u8 ecc_gen[3];

// The raw parities of data[0..511] into out[0..2].
void EccHamming512(const u8* data, u8 out[3]);

// inverted: each byte complemented, so an erased sector gives FF FF FF.
void EccGen3(const u8* data, bool inverted);
// Raw, with LP0/LP1 and LP2/LP3 exchanged in byte 0.
void make_ecc_512(u8* data);
// The inverted form into out[0..2].
void EccGen_S(u8* data, u8* out);

// The two 12-bit parities of a 512-byte sector: P is the XOR of the bit
// addresses a = 8 x byte index + bit index of all one bits, P' the XOR of
// their complements a XOR 0xFFF. Bits 0-2 of P are the column parities of
// bit positions {1,3,5,7}, {2,3,6,7}, {4,5,6,7}, bit 3 + t the parity of the
// bytes whose index has bit t set; P' holds the complementary sets.
void LineParityPair512(const u8* sector, u32* p, u32* p_prime);

// The 256-byte line-and-column parity of the YAFFS file system, per byte:
// bits 7..2 = CP5..CP0 of the byte, bit 0 its overall parity, bit 1 clear.
const u8* YaffsColumnParityTable();

// The 3-byte ECC of a 256-byte stream as YAFFS and SmartMedia keep it, each
// byte complemented (an erased stream gives FF FF FF): LP7..LP0, LP15..LP8,
// CP5..CP0 1 1.
void EccYaffs256(const u8* data, u8 out[3]);

// The SmartMedia ECC of 256 bytes in its own byte order: ecc0 = LP15..LP8,
// ecc1 = LP7..LP0, ecc2 = CP5..CP0 1 1, each complemented (the bytes of
// EccYaffs256 with the first two exchanged).
void SmartMediaEcc21(const u8* data, u8* ecc0, u8* ecc1, u8* ecc2);
// Interleaves the odd line parities b and the even ones a (bit k = the
// parity of index bit k = 1 resp. 0) into LP15..LP8 (out0) and LP7..LP0
// (out1).
void trans_result(u8 a, u8 b, u8* out0, u8* out1);

// Spare image for a 16-bit bus: 256 words, each with its first byte as the
// low half, split into the stream of their odd bits (1, 3, .., 15 as bits
// 0..7 of a byte) and that of their even bits (0, 2, .., 14); the two ECCs
// go to bytes 8-10 and 11-13 of out, every other byte 0xFF.
void EccGen16Spare(const u8* data, u8 out[16]);

#endif
