#include "schemes/soc/Mx51Bch.h"

#include <cstring>

namespace {

// The engine reads a big-endian bit string: the controller's word stream is
// that of the chunk with the bytes of each pair exchanged, inverted.
void Mx51Encode(const BchEncoder& code, const u8* chunk, u32 len, u8* ecc, u32 eccBytes)
{
    u8 msg[524];
    for (u32 k = 0; k < len; k += 2) {
        msg[k] = static_cast<u8>(~chunk[k + 1]);
        msg[k + 1] = static_cast<u8>(~chunk[k]);
    }
    u8 parity[16] = {};
    code.Encode(msg, len, parity);
    for (u32 k = 0; k < eccBytes; k += 2) {
        ecc[k] = static_cast<u8>(~parity[k + 1]);
        ecc[k + 1] = static_cast<u8>(~parity[k]);
    }
}

}  // namespace

const BchEncoder& Bch13T4()
{
    static const BchEncoder code(13, 0x201B, 4, 1);
    return code;
}

void ECC_Skip_MX51_14BYTE(const u8* chunk, u8* ecc)
{
    Mx51Encode(Bch13T8(), chunk, 524, ecc, 14);
    ecc[14] = 0x00;
    ecc[15] = 0x00;
}

void ECC_Skip_iMX51_8BYTE(const u8* chunk, u8* ecc)
{
    Mx51Encode(Bch13T4(), chunk, 520, ecc, 8);
}
