// Real jobs of the partition schemes on the simulated programmer: four
// devices with different factory bad blocks, then a look at what each device
// holds, partition by partition.
#ifndef TESTS_SCHEMES_SKIP_PARTITION_DEVICE_H
#define TESTS_SCHEMES_SKIP_PARTITION_DEVICE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "tests/kit/SchemeJob.h"
#include "tests/schemes/skip/PartitionScheme.h"

namespace partition_test {

// Per socket: physical block -> the image block whose pages it holds.
typedef std::array<std::map<u32, u32>, MAX_SOCKET_NUM> Devices;

class PartitionDevice : public skip_test::SchemeJob {
protected:
    void job_start(u32 scheme, const BadLists& bad, u32 blocks)
    {
        factory_bad(bad);
        m_bad = bad;
        image_make(blocks);
        host().image_set(m_image);
        power_up(scheme);
    }

    // Image blocks [first, first + n) of the DUT on its good blocks counted
    // from phys_start, never beyond phys_end; each image block may be
    // given as `source` instead (boot copies).
    void expect_partition(int dut, u32 first, u32 n, u32 phys_start, u32 phys_end, int source = -1)
    {
        u32 m = phys_start;
        for (u32 k = 0; k < n; ++k, ++m) {
            while (std::find(m_bad[dut].begin(), m_bad[dut].end(), m) != m_bad[dut].end())
                ++m;
            ASSERT_LE(m, phys_end) << "DUT " << dut;
            const u32 img = source >= 0 ? static_cast<u32>(source) : first + k;
            for (u32 pg = 0; pg < kPages; ++pg)
                ASSERT_EQ(page(dut, m, pg), image_page(img, pg))
                    << "DUT " << dut << " block " << m << " page " << pg;
            m_used[dut].insert(m);
        }
    }

    // Image block k of the DUT on physical block phys[k].
    void expect_landing(int dut, const std::vector<u32>& phys)
    {
        for (u32 k = 0; k < phys.size(); ++k) {
            for (u32 pg = 0; pg < kPages; ++pg)
                ASSERT_EQ(page(dut, phys[k], pg), image_page(k, pg))
                    << "DUT " << dut << " block " << phys[k] << " page " << pg;
            m_used[dut].insert(phys[k]);
        }
    }

    // Every other block below `upto` that is not bad holds nothing.
    void expect_rest_erased(int dut, u32 upto)
    {
        for (u32 b = 0; b < upto; ++b) {
            if (m_used[dut].count(b) ||
                std::find(m_bad[dut].begin(), m_bad[dut].end(), b) != m_bad[dut].end())
                continue;
            EXPECT_TRUE(dev(dut).page_erased(b, 0) && dev(dut).page_erased(b, kPages - 1))
                << "DUT " << dut << " block " << b;
        }
    }

    // An image window of `blocks` blocks, every page different.
    void window(u32 blocks)
    {
        image_make(blocks);
        window_stamp();
    }

    // Initialize with the scheme; the scheme the engine built.
    BadBlockMgr* build(u32 scheme)
    {
        start(scheme);
        return this->scheme();
    }

    using GeometryJob::program;
    // Factory bad blocks, the power-up and a program run over the window;
    // what each live device then holds: physical block -> image block.
    Devices program(const BadLists& bad)
    {
        factory_bad(bad);
        m_bad = bad;
        m_alg->PowerUp();
        EXPECT_EQ(GeometryJob::program(), OP_PASS);
        return landing().landed;
    }

    // Socket i's device holds image blocks [first, first + n) on the good
    // blocks counted from phys_start (listed bad ones passed), in order.
    static void expect_in_partition(const Devices& dev, const BadLists& bad, int i, u32 first,
                                    u32 n, u32 phys_start, u32 phys_end)
    {
        u32 m = phys_start;
        for (u32 k = 0; k < n; ++k, ++m) {
            while (std::find(bad[i].begin(), bad[i].end(), m) != bad[i].end())
                ++m;
            ASSERT_LE(m, phys_end) << "socket " << i << " partition from " << phys_start;
            auto it = dev[i].find(m);
            ASSERT_NE(it, dev[i].end()) << "socket " << i << " block " << m << " empty";
            EXPECT_EQ(it->second, first + k) << "socket " << i << " block " << m;
        }
    }

    BadLists m_bad;
    std::set<u32> m_used[MAX_SOCKET_NUM];
};

}  // namespace partition_test

#endif
