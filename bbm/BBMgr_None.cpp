/*
 * Gives each logical block the same number on every socket without consulting the bad-block lists,
 * and lets a setting move the bad-block mark.
 */
#include "bbm/BBMgr_None.h"

#include "frame/LM_Phapi.h"

void BBMgr_None::Constructed()
{
    BadBlockMgr::Constructed();
    u32 value = 0;
    // The base's offset stays unless the setting is present and exactly 1.
    if (m_api_p->SFValueGet("Bad Block Marker Offset", &value) && value == 1) {
        // Offset 48 is the mark position of 2048-word main areas only.
        if (m_page_size != 2048) {
            SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"BB Marker Offset\"");
            return;
        }
        m_bbmark_offset = 48;
    }
}

void BBMgr_None::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = blk;
}

u32 BBMgr_None::NumBlocksProgGet() {
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify()
{
    return false;
}
