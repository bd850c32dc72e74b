// A skip scheme driven through a job the way the engine drives it: the
// bad-block reports of a power-up, then a program run that asks for every
// logical block's physical blocks and every page's data. Records where each
// logical block landed on each socket and which pages no socket received.
#ifndef TESTS_SKIP_SKIP_JOB_H
#define TESTS_SKIP_SKIP_JOB_H

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"

namespace skip_test {

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;

struct JobResult {
    bool stopped = false;  // BadBlocksReadNotify left no socket
    // Per socket: physical block -> logical block written there.
    std::array<std::map<u32, u32>, MAX_SOCKET_NUM> landed;
    // (logical block, page) pairs that no socket received.
    std::set<std::pair<u32, u32>> left_out;
};

class SkipJobTest : public bbm_test::SchemeTest {
protected:
    static constexpr u32 kPages = 64;
    static constexpr u32 kPageBytes = 2112;

    // The record of the H27U1G8F2BTR with a small image.
    BadBlockMgr::BB_SCHEME_PARAMS small_params(u32 img_blocks) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return p;
    }

    // An image whose every page starts with its block and page number.
    void image_make(u32 blocks) {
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
    u8* image_page(u32 blk, u32 page) {
        return m_image.data() + (static_cast<size_t>(blk) * kPages + page) * kPageBytes;
    }

    // Power-up, then a program run over the image window. Sockets that
    // failed are left out as the engine leaves them.
    JobResult program(BadBlockMgr* s, const BadLists& bad, int op = 3) {
        JobResult r;
        r.stopped = power_up(s, bad);
        if (r.stopped)
            return r;
        host.current_op_set(op);
        const u32 count = std::min(s->NumBlocksProgGet(), m_window.num_blks);
        for (u32 lb = 0; lb < count; ++lb) {
            if (!host.BlockSelectedGet(sim::SimHost::SELECT_MAP_PROGRAM, lb))
                continue;
            u32 phys[MAX_SOCKET_NUM] = {};
            s->BlockNumTranslate(lb, phys);
            const u8 live = static_cast<u8>(~host.failed_dut_mask() & 0xF);
            for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
                if (!(live & (1u << i)))
                    continue;
                EXPECT_TRUE(r.landed[i].emplace(phys[i], lb).second)
                    << "socket " << i << ": two logical blocks on block " << phys[i];
            }
            for (u32 pg = 0; pg < kPages; ++pg) {
                BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
                u8* data[MAX_SOCKET_NUM] = {};
                s->PageDataGet(lb, pg, mode, data, m_window);
                EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
                if (data[0] == nullptr)
                    r.left_out.emplace(lb, pg);
                else
                    EXPECT_EQ(data[0], image_page(lb, pg)) << "block " << lb << " page " << pg;
            }
        }
        return r;
    }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

}  // namespace skip_test

#endif
