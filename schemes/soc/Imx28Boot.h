// The i.MX28 boot ROM's control blocks (the FCB and the DBBT header): a
// 512-byte block at page offset 12 protected by a 32-bit checksum and
// followed by one Hamming(13,8) parity byte per data byte.
#ifndef SCHEMES_SOC_IMX28_BOOT_H
#define SCHEMES_SOC_IMX28_BOOT_H

#include "nand_types.h"

enum : u32 {
    IMX28_CHECKSUM_AT = 12,  // the checksum's offset in the page
    IMX28_SUM_FROM = 16,     // the bytes it sums: 16 .. 523
    IMX28_SUM_BYTES = 508,
    IMX28_PARITY_DATA_AT = 12,  // the bytes with a parity byte each: 12 .. 523
    IMX28_PARITY_AT = 524,      // their parity bytes: 524 .. 1035
    IMX28_PARITY_BYTES = 512
};

// The one's complement of the sum of count unsigned bytes.
u32 Imx28CheckSum(const u8* data, u32 count);
// The five Hamming(13,8) parity bits of a byte in bits 0 .. 4.
u8 Imx28Parity(u8 d);
// The checksum at 12 (little-endian) and the 512 parity bytes at 524 of a
// control-block page of at least 1036 bytes.
void Imx28ControlBlockSeal(u8* page);

#endif
