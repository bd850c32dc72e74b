// The QRB jobs' fixture: 0-based partition settings and a synthetic image
// written at raw image offsets.
#ifndef TESTS_SCHEMES_SOC_QRB_JOB_H
#define TESTS_SCHEMES_SOC_QRB_JOB_H

#include <algorithm>
#include <map>
#include <set>

#include "tests/schemes/soc/MtkJob.h"

namespace mtk_test {

struct QPart {
    u32 start, size, attr, max;
};

class QrbJob : public MtkJob {
protected:
    void qparts(const std::vector<QPart>& parts)
    {
        host().feature_set("Max Partitions", static_cast<u32>(parts.size()));
        for (u32 i = 0; i < parts.size(); ++i) {
            const char* what[4] = {"Start", "Size", "Attribute", "Max Blks"};
            const u32 v[4] = {parts[i].start, parts[i].size, parts[i].attr, parts[i].max};
            for (u32 k = 0; k < 4; ++k) {
                char name[48];
                std::snprintf(name, sizeof name, "MTK Partition %u %s", i, what[k]);
                host().feature_set(name, v[k]);
            }
        }
    }
    // A u32 into the host's image and the window's copy, at a raw image
    // offset.
    void put(u64 at, u32 v)
    {
        mtk_ref::Le32(&m_all[at], v);
        if (at + 4 <= m_image.size())
            mtk_ref::Le32(&m_image[at], v);
    }
    void image(u32 blocks)
    {
        window_make(0, blocks);
        m_all = m_image;
    }
    void image_done() { host().image_set(m_all); }
    u64 page_at(u32 blk, u32 pg) const
    {
        return (static_cast<u64>(blk) * geo().pages_per_block + pg) * geo().page_bytes();
    }
    // Format 1 with FMD5 on 14 blocks: the ex-header in blocks 2 and 3 at
    // main offset 2000, the block-map table (position n holds block n) in
    // block 9, one remap region at 10-13: header block 10, mapping table
    // block 11 (64 bytes), data blocks 12-13; entries 0-7 on blocks 30-37
    // in groups 0 1 1 0 1 0 0 1, the reserve from entry 2.
    void format1_fmd5_image()
    {
        host().feature_set("Feature set", 1);
        host().feature_set("FMD Version", 0x500);
        host().feature_set("Ex-Header Block", 3u << 16 | 2u);
        host().feature_set("Ex-Header Addr", 2000);
        const u32 mapMain = 9 * 64 * 2048;  // main-data offset of block 9
        host().feature_set("Map Table Offset", mapMain);
        image(14);
        for (u32 n = 0; n < 16; ++n)
            put(page_at(9, 0) + 4 + 4 * n, n);
        sample_region(10);
        image_done();
    }
    // A remap region's header words at the start of block blk and its
    // entries (physical block << 8 | group) after them.
    void region_put(u32 blk, const std::vector<u32>& words, const std::vector<u32>& entries)
    {
        for (u32 w = 0; w < words.size(); ++w)
            put(page_at(blk, 0) + 4 * w, words[w]);
        for (u32 e = 0; e < entries.size(); ++e)
            put(page_at(blk, 0) + 48 + 4 * e, entries[e]);
    }
    // One region of 4 blocks from blk (the mapping table block next, two
    // data blocks): entries 0-7 on blocks 30-37 in groups 0 1 1 0 1 0 0 1,
    // the reserve from entry 2, a mapping table of 64 bytes.
    void sample_region(u32 blk)
    {
        const u32 slots[8] = {0, 1, 1, 0, 1, 0, 0, 1};
        std::vector<u32> entries;
        for (u32 e = 0; e < 8; ++e)
            entries.push_back((30 + e) << 8 | slots[e]);
        region_put(blk, {1, 2, 8, 2, 0, 2, 0, 64}, entries);
    }
    // Every page of the block each logical block of `at` landed on holds
    // expected(logical, page); every other good block of socket i is erased.
    template <class Expected>
    void device_check(int i, const std::map<u32, u32>& at, const std::vector<u32>& bad,
                      Expected expected)
    {
        std::set<u32> used;
        for (const auto& m : at) {
            used.insert(m.second);
            for (u32 pg = 0; pg < geo().pages_per_block; ++pg)
                ASSERT_EQ(dev_page(i, m.second, pg), expected(m.first, pg))
                    << "socket " << i << " logical " << m.first << " page " << pg;
        }
        for (u32 b = 0; b < geo().blocks; ++b) {
            if (used.count(b) == 0 && std::find(bad.begin(), bad.end(), b) == bad.end()) {
                EXPECT_TRUE(dev(i).page_erased(b, 0)) << "socket " << i << " block " << b;
            }
        }
    }
    std::vector<u8> m_all;
};

inline u32 At(const std::map<u32, u32>& m, u32 lb)
{
    auto it = m.find(lb);
    return it == m.end() ? kNone : it->second;
}

}  // namespace mtk_test

#endif
