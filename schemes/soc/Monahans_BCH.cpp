#include "schemes/soc/Monahans_BCH.h"

#include "bbm/BitReverse.h"

const BchEncoder& Bch15T16()
{
    static const BchEncoder code(15, 0x8003, 16, 1);
    return code;
}

void CalBootRomEcc(const u8* data, u8* ecc)
{
    // The engine reads its message most significant bit first and leaves
    // the remainder big-endian, x^239 in bit 7 of its first byte: both
    // orders are the mirror image of the boot ROM's.
    u8 msg[BOOT_ROM_ECC_DATA_BYTES];
    for (u32 i = 0; i < BOOT_ROM_ECC_DATA_BYTES; ++i)
        msg[i] = BitReverse8(data[i]);
    u8 parity[BOOT_ROM_ECC_BYTES];
    Bch15T16().Encode(msg, BOOT_ROM_ECC_DATA_BYTES, parity);
    for (u32 i = 0; i < BOOT_ROM_ECC_BYTES; ++i)
        ecc[i] = BitReverse8(parity[BOOT_ROM_ECC_BYTES - 1 - i]);
}
