// The HiFFS map sector, written from its format description alone.
#ifndef TESTS_SCHEMES_SAMSUNG_HIFFS_REFERENCE_H
#define TESTS_SCHEMES_SAMSUNG_HIFFS_REFERENCE_H

#include <map>

#include "tests/schemes/samsung/GbbmReference.h"

namespace gbbm_test {

// The map sector: magic, sequence, page 0, the 120 entries, 16 zero bytes,
// and the sum of the 127 words before it.
inline Bytes MapSector(u32 sequence, const std::map<u32, u32>& entries, u32 reserved)
{
    Bytes s(2112, 0xFF);
    Le(s, 0, 0x5DB3C70E, 4);
    Le(s, 4, sequence, 4);
    Le(s, 8, 0, 4);
    for (u32 j = 0; j < 120; ++j) {
        u32 v = j < reserved ? 0x00FFFFFF : 0xFFFFFFFF;
        if (entries.count(j))
            v = entries.at(j);
        Le(s, 12 + 4 * j, v, 4);
    }
    for (u32 k = 492; k < 508; ++k)
        s[k] = 0;
    u32 sum = 0;
    for (u32 w = 0; w < 127; ++w)
        sum += static_cast<u32>(s[4 * w]) | static_cast<u32>(s[4 * w + 1]) << 8 |
               static_cast<u32>(s[4 * w + 2]) << 16 | static_cast<u32>(s[4 * w + 3]) << 24;
    Le(s, 508, sum, 4);
    return s;
}

}  // namespace gbbm_test

#endif
