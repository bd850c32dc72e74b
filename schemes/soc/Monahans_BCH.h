// The BCH code the PXA3xx boot ROM checks the relocation-table page with:
// 2080 bytes (a 2048-byte main area and the first 32 spare bytes) carry 30
// check bytes that correct up to 16 bit errors.
#ifndef SCHEMES_SOC_MONAHANS_BCH_H
#define SCHEMES_SOC_MONAHANS_BCH_H

#include "bbm/BchEcc.h"
#include "nand_types.h"

// The narrow-sense code over GF(2^15) on x^15 + x + 1 with t = 16 (degree
// 240, 30 bytes).
const BchEncoder& Bch15T16();

enum { BOOT_ROM_ECC_DATA_BYTES = 2080, BOOT_ROM_ECC_BYTES = 30 };

// The 30 check bytes of data[0..2079]. The message is read least
// significant bit first within each byte, data[0]'s bit 0 the highest
// coefficient; ecc[i] holds the remainder's coefficients 8i .. 8i + 7, the
// lowest in bit 7. Nothing is inverted.
void CalBootRomEcc(const u8* data, u8* ecc);

#endif
