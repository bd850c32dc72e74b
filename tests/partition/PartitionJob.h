// A partition scheme driven the way the engine drives it over a job: the
// bad-block reports of a power-up, then a program pass that translates every
// selected logical block of the image window and asks for every page. What
// each socket received is kept as a small device: physical block -> the
// image block whose pages landed there.
#ifndef TESTS_PARTITION_PARTITION_JOB_H
#define TESTS_PARTITION_PARTITION_JOB_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"

namespace partition_test {

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;
typedef std::array<std::map<u32, u32>, MAX_SOCKET_NUM> Devices;  // phys -> image block

class PartitionJobTest : public bbm_test::SchemeTest {
protected:
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;
    static constexpr u32 kBlockBytes = kPages * kPageBytes;

    BadBlockMgr::BB_SCHEME_PARAMS small_params(u32 img_blocks) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return p;
    }

    // An image whose pages carry their block (two bytes, big-endian) and
    // page number; the host holds a copy for the schemes that read it.
    void image_make(u32 blocks) {
        m_image.assign(static_cast<size_t>(blocks) * kBlockBytes, 0x5A);
        for (u32 q = 0; q < blocks * kPages; ++q) {
            u8* pg = m_image.data() + static_cast<size_t>(q) * kPageBytes;
            pg[0] = static_cast<u8>((q / kPages) >> 8);
            pg[1] = static_cast<u8>(q / kPages);
            pg[2] = static_cast<u8>(q % kPages);
        }
        host.image_set(m_image);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = blocks;
    }

    // "SMP Partition <n> Start/End/Length" for partitions given in blocks:
    // start and end block, length in pages.
    void smp_set(std::initializer_list<std::array<u32, 3>> parts) {
        host.feature_set("SMP Partition Number", static_cast<u32>(parts.size()));
        u32 n = 1;
        for (const auto& p : parts) {
            const std::string base = "SMP Partition " + std::to_string(n++) + " ";
            host.feature_set(base + "Start", p[0] * kPages);
            host.feature_set(base + "End", p[1] * kPages + kPages - 1);
            host.feature_set(base + "Length", p[2]);
        }
    }

    // Power-up, then a program pass over the window. Sockets that failed are
    // left out as the engine leaves them. Every page a socket receives must
    // be the page of one image block and land inside the device, and two
    // logical blocks never share a physical block.
    Devices program(BadBlockMgr* s, const BadLists& bad, bool* stopped = nullptr) {
        Devices dev;
        const bool stop = power_up(s, bad);
        if (stopped)
            *stopped = stop;
        if (stop)
            return dev;
        const u32 count = std::min(s->NumBlocksProgGet(), m_window.num_blks);
        for (u32 lb = 0; lb < count; ++lb) {
            if (!host.BlockSelectedGet(sim::SimHost::SELECT_MAP_PROGRAM, lb))
                continue;
            u32 phys[MAX_SOCKET_NUM] = {};
            s->BlockNumTranslate(lb, phys);
            std::array<std::set<u32>, MAX_SOCKET_NUM> blocks_seen;
            for (u32 pg = 0; pg < kPages; ++pg) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
                u8* data[MAX_SOCKET_NUM] = {};
                s->PageDataGet(lb, pg, mode, data, m_window);
                for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
                    if (host.failed_dut_mask() & (1u << i))
                        continue;
                    const u8* d = mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[i];
                    if (d == nullptr)
                        continue;
                    if (phys[i] >= 1024) {
                        ADD_FAILURE() << "socket " << i << " logical " << lb
                                      << ": a page for no block";
                        continue;
                    }
                    EXPECT_EQ(d[2], pg) << "socket " << i << " logical " << lb;
                    blocks_seen[i].insert(static_cast<u32>(d[0]) << 8 | d[1]);
                }
            }
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
                if (blocks_seen[i].empty())
                    continue;
                EXPECT_EQ(blocks_seen[i].size(), 1u) << "socket " << i << " logical " << lb;
                const bool fresh = dev[i].emplace(phys[i], *blocks_seen[i].begin()).second;
                EXPECT_TRUE(fresh) << "socket " << i << ": two logical blocks on block "
                                   << phys[i];
            }
        }
        return dev;
    }

    // Socket i's device holds image blocks [first, first + n) on the good
    // blocks counted from phys_start (listed bad ones passed), in order.
    static void expect_in_partition(const Devices& dev, const BadLists& bad, int i, u32 first,
                                    u32 n, u32 phys_start, u32 phys_end) {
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

    // Physical blocks [lo, hi] of socket i received nothing.
    static void expect_erased(const Devices& dev, int i, u32 lo, u32 hi) {
        for (const auto& b : dev[i])
            EXPECT_FALSE(b.first >= lo && b.first <= hi)
                << "socket " << i << " block " << b.first << " holds image block " << b.second;
    }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

}  // namespace partition_test

#endif
