// Jobs of the file-system image schemes on the simulated programmer, with
// the placement they are checked against worked out here from the bad-block
// lists alone.
#ifndef TESTS_SCHEMES_FTL_FS_JOB_H
#define TESTS_SCHEMES_FTL_FS_JOB_H

#include <algorithm>
#include <vector>

#include "schemes/skip/ByteOrder.h"
#include "tests/kit/GeometryJob.h"

namespace fs_test {

using kit_test::BadLists;
using kit_test::Bytes;

// Logical block blk of an area that starts at `start`: the (blk - start)-th
// block from start that is not in the list.
inline u32 SkipTo(const std::vector<u32>& bad, u32 start, u32 blk)
{
    u32 b = start;
    for (u32 left = blk - start;; ++b) {
        if (std::count(bad.begin(), bad.end(), b))
            continue;
        if (left-- == 0)
            return b;
    }
}

class FsJob : public kit_test::GeometryJob {};

}  // namespace fs_test

#endif
