#include "bbm/BBMgr_Skip.h"

#include "platform/Runtime.h"

BB_SCHEME_REGISTRATION("Skip Bad Blocks", "BBMgr_Skip", 0x1, BBMgr_Skip::Construct)

BadBlockMgr* BBMgr_Skip::Construct(BB_SCHEME_PARAMS* p) {
    return ConstructScheme<BBMgr_Skip>(p);
}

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

BBMgr_Skip::~BBMgr_Skip() { dbgprintf("BBMgr_Skip: dtor\n"); }

void BBMgr_Skip::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) {
    SkipRuleApply(blk, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            m_api_p->ExceptionThrow(40, __LINE__, "BBMgr_Skip", nullptr);
            return;
        }
    }
}
