// Jobs of the reserved-block-area schemes on the simulated programmer, and
// the checks they share: where each logical block landed on each device, the
// generated pages byte for byte, and what stayed erased.
#ifndef TESTS_SCHEMES_TABLE_RBA_JOB_H
#define TESTS_SCHEMES_TABLE_RBA_JOB_H

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/GeometryJob.h"

namespace rba_test {

using kit_test::BadLists;
using kit_test::Bytes;

inline void PutBe32(u8* p, u32 v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (24 - 8 * k));
}
inline void PutLe32(u8* p, u32 v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (8 * k));
}
inline void PutLe16(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

inline bool Listed(const std::vector<u32>& bad, u32 b)
{
    return std::find(bad.begin(), bad.end(), b) != bad.end();
}

// What a generated page should hold: false = the image's own page.
typedef std::function<bool(u32 lb, u32 pg, Bytes& want)> Generated;

class RbaJob : public kit_test::GeometryJob {
protected:
    // Every page of logical block lb on DUT i at physical block pb holds the
    // image page, except the pages `generated` answers for.
    void ExpectBlock(int i, u32 lb, u32 pb, const Generated& generated = nullptr)
    {
        for (u32 pg = 0; pg < geo().pages_per_block; ++pg) {
            SCOPED_TRACE(testing::Message()
                         << "DUT " << i << " logical " << lb << " block " << pb << " page " << pg);
            Bytes want;
            if (!generated || !generated(lb, pg, want))
                want = window_page(lb, pg);
            ASSERT_EQ(dev_page(i, pb, pg), want);
        }
    }
    void ExpectErased(int i, u32 pb)
    {
        for (u32 pg = 0; pg < geo().pages_per_block; ++pg)
            ASSERT_TRUE(dev(i).page_erased(pb, pg))
                << "DUT " << i << " block " << pb << " page " << pg;
    }
    // A block the jobs never programmed nor erased (a factory bad block
    // keeps its mark).
    void ExpectUntouched(int i, u32 pb)
    {
        EXPECT_EQ(dev(i).block_ops(pb), 0u) << "DUT " << i << " block " << pb;
    }
};

}  // namespace rba_test

#endif
