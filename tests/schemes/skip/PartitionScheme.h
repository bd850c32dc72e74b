// A partition scheme on its own, outside a job: built from the record the
// engine fills for the H27U1G8F2BTR with a small image, its partitions given
// as the job's settings. Whole jobs run on the fixture of PartitionDevice.h.
#ifndef TESTS_SCHEMES_SKIP_PARTITION_SCHEME_H
#define TESTS_SCHEMES_SKIP_PARTITION_SCHEME_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "sim/SimHost.h"
#include "tests/bbm/SchemeFixture.h"

namespace partition_test {

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;

// "SMP Partition <n> Start/End/Length" for partitions given in blocks of 64
// pages: start and end block, length in pages.
inline void SmpSet(sim::SimHost& host, std::initializer_list<std::array<u32, 3>> parts)
{
    host.feature_set("SMP Partition Number", static_cast<u32>(parts.size()));
    u32 n = 1;
    for (const auto& p : parts) {
        const std::string base = "SMP Partition " + std::to_string(n++) + " ";
        host.feature_set(base + "Start", p[0] * 64);
        host.feature_set(base + "End", p[1] * 64 + 63);
        host.feature_set(base + "Length", p[2]);
    }
}

class PartitionSchemeTest : public bbm_test::SchemeTest {
protected:
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;
    static constexpr u32 kBlockBytes = kPages * kPageBytes;

    BadBlockMgr::BB_SCHEME_PARAMS small_params(u32 img_blocks)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return p;
    }

    // An image whose pages carry their block (two bytes, big-endian) and
    // page number; the host holds a copy for the schemes that read it.
    void image_make(u32 blocks)
    {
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

    void smp_set(std::initializer_list<std::array<u32, 3>> parts) { SmpSet(host, parts); }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

// The event log holds the line.
inline bool Logged(const sim::SimHost& host, const std::string& line)
{
    const auto& log = host.event_log();
    return std::find(log.begin(), log.end(), line) != log.end();
}

inline void ExpectFailed(const sim::SimHost& host, std::initializer_list<u8> masks)
{
    ASSERT_EQ(host.miscompares().size(), masks.size());
    size_t n = 0;
    for (u8 m : masks) {
        const sim::MisCompareReport& r = host.miscompares()[n++];
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.dut_mask, m);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1);
    }
}

}  // namespace partition_test

#endif
