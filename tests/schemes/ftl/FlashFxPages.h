// The FlashFX pages as the flash software reads them, built here field by
// field from their description, for the jobs' byte-for-byte checks.
#ifndef TESTS_SCHEMES_FTL_FLASHFX_PAGES_H
#define TESTS_SCHEMES_FTL_FLASHFX_PAGES_H

#include <functional>
#include <map>
#include <vector>

#include "nand_types.h"
#include "tests/kit/LandingJob.h"

namespace flashfx_test {

using kit_test::Bytes;

inline u32 Ones(u32 v)
{
    u32 n = 0;
    for (; v != 0; v &= v - 1)
        ++n;
    return n;
}

// value with bit `bit` set when the other bits hold an even number of ones.
inline u32 OddParity(u32 value, u32 bit)
{
    const u32 rest = value & ~(1u << bit);
    return Ones(rest) % 2 == 0 ? rest | 1u << bit : rest;
}

inline void Le(Bytes& p, u32 at, u32 v, u32 width)
{
    for (u32 k = 0; k < width; ++k)
        p[at + k] = static_cast<u8>(v >> (8 * k));
}

// A block-map page: header fields as stored (parity bits in), the map's
// entries that are not free (index -> value), every other byte 0xFF; the
// byte pairs exchanged on a 16-bit bus.
struct BmpFields {
    u32 rba, size, count;
};
inline Bytes BmpPage(const kit_test::TestGeometry& g, const BmpFields& f,
                     const std::map<u32, u32>& entries, u32 copy)
{
    Bytes p(g.page_bytes(), 0xFF);
    const u8 sig[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
    for (u32 k = 0; k < 8; ++k)
        p[k] = sig[k];
    Le(p, 8, f.rba, 4);
    Le(p, 12, f.size, 2);
    Le(p, 14, copy == 0 ? 0x0000 : 0xFFFF, 2);
    Le(p, 16, f.rba, 4);
    Le(p, 20, f.size, 2);
    Le(p, 22, g.main_bytes() <= 512 ? 512 : 2048, 2);
    Le(p, 26, f.count, 2);
    Le(p, 28, f.count, 2);
    for (const auto& e : entries)
        Le(p, 32 + 4 * e.first, e.second, 4);
    if (g.word_bytes() == 2)
        for (u32 k = 0; k + 1 < p.size(); k += 2)
            std::swap(p[k], p[k + 1]);
    return p;
}

// Jobs of the FlashFX schemes.
typedef kit_test::LandingJob FlashFxJobBase;
using kit_test::Landing;

}  // namespace flashfx_test

#endif
