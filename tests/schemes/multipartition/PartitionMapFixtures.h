// The fixtures the tests of the multi-partition map share across the files
// of its schemes: the map through the scheme interface, the copies that
// differ from it, the maps with fixed mark patterns, and whole jobs of the
// map on the simulated programmer.
#ifndef TESTS_SCHEMES_MULTIPARTITION_PARTITION_MAP_FIXTURES_H
#define TESTS_SCHEMES_MULTIPARTITION_PARTITION_MAP_FIXTURES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/kit/SchemeJob.h"
#include "tests/kit/SkipScheme.h"

namespace qmp_test {

class PartitionMapTest : public skip_test::SkipSchemeTest {
protected:
    bool Selected(u32 b) const { return host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b); }
    static BadBlockMgr::BB_SCHEME_PARAMS Geometry(BadBlockMgr::BB_SCHEME_PARAMS p, u8 width,
                                                  u32 mainBytes, u32 spareBytes)
    {
        p.bus_width = width;
        p.page_size = mainBytes * 8 / width;
        p.spare_size = spareBytes * 8 / width;
        return p;
    }
};

class PartitionMapVariants : public bbm_test::SchemeTest {
public:
    sim::SimHost& Host() { return host; }
    // Pages of a two-partition image: every byte 0x5A, except those of
    // block 1 page 2 (all 0xFF).
    void ImageMake(u32 blocks)
    {
        m_image.assign(static_cast<size_t>(blocks) * 64 * 2112, 0x5A);
        std::fill(m_image.begin() + (64 + 2) * 2112, m_image.begin() + (64 + 3) * 2112, 0xFF);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = blocks;
    }
    // The sockets that get page `page` of logical block `blk`.
    u8 Receivers(BadBlockMgr* s, u32 blk, u32 page)
    {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(blk, page, mode, data, m_window);
        u8 m = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if ((mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[i]) != nullptr)
                m |= static_cast<u8>(1u << i);
        return m;
    }
    static std::map<u32, u16> Codes(BadBlockMgr* s)
    {
        std::map<u32, u16> got;
        const u16* a = s->GetSpecialBBmark();
        for (u32 n = 0; a != nullptr && n < 512; ++n) {
            if (a[n] != 0)
                got[n] = a[n];
            if (a[n] == BBMARK_END)
                break;
        }
        return got;
    }
    bool Selected(u32 b) const { return host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b); }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

// The maps with fixed mark patterns: "Marvell Multiple Partition style" and
// "NFC MPF".
const u32 kMarvell = 0x11B;
const u32 kNfc = 0x81;

class FixedMarkMapTest : public MapSchemeTest {};

class MultiPartitionJob : public skip_test::SchemeJob {
protected:
    // Every page of image block lb sits on DUT i's block pb.
    void ExpectImageBlock(int i, u32 lb, u32 pb)
    {
        for (u32 pg = 0; pg < kPages; ++pg) {
            SCOPED_TRACE(testing::Message()
                         << "DUT " << i << " logical " << lb << " block " << pb << " page " << pg);
            ASSERT_EQ(page(i, pb, pg), image_page(lb, pg));
        }
    }
    // The blocks of DUT i below `blocks` that are not in `used` hold no
    // data: reserves, gaps and bad blocks stay as they came (bad blocks keep
    // their marks and an erased main area).
    void ExpectNothingElse(int i, const std::set<u32>& used, u32 blocks)
    {
        const std::vector<u8> erasedMain(2048, 0xFF);
        for (u32 pb = 0; pb < blocks; ++pb) {
            if (used.count(pb))
                continue;
            if (dev(i).factory_bad_blocks().count(pb)) {
                for (u32 pg = 0; pg < kPages; ++pg) {
                    const std::vector<u8> raw = page(i, pb, pg);
                    EXPECT_EQ(std::vector<u8>(raw.begin(), raw.begin() + 2048), erasedMain)
                        << "DUT " << i << " bad block " << pb << " page " << pg;
                }
                continue;
            }
            for (u32 pg = 0; pg < kPages; ++pg)
                EXPECT_TRUE(dev(i).page_erased(pb, pg))
                    << "DUT " << i << " block " << pb << " page " << pg << " was written";
        }
    }
    // Program, then verify, then: image block lb -> physical block on every
    // DUT that is not failed, each of its pages programmed once and no other
    // page anywhere on the device; the other blocks below `near` are checked
    // one by one.
    void ProgramAndExpect(const std::array<std::map<u32, u32>, MAX_SOCKET_NUM>& landing, u8 failed,
                          u32 near)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            dev(i).counters_reset();
        EXPECT_EQ(program(), OP_PASS);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const u64 pages = failed & (1u << i) ? 0 : landing[i].size() * kPages;
            EXPECT_EQ(dev(i).counters().programs, pages) << "DUT " << i;
        }
        EXPECT_EQ(verify(), OP_PASS);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::set<u32> used;
            if (!(failed & (1u << i))) {
                for (const auto& l : landing[i]) {
                    ExpectImageBlock(i, l.first, l.second);
                    used.insert(l.second);
                }
            }
            ExpectNothingElse(i, used, near);
        }
    }
};

}  // namespace qmp_test

#endif
