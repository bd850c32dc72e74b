// The V310 sector code written from its definition, one message bit at a
// time: the reference both the code's own tests and the V310 jobs compare
// with.
#ifndef TESTS_SCHEMES_SOC_V310_BCH_REFERENCE_H
#define TESTS_SCHEMES_SOC_V310_BCH_REFERENCE_H

#include "nand_types.h"

namespace v310_ref {

// Generator of the t = 4 code over GF(2^13), x^52 down to x^0.
const u64 GEN = 0x14523043AB86ABull;

// x^52 m(x) mod g(x): sector bytes 0-519, each least significant bit
// first, u0 the highest coefficient; the 52 parity bits continue the
// stream in bytes 520-526 (low nibble), the other bits kept.
inline void Encode(u8* s)
{
    const u64 mask = (u64(1) << 52) - 1;
    u64 r = 0;
    for (u32 q = 0; q < 520 * 8; ++q) {
        const u64 fb = (s[q / 8] >> (q % 8) & 1) ^ (r >> 51 & 1);
        r = (r << 1) & mask;
        if (fb)
            r ^= GEN & mask;
    }
    for (u32 n = 0; n < 52; ++n) {
        const u32 q = 4160 + n;
        const u8 bit = static_cast<u8>(1u << (q % 8));
        if (r >> (51 - n) & 1)
            s[q / 8] |= bit;
        else
            s[q / 8] &= static_cast<u8>(~bit);
    }
}

}  // namespace v310_ref

#endif
