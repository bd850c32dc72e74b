// The spare code of the i.MX51 NAND controller's BCH engine, in the form the
// two i.MX51 skip schemes rewrite it for the pages they change: the chunk
// read as little-endian 16-bit words, high bit first, every bit inverted;
// the parity padded to whole words, inverted and stored little-endian.
#ifndef SCHEMES_SOC_MX51_BCH_H
#define SCHEMES_SOC_MX51_BCH_H

#include "bbm/BchEcc.h"
#include "nand_types.h"

// The code over GF(2^13) on x^13 + x^4 + x^3 + x + 1 with t = 4 (degree 52).
const BchEncoder& Bch13T4();

// t = 8 over a 524-byte chunk: 14 code bytes, then two 0x00 bytes (16
// written; callers store the 14).
void ECC_Skip_MX51_14BYTE(const u8* chunk, u8* ecc);
// t = 4 over a 520-byte chunk: 8 code bytes.
void ECC_Skip_iMX51_8BYTE(const u8* chunk, u8* ecc);

#endif
