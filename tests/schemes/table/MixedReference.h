// Reference values for "Mixed style Multiple Partition", worked out here from
// the format's definition and not from the scheme: the sector code over
// GF(2^10) by bitwise field products and long division, and the table page
// a socket should carry.
#ifndef TESTS_SCHEMES_TABLE_MIXED_REFERENCE_H
#define TESTS_SCHEMES_TABLE_MIXED_REFERENCE_H

#include <algorithm>
#include <vector>

#include "nand_types.h"

namespace mixed_ref {

typedef std::vector<u8> Bytes;

// a * b in GF(2^10) modulo x^10 + x^3 + 1.
inline u32 GfMul(u32 a, u32 b)
{
    u32 r = 0;
    while (b != 0) {
        if (b & 1u)
            r ^= a;
        b >>= 1;
        a <<= 1;
        if (a & 0x400u)
            a ^= 0x409u;
    }
    return r;
}

// The ten code bytes of 512 data bytes: D(x) x^8 mod (x + a)(x + a^2)..(x + a^8),
// data byte 0 the highest power; c0..c7, each lowest bit first, as one
// 80-bit stream, stream bit 8m + n = bit n of byte m.
inline Bytes SectorCode(const u8* data)
{
    std::vector<u32> g = {1};  // coefficient i at index i
    u32 root = 1;
    for (int i = 1; i <= 8; ++i) {
        root = GfMul(root, 2);
        std::vector<u32> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= GfMul(g[k], root);
        }
        g = next;
    }
    // Remainder of the long division, highest power first.
    std::vector<u32> rem(520, 0);
    for (int k = 0; k < 512; ++k)
        rem[k] = data[k];
    for (int k = 0; k < 512; ++k) {
        const u32 f = rem[k];
        if (f == 0)
            continue;
        for (int d = 0; d <= 8; ++d)
            rem[k + d] ^= GfMul(g[8 - d], f);
    }
    Bytes code(10, 0);
    for (int c = 0; c < 8; ++c) {
        const u32 sym = rem[519 - c];  // coefficient of x^c
        for (int b = 0; b < 10; ++b)
            if (sym >> b & 1u)
                code[(10 * c + b) / 8] |= static_cast<u8>(1u << ((10 * c + b) % 8));
    }
    return code;
}

// Page 0 of a table block as socket with these bad blocks carries it over
// the image page: sector j at 528 j, its 512 data bytes the two-bit table
// of blocks 2048 j .., signature at sector 0 spare bytes 2..5, sector 1
// spare byte 0 = 01, each sector's code at its spare bytes 6..15.
inline Bytes TablePage(Bytes page, const std::vector<u32>& bad, bool deviceLast)
{
    for (u32 j = 0; j < 4; ++j) {
        u8* sector = &page[528 * j];
        std::fill(sector, sector + 512, 0xFF);
        for (u32 b : bad)
            if (b >= 2048 * j && b < 2048 * (j + 1)) {
                const u32 h = b - 2048 * j;
                sector[h / 4] &= static_cast<u8>(~(3u << (2 * (h % 4))));
            }
    }
    const char* sig = deviceLast ? "Bbt0" : "1tbB";
    std::copy(sig, sig + 4, page.begin() + 514);
    page[528 + 512] = 0x01;
    for (u32 j = 0; j < 4; ++j) {
        const Bytes code = SectorCode(&page[528 * j]);
        std::copy(code.begin(), code.end(), page.begin() + 528 * j + 518);
    }
    return page;
}

}  // namespace mixed_ref

#endif
