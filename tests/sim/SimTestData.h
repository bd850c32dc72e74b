// Page contents for the simulated-programmer tests: distinct per seed and
// per byte, so a misplaced or shifted byte shows.
#ifndef TESTS_SIM_SIM_TEST_DATA_H
#define TESTS_SIM_SIM_TEST_DATA_H

#include <vector>

#include "nand_types.h"

namespace simtest {

constexpr u32 PAGE = 2112;
constexpr u32 PPB = 64;

inline std::vector<u8> pattern(u32 seed, u32 n = PAGE) {
    std::vector<u8> d(n);
    for (u32 i = 0; i < n; ++i) d[i] = static_cast<u8>(i * 7 + seed * 13 + (i >> 8));
    return d;
}

}  // namespace simtest

#endif
