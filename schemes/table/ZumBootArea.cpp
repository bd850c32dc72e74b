#include "schemes/table/ZumBootArea.h"

#include <cstdio>

#include "schemes/table/ReservedArea.h"

namespace {
// Main area (bus words), pages per block, area blocks, reserve blocks.
const u32 findNumBootBlocks[3][4] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};
}  // namespace

void ZumBootArea::Constructed()
{
    BadBlockMgr::Constructed();
    for (const auto& r : findNumBootBlocks) {
        if (r[0] == m_page_size && r[1] == m_pages_per_blk) {
            m_area_blocks = r[2];
            m_reserve_blocks = r[3];
            m_blk_map.Alloc(*this, m_area_blocks, __LINE__);
            return;
        }
    }
    SchemeError(ERR_BLOCK_RANGE, __LINE__, "Device with these parameters is not found in table");
}

void ZumBootArea::Initialize()
{
    BadBlockMgr::Initialize();
    // The area's replacements would otherwise be handed out beyond the
    // device's last block.
    if (m_area_blocks == 0 || m_dev_blocks < m_area_blocks) {
        SchemeError(ERR_LAYOUT, __LINE__, "Device too small for the boot area");
        return;
    }
    for (u32 b = m_area_blocks - m_reserve_blocks; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
}

u32 ZumBootArea::NumBlocksProgGet()
{
    const u32 user = m_area_blocks - m_reserve_blocks;
    return m_img_blocks < user ? m_img_blocks : user;
}

bool ZumBootArea::BadBlocksReadNotify()
{
    bool none_left = BadBlockMgr::BadBlocksReadNotify();
    const u32 reserve = m_area_blocks - m_reserve_blocks;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        char line[100];
        if (OverLimitLine(s, line, sizeof line) && RbaSocketFail(*this, s, line))
            none_left = true;
        for (u32 j = 0; j < m_area_blocks; ++j)
            m_blk_map.Set(s, j, j);
        const TopDownResult r =
            ReplaceFromTop(*this, s, {m_area_blocks - 1, reserve, reserve, reserve});
        if (!r.complete) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, "Too many bad blocks in Device");
            return true;
        }
        const BadBlkTable* list = m_bad_blk_table[s];
        for (u32 e = 0; e < r.assigned; ++e)
            m_blk_map.Set(s, list[e].blk_num, list[e].replace_blk);
    }
    return none_left;
}
