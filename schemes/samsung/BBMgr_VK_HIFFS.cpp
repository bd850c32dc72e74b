// "MTK_MTD_MP" (0xD6): a HiFFS device. Image blocks keep their numbers; a
// bad block below the reserved area at the device's top takes a reserved
// block from the top down, and two copies of a map sector in the two
// lowest good reserved blocks describe every reserved block. The copies
// travel in two logical blocks the data file leaves empty.
#include <cstdio>
#include <cstring>

#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/samsung/SamsungSectorEcc.h"

class BBMgr_VK_HIFFS : public BadBlockMgr {
    BB_SCHEME(BBMgr_VK_HIFFS, BadBlockMgr, 0xD6);

public:
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgr_VK_HIFFS: ctor\n");
    }
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    u32 m_map_log_blk_1 = 0;
    u32 m_map_log_blk_2 = 0;
    u32 m_map_area_start = 0;
    u32 m_Map_PhyBlk_1[MAX_SOCKET_NUM] = {};
    u32 m_Map_PhyBlk_2[MAX_SOCKET_NUM] = {};
    SocketPageBuffers m_map_buf_1;
    SocketPageBuffers m_map_buf_2;

private:
    // Copy 2 of socket s's sector, with the replacements of its list.
    void SectorBuild(u32 s);
};

u32 BBMgr_VK_HIFFS::NumBlocksProgGet()
{
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

void BBMgr_VK_HIFFS::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_VK_HIFFS::Initialize()\n");
    if (!m_map_buf_1.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No memory for the map pages") ||
        !m_map_buf_2.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No memory for the map pages"))
        return;
    char line[200];
    if (m_blk_bad_max > kHiffsMapEntries) {
        std::snprintf(line, sizeof line,
                      "ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                      "m_blk_bad_max = #%d\n",
                      static_cast<int>(m_blk_bad_max));
        m_api_p->EvtLogPost(line);
        SchemeError(ERR_GENERAL, __LINE__, "Too many bad block allowed");
        return;
    }
    const u32 n = NumBlocksProgGet();
    // The reserve and its two map logical blocks must lie in the device and the image.
    if (n < m_blk_bad_max + 2) {
        SchemeError(ERR_GENERAL, __LINE__, "Image blks below the reserved area");
        return;
    }
    m_map_log_blk_1 = n - m_blk_bad_max - 1;
    m_map_log_blk_2 = n - m_blk_bad_max - 2;
    m_map_area_start = m_dev_blocks - m_blk_bad_max - 2;
    std::snprintf(line, sizeof line,
                  "The two sectors(#%d, #%d) of sector table are reserved as 'BBM map blocks' and "
                  "there should be empty in your data file\n",
                  static_cast<int>(m_map_log_blk_1), static_cast<int>(m_map_log_blk_2));
    m_api_p->EvtLogPost(line);
    m_api_p->BlockSelectSet(1, m_map_log_blk_1, 1);
    m_api_p->BlockSelectSet(1, m_map_log_blk_2, 1);
    // Image blocks in the reserved area would land on replacements or map
    // copies: they are left out.
    u32 dropped = 0;
    for (u32 b = m_map_area_start; b < n; ++b) {
        if (b == m_map_log_blk_1 || b == m_map_log_blk_2)
            continue;
        m_api_p->BlockSelectSet(1, b, 0);
        ++dropped;
    }
    m_api_p->BlockSelectCommit();
    if (dropped != 0) {
        std::snprintf(line, sizeof line,
                      "Image blocks %d to %d lie in the reserved area and are not programmed",
                      static_cast<int>(m_map_area_start), static_cast<int>(n - 1));
        m_api_p->EvtLogPost(line);
    }
}

void BBMgr_VK_HIFFS::SectorBuild(u32 s)
{
    u32 entry[kHiffsMapEntries];
    for (u32 j = 0; j < kHiffsMapEntries; ++j)
        entry[j] = j < m_blk_bad_max + 2 ? kHiffsFree : 0xFFFFFFFFu;
    const u32 A = m_map_area_start;
    for (u32 b : {m_Map_PhyBlk_1[s], m_Map_PhyBlk_2[s]})
        if (b - A < kHiffsMapEntries)
            entry[b - A] = kHiffsMapBlock;
    BadBlkTable* list = m_bad_blk_table[s];
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = list[e].blk_num;
        if (b >= A) {
            list[e].replace_blk = b;
            if (b - A < kHiffsMapEntries)
                entry[b - A] = kHiffsBadReserved;
            continue;
        }
        u32 c = (e == 0 ? m_dev_blocks : list[e - 1].replace_blk) - 1;
        for (u32 k = n; k-- > 0;)
            if (list[k].blk_num == c)
                --c;
        list[e].replace_blk = c;
        if (c >= A && c - A < kHiffsMapEntries)
            entry[c - A] = b & 0x00FFFFFFu;
    }
    u8* sec = m_map_buf_2[s];
    HiffsMapSectorWrite(sec, m_page_buf_sz_bytes, 1, 0, entry);
    // Copy 1: the same sector with sequence 0.
    u8* one = m_map_buf_1[s];
    std::memcpy(one, sec, m_page_buf_sz_bytes);
    HiffsMapSectorWrite(one, m_page_buf_sz_bytes, 0, 0, entry);
}

bool BBMgr_VK_HIFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const u32 A = m_map_area_start;
    SkipRuleApply(A + 1, m_Map_PhyBlk_1, A);
    SkipRuleApply(A, m_Map_PhyBlk_2, A);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A copy beyond the device or the sector has no place.
        if (m_Map_PhyBlk_1[s] >= m_dev_blocks) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return true;
        }
    }
    dbgprintf("m_Map_PhyBlk_1[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_1[0],
              m_Map_PhyBlk_1[1], m_Map_PhyBlk_1[2], m_Map_PhyBlk_1[3]);
    dbgprintf("m_Map_PhyBlk_2[dut 0 ~ 3] = 0x%X, 0x%X, 0x%X, 0x%X\n", m_Map_PhyBlk_2[0],
              m_Map_PhyBlk_2[1], m_Map_PhyBlk_2[2], m_Map_PhyBlk_2[3]);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memset(m_map_buf_2[s], 0xFF, m_page_buf_sz_bytes);
        SectorBuild(s);
    }
    return false;
}

void BBMgr_VK_HIFFS::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (blk == m_map_log_blk_1)
            phys[s] = m_Map_PhyBlk_1[s];
        else if (blk == m_map_log_blk_2)
            phys[s] = m_Map_PhyBlk_2[s];
        else
            phys[s] = ListedReplacement(s, blk);
    }
}

void BBMgr_VK_HIFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (page != 0 || (blk != m_map_log_blk_1 && blk != m_map_log_blk_2))
        return;
    const SocketPageBuffers& buf = blk == m_map_log_blk_1 ? m_map_buf_1 : m_map_buf_2;
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = buf[s];
    FailedSocketsNoPage(mode, data);
}
