// Jobs of the file-system image schemes on the simulated programmer, with
// the placement they are checked against worked out here from the bad-block
// lists alone.
#ifndef TESTS_SCHEMES_FTL_FS_JOB_H
#define TESTS_SCHEMES_FTL_FS_JOB_H

#include <algorithm>
#include <vector>

#include "schemes/skip/ByteOrder.h"
#include "tests/kit/GeometryJob.h"
#include "tests/kit/LandingJob.h"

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

inline void Le(Bytes& p, u32 at, u32 v, u32 width)
{
    for (u32 k = 0; k < width; ++k)
        p[at + k] = static_cast<u8>(v >> (8 * k));
}

class FsImageJob : public kit_test::LandingJob {
protected:
    // The factory mark of the file systems that read spare bytes 0, 1, 5.
    void MarkAt(int i, u32 blk, const std::vector<u32>& bytes)
    {
        std::vector<sim::NandDevice::MarkByte> pattern;
        for (u32 pg : {0u, 1u})
            for (u32 b : bytes)
                pattern.push_back({pg, b, 0x00});
        dev(i).mark_bad(blk, pattern);
    }
};

}  // namespace fs_test

#endif
