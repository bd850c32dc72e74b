/*
 * Runs a 16-bit CRC on the shared 32-bit reflected engine and packs the two line-parity halves
 * into one word.
 */
#include "schemes/table/PendrakCodes.h"

#include "bbm/Crc32.h"
#include "bbm/EccGen.h"

u16 Crc16Mcrf4xx(const u8* data, u32 len)
{
    static const ReflectedCrc32 crc(0x8408);
    return static_cast<u16>(crc.Update(0xFFFF, data, len));
}

void GenerateECCandCRC_512(const u8* data, u32* ecc, u8* crc)
{
    *crc = static_cast<u8>(Crc16Mcrf4xx(data, 512));
    u32 p = 0, p_prime = 0;
    LineParityPair512(data, &p, &p_prime);
    *ecc = p_prime << 16 | p;
}
