// The "Pendrak RBA style" table's codes by their definitions: the CRC-16 bit
// by bit and the line-parity word from the parities of the bytes.
#ifndef TESTS_SCHEMES_TABLE_PENDRAK_REFERENCE_H
#define TESTS_SCHEMES_TABLE_PENDRAK_REFERENCE_H

#include <vector>

#include "nand_types.h"

namespace pendrak_test {

using Bytes = std::vector<u8>;

// CRC-16/MCRF4XX bit by bit.
inline u16 Crc16(const Bytes& d)
{
    u16 c = 0xFFFF;
    for (u8 b : d) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c & 1u) ? static_cast<u16>(c >> 1 ^ 0x8408) : static_cast<u16>(c >> 1);
    }
    return c;
}

// The line-parity word by its definition: P' = E8..E0 and three column
// parities, P = O8..O0 and the complementary three.
inline u32 LineParityWord(const Bytes& d)
{
    u32 t = 0, e[9] = {}, x = 0;
    for (u32 i = 0; i < 512; ++i) {
        u32 p = 0;
        for (int b = 0; b < 8; ++b)
            p ^= d[i] >> b & 1u;
        t ^= p;
        for (u32 k = 0; k < 9; ++k)
            if (!(i >> k & 1u))
                e[k] ^= p;
        x ^= d[i];
    }
    auto bit = [&](int n) { return x >> n & 1u; };
    u32 pp = 0, q = 0;
    for (int k = 8; k >= 0; --k) {
        pp = pp << 1 | e[k];
        q = q << 1 | (t ^ e[k]);
    }
    pp = pp << 3 | (bit(0) ^ bit(1) ^ bit(2) ^ bit(3)) << 2 |
         (bit(0) ^ bit(1) ^ bit(4) ^ bit(5)) << 1 | (bit(0) ^ bit(2) ^ bit(4) ^ bit(6));
    q = q << 3 | (bit(4) ^ bit(5) ^ bit(6) ^ bit(7)) << 2 |
        (bit(2) ^ bit(3) ^ bit(6) ^ bit(7)) << 1 | (bit(1) ^ bit(3) ^ bit(5) ^ bit(7));
    return pp << 16 | q;
}

}  // namespace pendrak_test

#endif
