// The two codes of the block-0 replace table: the CRC-16 of its table
// (polynomial 0x1021 reflected, start 0xFFFF, no final step: the
// CRC-16/MCRF4XX parameters) and the line-parity word of a 512-byte sector.
#ifndef SCHEMES_TABLE_PENDRAK_CODES_H
#define SCHEMES_TABLE_PENDRAK_CODES_H

#include "nand_types.h"

u16 Crc16Mcrf4xx(const u8* data, u32 len);

// Over data[0..511]: ecc = P' x 65536 + P of LineParityPair512, crc = the
// low byte of the CRC-16.
void GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crc);

#endif
