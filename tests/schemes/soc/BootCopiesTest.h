// What the i.MX boot-copy jobs compute their expected pages with: the
// little-endian fields of the boot page and the skip rule over a socket's
// bad blocks.
#ifndef TESTS_SCHEMES_SOC_BOOT_COPIES_TEST_H
#define TESTS_SCHEMES_SOC_BOOT_COPIES_TEST_H

#include <vector>

#include "nand_types.h"

namespace imxboot_test {

inline void Put32(u8* p, u32 at, u32 v)
{
    for (u32 k = 0; k < 4; ++k)
        p[at + k] = static_cast<u8>(v >> (8 * k));
}

// The physical block of logical block lb: the lb-th good block from 0.
inline u32 Skip(const std::vector<u32>& bad, u32 lb)
{
    u32 pb = 0;
    for (u32 k = 0;; ++pb) {
        bool is_bad = false;
        for (u32 b : bad)
            is_bad = is_bad || b == pb;
        if (!is_bad && k++ == lb)
            return pb;
    }
}

}  // namespace imxboot_test

#endif
