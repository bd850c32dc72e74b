// The fixtures of the i.MX sector-table schemes' tests, split over the
// schemes' files and the tables over both: the scheme on a device of a
// given size with an image window of its last two blocks, and whole jobs on
// the small device with what each socket should hold.
#ifndef TESTS_SCHEMES_SOC_IMX_SECTOR_JOB_H
#define TESTS_SCHEMES_SOC_IMX_SECTOR_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <map>
#include <vector>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/soc/SmallDevice.h"

namespace imxsector_test {

using namespace qmp_test;
using imx_test::kImx64;
using ref::Bytes;

const u32 kImx25 = 0xFC;
const u32 kImx35 = 0xDC;

class ImxSectorTest : public MapSchemeTest {
protected:
    // Initialised on a device of `blocks` blocks (2048 + 64 bytes, 64 pages).
    BadBlockMgr* build_on(u32 id, u32 blocks)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = blocks;
        p.img_blocks = blocks;
        host.block_maps_reset(blocks);
        return build(id, p);
    }
    // An image window of the last two blocks of a device of `blocks` blocks,
    // every byte a pattern.
    void window_make(u32 blocks)
    {
        m_image.assign(2u * 64 * 2112, 0);
        for (size_t k = 0; k < m_image.size(); ++k)
            m_image[k] = static_cast<u8>(k * 7 + 1);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.img_offset_lo = static_cast<u64>(blocks - 2) * 64 * 2112;
        m_window.beg_blk = blocks - 2;
        m_window.num_blks = 2;
    }
    u8* image_page(u32 blocks, u32 blk, u32 pg)
    {
        return &m_image[((blk - (blocks - 2)) * 64 + pg) * 2112];
    }
    // The pages of (blk, pg) handed to each socket; null where none.
    std::vector<const u8*> pages(BadBlockMgr* s, u32 blk, u32 pg, BadBlockMgr::DATA_MODE_E& mode)
    {
        mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(blk, pg, mode, data, m_window);
        std::vector<const u8*> out;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            out.push_back(mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[i] : data[0]);
        return out;
    }
    // A table page as the engine reads it back: one word per byte.
    static std::vector<u16> Words(const Bytes& page)
    {
        return std::vector<u16>(page.begin(), page.end());
    }
    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

class ImxSectorJob : public MapJob {
protected:
    // Per socket: physical block -> its pages; every other block must be
    // erased, or for a factory bad block keep an erased main area.
    typedef std::array<std::map<u32, std::vector<Bytes>>, MAX_SOCKET_NUM> Blocks;

    void SetUpJob(std::initializer_list<Part> parts, const kit_test::BadLists& bad)
    {
        geometry_use(kImx64);
        PartitionsSet(host(), parts);
        host().feature_set("bad block detection", 2);
        factory_bad(bad);
        window_make(0, 64);
        window_stamp();
        host().image_set(m_image);
    }
    std::vector<Bytes> ImageBlock(u32 blk)
    {
        std::vector<Bytes> pages;
        for (u32 pg = 0; pg < 8; ++pg)
            pages.push_back(window_page(blk, pg));
        return pages;
    }
    void Image(Blocks& b, int i, u32 logical, u32 phys) { b[i][phys] = ImageBlock(logical); }
    void ExpectBlocks(const Blocks& want, u8 failed)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (failed & (1u << i))
                continue;
            for (u32 pb = 0; pb < 64; ++pb) {
                const auto w = want[i].find(pb);
                for (u32 pg = 0; pg < 8; ++pg) {
                    if (w != want[i].end()) {
                        ASSERT_EQ(dev_page(i, pb, pg), w->second[pg])
                            << "DUT " << i << " block " << pb << " page " << pg;
                    } else if (dev(i).factory_bad_blocks().count(pb)) {
                        const Bytes raw = dev_page(i, pb, pg);
                        ASSERT_EQ(Bytes(raw.begin(), raw.begin() + 2048), Bytes(2048, 0xFF))
                            << "DUT " << i << " bad block " << pb;
                    } else {
                        ASSERT_TRUE(dev(i).page_erased(pb, pg))
                            << "DUT " << i << " block " << pb << " page " << pg << " written";
                    }
                }
            }
        }
    }
    // The programmed set again with a fresh device (block 7 bad) in socket
    // index 0: the others read their tables back, the fresh one is mixed.
    void ReadBackWithAFreshDevice(const char* mixed, u8 failed_before)
    {
        m_alg->PowerDown();
        prog().socket_fill(0, m_device->nand);
        dev(0).mark_bad(7);
        host().miscompares_clear();
        host().event_log_clear();
        m_alg->PowerUp();
        EXPECT_TRUE(logged(mixed));
        EXPECT_EQ(host().failed_dut_mask(), failed_before | 0x1);
    }
};

}  // namespace imxsector_test

#endif
