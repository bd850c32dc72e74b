// A skip scheme on its own, outside a job: built from the record the engine
// fills for the H27U1G8F2BTR, with a small image window. Whole jobs run on
// the scheme-driving job fixture (SchemeJob.h).
#ifndef TESTS_KIT_SKIP_SCHEME_H
#define TESTS_KIT_SKIP_SCHEME_H

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"

namespace skip_test {

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;

class SkipSchemeTest : public bbm_test::SchemeTest {
protected:
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;

    // The record of the H27U1G8F2BTR with a small image.
    BadBlockMgr::BB_SCHEME_PARAMS small_params(u32 img_blocks)
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return p;
    }

    // An image whose every page starts with its block and page number.
    void image_make(u32 blocks)
    {
        m_image.assign(static_cast<size_t>(blocks) * kPages * kPageBytes, 0x5A);
        for (u32 q = 0; q < blocks * kPages; ++q) {
            m_image[static_cast<size_t>(q) * kPageBytes] = static_cast<u8>(q / kPages);
            m_image[static_cast<size_t>(q) * kPageBytes + 1] = static_cast<u8>(q % kPages);
        }
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = blocks;
    }
    u8* image_page(u32 blk, u32 page)
    {
        return m_image.data() + (static_cast<size_t>(blk) * kPages + page) * kPageBytes;
    }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

}  // namespace skip_test

#endif
