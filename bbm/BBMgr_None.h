// BBMgr_None: the image block for block, bad blocks or not.
#ifndef BBM_BBMGR_NONE_H
#define BBM_BBMGR_NONE_H

#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
    BB_SCHEME(BBMgr_None, BadBlockMgr, 0x0);

public:
    // Reads the optional "Bad Block Marker Offset".
    void Constructed() override;

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Lists and reports the bad blocks but never fails a socket for them.
    bool BadBlocksReadNotify() override;
};

#endif
