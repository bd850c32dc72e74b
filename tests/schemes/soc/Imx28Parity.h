// The i.MX28 control blocks' Hamming(13,8) parity byte by the code's
// equations, for the tests of the code and of the pages sealed with it.
#ifndef TESTS_SCHEMES_SOC_IMX28_PARITY_H
#define TESTS_SCHEMES_SOC_IMX28_PARITY_H

#include "nand_types.h"

namespace imx28_test {

// The parity byte of d by the code's equations, one bit per row of data
// bits.
inline u8 Parity(u8 d)
{
    static const u8 rows[5] = {0x6C, 0xB6, 0xE3, 0x99, 0x5F};  // bits d7..d0 of each check bit
    u8 p = 0;
    for (u32 r = 0; r < 5; ++r) {
        u32 x = d & rows[r];
        x ^= x >> 4;
        x ^= x >> 2;
        x ^= x >> 1;
        p |= static_cast<u8>((x & 1u) << r);
    }
    return p;
}

}  // namespace imx28_test

#endif
