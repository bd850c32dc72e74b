// "Skip BBT": skip placement, and in place of the image's block 0 a map of
// where the skip rule put every logical block on this device: page 0 of
// block 0 holds one 16-bit physical block number per logical block, most
// significant byte first; the other pages of block 0 stay blank.
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"

class BBMgr_Skip_BBT : public BBMgr_Skip {
    BB_SCHEME_OWN_DTOR(BBMgr_Skip_BBT, BBMgr_Skip, 0xF7);

public:
    ~BBMgr_Skip_BBT() override { SchemeDtorLine("BBMgr_Skip"); }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        m_map_entries = m_dev_blocks - m_blk_bad_max;
        // One map page holds the whole map; a longer one has no layout.
        if (m_map_entries * 2u > m_mainarea_sz_bytes) {
            SchemeError(ERR_LAYOUT, __LINE__, "Skip BBT map does not fit one page.");
            return;
        }
        u32 end = m_dev_blocks;
        m_api_p->SFValueGet("Special partition end block", &end);
        m_special_end = static_cast<u16>(end);
        for (u32 b = m_special_end; b < m_dev_blocks; ++b)
            m_api_p->BlockSelectSet(1, b, 0);
        m_api_p->BlockSelectSet(1, 0, 1);
        m_api_p->BlockSelectCommit();
        if (!m_maps.Alloc(*this, m_map_entries * 2 + 2, __LINE__))
            return;
        m_pages.Alloc(*this, m_page_buf_sz_bytes + 100, __LINE__);
    }

    bool BadBlocksReadNotify() override
    {
        const bool r = BadBlockMgr::BadBlocksReadNotify();
        if (!m_maps.Ready())
            return r;
        // The rule alone, without its range check: a socket the base check
        // failed (too many bad blocks) must not stop the others' job.
        for (u32 i = 0; i < m_map_entries; ++i) {
            u32 phys[MAX_SOCKET_NUM];
            SkipRuleApply(i, phys, 0);
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                m_maps[s][2 * i] = static_cast<u8>(phys[s] >> 8);
                m_maps[s][2 * i + 1] = static_cast<u8>(phys[s]);
            }
        }
        return r;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        if (blk != 0)
            return;
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* buf = m_pages[s];
            std::memset(buf, 0xFF, m_page_buf_sz_bytes);
            const u32 listed = m_bad_blk_listed[s];
            if (page == 0 && listed < m_map_entries)
                std::memcpy(buf, m_maps[s], (m_map_entries - listed) * 2u);
            data[s] = buf;
        }
    }

private:
    u16 m_special_end = 0;
    SocketPageBuffers m_maps;   // per socket, 16-bit entries most significant byte first
    SocketPageBuffers m_pages;  // per socket, the page handed out for block 0
    u32 m_map_entries = 0;
};
