// The partition table of the multi-partition schemes as job settings: the
// 48 settings "<prefix> Partition N Start/End/Length", partitions not given
// left unused (Start and End -1, Length 0).
#ifndef TESTS_KIT_QMP_SETTINGS_H
#define TESTS_KIT_QMP_SETTINGS_H

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "sim/SimHost.h"

namespace qmp_test {

struct Part {
    u32 start, end, length;  // blocks; start -1 = unused
};
constexpr u32 kUnused = 0xFFFFFFFF;

inline void PartitionsSet(sim::SimHost& host, std::initializer_list<Part> parts,
                          const std::string& prefix = "QMP")
{
    std::vector<Part> all(parts);
    all.resize(16, Part{kUnused, kUnused, 0});
    for (u32 n = 1; n <= 16; ++n) {
        const std::string base = prefix + " Partition " + std::to_string(n) + " ";
        host.feature_set(base + "Start", all[n - 1].start);
        host.feature_set(base + "End", all[n - 1].end);
        host.feature_set(base + "Length", all[n - 1].length);
    }
}

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> Lists;

}  // namespace qmp_test

#endif
