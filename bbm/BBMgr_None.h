// BBMgr_None: the image block for block, bad blocks or not.
#ifndef BBM_BBMGR_NONE_H
#define BBM_BBMGR_NONE_H

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    // Reads the optional "Bad Block Marker Offset".
    BBMgr_None(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
               u32 page_size, u32 spare_size, FlashProgAPI* api_p, u8 bus_width,
               u64 die_avail_beg, u64 die_img_beg, u64 die_avail_end, u64 die_img_end,
               u64 dev_avail_size, u32 bbmark_offset);

    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Lists and reports the bad blocks but never fails a socket for them.
    bool BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};

#endif
