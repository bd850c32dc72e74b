// A multi-partition job on the scheme kit's fixture, checked device by
// device: every page of each image block on the block it landed on, and
// every other block of a range left erased (bad blocks keep their mark and
// an erased main area).
#ifndef TESTS_KIT_MAP_JOB_H
#define TESTS_KIT_MAP_JOB_H

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tests/kit/GeometryJob.h"

namespace qmp_test {

// Per socket: logical block -> physical block.
typedef std::array<std::map<u32, u32>, MAX_SOCKET_NUM> Landing;

class MapJob : public kit_test::GeometryJob {
protected:
    // The landing of every socket not in `failed`, and nothing else written
    // on blocks below `near` of any socket.
    void ExpectDevices(const Landing& landing, u8 failed, u32 near)
    {
        const u32 pages = geo().pages_per_block;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::set<u32> used;
            if (!(failed & (1u << i))) {
                for (const auto& l : landing[i]) {
                    used.insert(l.second);
                    for (u32 pg = 0; pg < pages; ++pg)
                        ASSERT_EQ(dev_page(i, l.second, pg), window_page(l.first, pg))
                            << "DUT " << i << " logical " << l.first << " block " << l.second
                            << " page " << pg;
                }
            }
            for (u32 pb = 0; pb < near; ++pb) {
                if (used.count(pb))
                    continue;
                const bool bad = dev(i).factory_bad_blocks().count(pb) != 0;
                for (u32 pg = 0; pg < pages; ++pg) {
                    if (bad) {
                        const kit_test::Bytes raw = dev_page(i, pb, pg);
                        ASSERT_EQ(kit_test::Bytes(raw.begin(), raw.begin() + geo().main_bytes()),
                                  kit_test::Bytes(geo().main_bytes(), 0xFF))
                            << "DUT " << i << " bad block " << pb << " page " << pg;
                    } else {
                        ASSERT_TRUE(dev(i).page_erased(pb, pg))
                            << "DUT " << i << " block " << pb << " page " << pg << " was written";
                    }
                }
            }
        }
    }
    // The same logical -> physical pairs on every socket.
    static std::map<u32, u32> Identity(u32 first, u32 last)
    {
        std::map<u32, u32> m;
        for (u32 b = first; b <= last; ++b)
            m[b] = b;
        return m;
    }
};

}  // namespace qmp_test

#endif
