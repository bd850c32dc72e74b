#include "bbm/BBMgr_Skip.h"

#include "frame/LM_Phapi.h"

void BBMgr_Skip::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) {
    BlockNumTranslate(blk, phys, 0);
}

u32 BBMgr_Skip::NumBlocksProgGet() {
    // Leaves room for the allowed bad blocks, so that every logical block
    // below the count translates inside the device.
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 BBMgr_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) {
    SkipRuleApply(blk, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            // Named after this file whichever scheme inherits the rule.
            m_api_p->ExceptionThrow(ERR_BLOCK_RANGE, __LINE__, "BBMgr_Skip", nullptr);
            return;
        }
    }
}
