// The GBBM family's replacement of bad blocks and its translation: each
// socket's control-block slots at both ends of the reserve, the replacement
// of every listed bad block from the pool its place chooses, and logical
// blocks to physical ones through that list.
#include "schemes/samsung/GbbmScheme.h"

#include "platform/Runtime.h"

GbbmScheme::POOL_E GbbmScheme::Pool(u32 b) const
{
    return b < m_UnlockedAreaStartBlk ? POOL_TOP : b < m_usRBAStartNo ? POOL_BOTTOM : POOL_SELF;
}

bool GbbmScheme::InMap(bool unlockedArea, u32 b) const
{
    return unlockedArea ? (b >= m_UnlockedAreaStartBlk && b < m_usRBAStartNo)
                        : b < m_UnlockedAreaStartBlk;
}

bool GbbmScheme::CalculateReplacementBlks()
{
    const u32 top = m_slots == 6 ? 2 : 1;
    const u32 bottom = m_slots - top;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Top slots from the device end down, bottom slots from the RBA start up.
        u32 t = m_dev_blocks;
        for (u32 k = 0; k < top; ++k) {
            --t;
            while (t > m_usRBAStartNo && IsListedBad(s, t))
                --t;
            m_ctl_blk[s][bottom + k] = t;
        }
        --t;
        u32 u = m_usRBAStartNo - 1;
        for (u32 k = 0; k < bottom; ++k) {
            ++u;
            while (u + 1 < m_dev_blocks && IsListedBad(s, u))
                ++u;
            m_ctl_blk[s][k] = u;
        }
        ++u;
        const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
        BadBlkTable* list = m_bad_blk_table[s];
        for (u32 e = 0; e < n; ++e) {
            const u32 b = list[e].blk_num;
            const POOL_E pool = Pool(b);
            if (pool == POOL_TOP) {
                while (t > m_usRBAStartNo && IsListedBad(s, t))
                    --t;
                list[e].replace_blk = t--;
            } else if (pool == POOL_BOTTOM) {
                while (u + 1 < m_dev_blocks && IsListedBad(s, u))
                    ++u;
                list[e].replace_blk = u++;
            } else if (pool == POOL_SELF) {
                list[e].replace_blk = b;
            }
        }
        if (static_cast<u64>(u) >= static_cast<u64>(t) + 2) {
            SchemeError(ERR_LAYOUT, __LINE__, "RBA table overflow");
            return false;
        }
        if (m_slots == 6)
            dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", static_cast<int>(s),
                      static_cast<int>(m_ctl_blk[s][2]), static_cast<int>(s),
                      static_cast<int>(m_ctl_blk[s][4]));
    }
    return false;
}

void GbbmScheme::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = SocketBlockMap::NO_BLOCK;
    if (blk >= NumBlocksProgGet()) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    if (blk >= m_usUBABlkAmount) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_ctl_blk[s][blk - m_usUBABlkAmount];
        return;
    }
    u32 p = blk + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p)
        p += m_usRBABlkAmount;
    if (p >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "effective block number exceeds device size");
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = ListedReplacement(s, p);
}

u32 GbbmScheme::NumWordsProgPerPageGet(u32 blk, u32)
{
    const bool spare = m_spare_area_enabled != 0 || blk >= m_usUBABlkAmount;
    return spare ? m_page_size + m_spare_sz_words : m_page_size;
}

u32 GbbmScheme::NumWordsReadPerPageGet(u32, u32)
{
    return m_spare_area_enabled == 1 ? m_page_size + m_spare_sz_words : m_page_size;
}

bool GbbmScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return PCBBufferGenerate();
}
