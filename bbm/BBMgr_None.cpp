#include "bbm/BBMgr_None.h"

#include "platform/Runtime.h"

BB_SCHEME_REGISTRATION("None", "BBMgr_None", 0x0, BBMgr_None::Construct)

BBMgr_None::BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                       u32 page_size, u32 spare_size, FlashProgAPI* api_p, u8 bus_width,
                       u64 die_avail_beg, u64 die_img_beg, u64 die_avail_end, u64 die_img_end,
                       u64 dev_avail_size, u32 bbmark_offset)
    : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size,
                  api_p, bus_width, die_avail_beg, die_img_beg, die_avail_end, die_img_end,
                  dev_avail_size, bbmark_offset) {
    u32 value = 0;
    if (m_api_p->SFValueGet("Bad Block Marker Offset", &value) && value == 1) {
        // Offset 48 is the mark position of 2048-word main areas only.
        if (m_page_size != 2048) {
            m_api_p->ExceptionThrow(553, __LINE__, "BBMgr_None",
                                    "Invalid setting for \"BB Marker Offset\"");
            return;
        }
        m_bbmark_offset = 48;
    }
}

BadBlockMgr* BBMgr_None::Construct(BB_SCHEME_PARAMS* p) {
    return ConstructScheme<BBMgr_None>(p);
}

void BBMgr_None::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) {
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        phys[i] = blk;
}

u32 BBMgr_None::NumBlocksProgGet() {
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

u32 BBMgr_None::NumBlocksReadGet() { return m_img_blocks; }

bool BBMgr_None::BadBlocksReadNotify() { return false; }

BBMgr_None::~BBMgr_None() { dbgprintf("BBMgr_None: dtor\n"); }
