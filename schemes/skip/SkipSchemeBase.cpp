#include "schemes/skip/SkipSchemeBase.h"

void SkipSchemeBase::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    BlockNumTranslate(blk, phys, 0);
}

u32 SkipSchemeBase::NumBlocksProgGet()
{
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 SkipSchemeBase::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void SkipSchemeBase::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start)
{
    SkipTranslate(blk, phys, start);
}

void SkipSchemeBase::SkipTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start)
{
    SkipRuleApply(blk, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            SchemeError(40, __LINE__, nullptr);
            return;
        }
    }
}

void SkipSchemeBase::LargePageRequire(u16 line)
{
    if (m_spare_sz_words != 64)
        SchemeError(553, line, "Only Large page devices supportted by this BBM now");
}
