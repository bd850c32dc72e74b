// BBMgr_Skip: the image's blocks in order on each socket's good blocks.
//
// The same logical block may land on different physical blocks on different
// sockets. Many schemes derive from this class and inherit its translation or
// call it with a start block of their own.
#ifndef BBM_BBMGR_SKIP_H
#define BBM_BBMGR_SKIP_H

#include "bbm/BadBlockMgr.h"

class BBMgr_Skip : public BadBlockMgr {
    BB_SCHEME(BBMgr_Skip, BadBlockMgr, 0x1);

public:
    // The three-argument form with start 0, called through the table.
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    // The smaller of the image blocks and the device blocks less the
    // bad-block allowance.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;

    // The skip rule from `start`; error 40 when a result lies beyond the
    // device on any socket, active or not.
    virtual void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start);
};

#endif
