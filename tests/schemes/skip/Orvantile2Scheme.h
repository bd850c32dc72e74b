// The two "Orvantile2" layouts driven through the scheme interface on a
// 2048-block device of 4 pages of 2048 + 64 bytes a block: the scheme built
// on an image with words placed in it, the pages and translation it gives
// each socket, and the management page a socket should get.
#ifndef TESTS_SCHEMES_SKIP_ORVANTILE2_SCHEME_H
#define TESTS_SCHEMES_SKIP_ORVANTILE2_SCHEME_H

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <vector>

#include "schemes/skip/SkipSectorEcc.h"
#include "sim/SimHost.h"
#include "tests/bbm/SchemeFixture.h"

namespace orvantile2_test {

using Bytes = std::vector<u8>;
const u32 kFirst = 0x33, kLater = 0x41;
const u32 kBlocks = 2048, kPages = 4, kPage = 2112, kBlockBytes = kPages * kPage;
const u32 kBB = kPages * 2048;  // data bytes of a block: a block's byte address step

inline void PutBe32(u8* p, u32 v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (24 - 8 * k));
}

class Orvantile2 : public bbm_test::SchemeTest {
protected:
    BadBlockMgr::BB_SCHEME_PARAMS geometry(u32 blocks = kBlocks)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = blocks;
        p.img_blocks = blocks;
        p.pages_per_blk = kPages;
        return p;
    }
    // An erased image of `blocks` blocks; words are placed with put().
    void image(u32 blocks) { m_image.assign(static_cast<size_t>(blocks) * kBlockBytes, 0xFF); }
    void put(u32 blk, u32 offset, u32 word) { PutBe32(&m_image[blk * kBlockBytes + offset], word); }
    void start(u32 id, u32 work_blocks)
    {
        host.image_set(m_image);
        host.work_space_set(work_blocks * kBlockBytes);
        // The program map keeps one of the logical blocks that share block
        // 192 (first layout) or 128 (later layout).
        const u32 shared_from = id == kFirst ? 82 : 88, shared = id == kFirst ? 192 : 128;
        for (u32 b = shared_from; b < shared; ++b)
            host.BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, b, 0);
        host.BlockSelectCommit();
        BadBlockMgr::BB_SCHEME_PARAMS p = geometry();
        s = build(id, p);
        ASSERT_NE(s, nullptr);
    }
    void bad(const std::array<std::vector<u32>, 4>& lists)
    {
        s->NewDevicesNotify();
        for (u32 i = 0; i < 4; ++i)
            for (u32 b : lists[i])
                s->ReportBadBlock(static_cast<u16>(1u << i), b);
        ASSERT_FALSE(s->BadBlocksReadNotify());
    }
    // The socket's page of logical block blk as the scheme hands it.
    Bytes page_of(u32 dut, u32 blk, u32 pg)
    {
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {};
        ImagePageInfo img = {};
        s->PageDataGet(blk, pg, mode, data, img);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        return data[dut] ? Bytes(data[dut], data[dut] + kPage) : Bytes();
    }
    // The block's copy on a socket: the master image block with the given
    // words changed.
    Bytes copy_of(u32 dut, u32 blk)
    {
        Bytes out;
        for (u32 pg = 0; pg < kPages; ++pg) {
            Bytes p = page_of(dut, blk, pg);
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    Bytes master(u32 blk, const std::map<u32, u32>& words)
    {
        Bytes out(m_image.begin() + blk * kBlockBytes, m_image.begin() + (blk + 1) * kBlockBytes);
        for (const auto& w : words)
            PutBe32(&out[w.first], w.second);
        return out;
    }
    u32 phys(u32 dut, u32 blk)
    {
        u32 p[4];
        s->BlockNumTranslate(blk, p);
        return p[dut];
    }

    BadBlockMgr* s = nullptr;
    Bytes m_image;
};

// A management page: slot -> block, then ECCs, then the bad-block list.
inline Bytes MgmtPage(const std::map<u32, u32>& slots, const std::vector<u32>& bad)
{
    Bytes pg(kPage, 0xFF);
    std::memcpy(pg.data(), "Orvantile2", 10);
    for (const auto& sl : slots)
        PutBe32(&pg[sl.first < 100 ? 10 + 4 * sl.first : 128 + 4 * (sl.first - 100)],
                sl.second * kBB);
    PutBe32(&pg[124], tools_calculate_ecc(pg.data(), 128));
    PutBe32(&pg[252], tools_calculate_ecc(pg.data() + 128, 128));
    for (size_t k = 0; k < bad.size(); ++k)
        PutBe32(&pg[256 + 4 * k], bad[k] * kBB);
    return pg;
}

}  // namespace orvantile2_test

#endif
