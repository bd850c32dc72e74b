// The job fixture with the check most scheme jobs make first: the image
// blocks of a window programmed and verified, then each found on the block
// the scheme should have put it on, on every socket still in the job.
#ifndef TESTS_KIT_LANDING_JOB_H
#define TESTS_KIT_LANDING_JOB_H

#include <array>
#include <functional>
#include <map>

#include "tests/kit/GeometryJob.h"

namespace kit_test {

// Per socket: logical block -> physical block, where it is not the same.
typedef std::array<std::map<u32, u32>, MAX_SOCKET_NUM> Replacements;

// The block a replacement table sends lb to: its entry, or lb itself.
inline u32 Landing(const std::map<u32, u32>& replaced, u32 lb)
{
    const auto r = replaced.find(lb);
    return r == replaced.end() ? lb : r->second;
}

class LandingJob : public GeometryJob {
protected:
    // Program and verify the image blocks first .. first + count - 1; on
    // every DUT in `live` each block the host selected lands on the block
    // landing(i, lb) names (every ninth page compared, those skip(lb, pg)
    // names left out).
    void ImageWindowOn(u32 first, u32 count, const std::function<u32(int, u32)>& landing, u8 live,
                       const std::function<bool(u32, u32)>& skip = nullptr)
    {
        window_make(first, count);
        ASSERT_EQ(program(), 0);
        ASSERT_EQ(verify(), 0);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (!(live & 1u << i))
                continue;
            for (u32 lb = first; lb < first + count; ++lb) {
                if (!host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, lb))
                    continue;
                const u32 pb = landing(i, lb);
                for (u32 pg = 0; pg < geo().pages_per_block; pg += 9) {
                    if (skip && skip(lb, pg))
                        continue;
                    ASSERT_EQ(dev_page(i, pb, pg), window_page(lb, pg))
                        << "DUT " << i << " logical " << lb << " on " << pb << " page " << pg;
                }
            }
        }
    }
    void ImageWindow(u32 first, u32 count, const Replacements& at, u8 live,
                     const std::function<bool(u32, u32)>& skip = nullptr)
    {
        ImageWindowOn(
            first, count, [&](int i, u32 lb) { return Landing(at[i], lb); }, live, skip);
    }
};

}  // namespace kit_test

#endif
