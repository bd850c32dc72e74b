// What the skip schemes' tests share over several files: the bad blocks and
// the landings of the placement jobs, those of the whole-job table, and the
// codes of a mark array.
#ifndef TESTS_SCHEMES_SKIP_SKIP_JOB_H
#define TESTS_SCHEMES_SKIP_SKIP_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/kit/SchemeJob.h"

namespace skip_test {

// The placement jobs: eight image blocks around bad blocks.
namespace placement {

using kit_test::Landing;
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;
typedef std::set<std::pair<u32, u32>> Pages;

// Bad blocks that move every socket's data differently.
const BadLists kBad = {{{}, {1, 2}, {3, 10}, {5}}};

// Where logical blocks 0..7 land on each socket under the skip rule.
const u32 kSkipLanding[MAX_SOCKET_NUM][8] = {{0, 1, 2, 3, 4, 5, 6, 7},
                                             {0, 3, 4, 5, 6, 7, 8, 9},
                                             {0, 1, 2, 4, 5, 6, 7, 8},
                                             {0, 1, 2, 3, 4, 6, 7, 8}};

inline void ExpectSkipLanding(const Landing& r, u32 blocks)
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(r.landed[i].size(), blocks) << "socket " << i;
        for (u32 lb = 0; lb < blocks; ++lb)
            EXPECT_EQ(r.landed[i].at(kSkipLanding[i][lb]), lb) << "socket " << i << " block " << lb;
    }
}

inline Pages Block0Pages(u32 first, u32 last)
{
    Pages s;
    for (u32 pg = first; pg <= last; ++pg)
        s.emplace(0, pg);
    return s;
}

}  // namespace placement

// The whole-job table: five or six image blocks.
namespace jobs {

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> Lists;

inline std::set<std::pair<u32, u32>> Block0Pages(u32 first, u32 last)
{
    std::set<std::pair<u32, u32>> s;
    for (u32 pg = first; pg <= last; ++pg)
        s.emplace(0, pg);
    return s;
}

const Lists kBad = {{{}, {1, 2}, {3}, {5}}};

const Lists kSkipLanding = {{{0, 1, 2, 3, 4}, {0, 3, 4, 5, 6}, {0, 1, 2, 4, 5}, {0, 1, 2, 3, 4}}};

const Lists kSkipLanding6 = {
    {{0, 1, 2, 3, 4, 5}, {0, 3, 4, 5, 6, 7}, {0, 1, 2, 4, 5, 6}, {0, 1, 2, 3, 4, 6}}};

}  // namespace jobs

// The codes of an array other than "ignore": entry -> code, up to and
// including the end code.
inline std::map<u32, u16> MarkCodes(const u16* codes, u32 limit)
{
    std::map<u32, u16> m;
    for (u32 n = 0; n < limit; ++n) {
        if (codes[n] != 0)
            m[n] = codes[n];
        if (codes[n] == 15)
            break;
    }
    return m;
}

}  // namespace skip_test

#endif
