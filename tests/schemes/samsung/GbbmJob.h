// The job fixture of the GBBM schemes: where each logical block and each
// control slot landed on a socket, and the checks of what every device
// holds; the sockets the 6-slot and 3-slot jobs share.
#ifndef TESTS_SCHEMES_SAMSUNG_GBBM_JOB_H
#define TESTS_SCHEMES_SAMSUNG_GBBM_JOB_H

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "tests/kit/GeometryJob.h"
#include "tests/schemes/samsung/FailedSocketPages.h"
#include "tests/schemes/samsung/GbbmReference.h"

namespace gbbm_test {

// One socket's expected layout.
struct Landing {
    std::vector<u32> ctl;      // the block of each control slot
    std::map<u32, u32> moved;  // logical block -> its block, where not the usual one
    std::vector<std::pair<u32, u32>> unlocked_map, locked_map;
};

class GbbmJob : public kit_test::GeometryJob {
protected:
    // Every page of logical blocks first .. last on block + offset, or where
    // the landing moved it.
    void ExpectBlocks(int i, const Landing& l, u32 first, u32 last, u32 offset, std::set<u32>& used)
    {
        for (u32 b = first; b <= last; ++b) {
            const u32 pb = l.moved.count(b) ? l.moved.at(b) : b + offset;
            used.insert(pb);
            for (u32 pg = 0; pg < geo().pages_per_block; ++pg)
                ASSERT_EQ(dev_page(i, pb, pg), window_page(b, pg))
                    << "DUT " << i << " logical " << b << " block " << pb << " page " << pg;
        }
    }
    void ExpectBlank(int i, u32 pb, u32 from = 0)
    {
        const Bytes blank(geo().page_bytes(), 0xFF);
        for (u32 pg = from; pg < geo().pages_per_block; ++pg)
            ASSERT_EQ(dev_page(i, pb, pg), blank)
                << "DUT " << i << " block " << pb << " page " << pg;
    }
    // The blocks first .. last not in `used` were never written.
    void ExpectErased(int i, u32 first, u32 last, const std::set<u32>& used)
    {
        for (u32 pb = first; pb <= last; ++pb) {
            if (used.count(pb) || dev(i).factory_bad_blocks().count(pb))
                continue;
            for (u32 pg = 0; pg < geo().pages_per_block; ++pg)
                ASSERT_TRUE(dev(i).page_erased(pb, pg)) << "DUT " << i << " block " << pb;
        }
    }
};

// The blank sector whose first four bytes are those of a map sector.
inline Bytes HeaderOf(const Bytes& map)
{
    Bytes h(512, 0xFF);
    std::copy(map.begin(), map.begin() + 4, h.begin());
    return h;
}

// Reserve 1004 .. 1023, image on 990 .. 1003, unlocked area from 1000.
const Layout kLayout = {1004, 20, 990, 1000};

// 6 slots. Socket 0 none; 1 below the UBA, in both areas and the device's
// last block; 2 in both areas and the first reserve block; 3 fifteen, one
// more than the reserve holds (20 - 6).
const kit_test::BadLists kBad6 = {{{},
                                   {500, 992, 1001, 1023},
                                   {995, 1002, 1004},
                                   {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}}};
// Top pool from just below the top slots down, in list order; bottom pool
// from just above the bottom slots up.
const Landing kLanding6[3] = {
    {{1004, 1005, 1006, 1007, 1023, 1022}, {}, {}, {}},
    {{1004, 1005, 1006, 1007, 1022, 1021},
     {{2, 1019}, {11, 1008}},
     {{1001, 4}},
     {{500, 16}, {992, 15}}},
    {{1005, 1006, 1007, 1008, 1023, 1022}, {{5, 1021}, {12, 1009}}, {{1002, 5}}, {{995, 17}}},
};

// 3 slots; socket 3 has 18 bad blocks, one more than the reserve holds (20 - 3).
const kit_test::BadLists kBad3 = {
    {{},
     {992, 1001, 1023},
     {995, 1004},
     {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27}}};
const Landing kLanding3[3] = {
    {{1004, 1005, 1023}, {}, {}, {}},
    {{1004, 1005, 1022}, {{2, 1021}, {11, 1006}}, {{1001, 2}}, {{992, 17}}},
    {{1005, 1006, 1023}, {{5, 1022}}, {}, {{995, 18}}},
};

}  // namespace gbbm_test

#endif
