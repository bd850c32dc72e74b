// MlcSkip: skip placement for MLC devices that leaves some pages
// unprogrammed. A page left out gets null pointers in gang mode, so no
// socket receives it; read still stores every page at its image position.
#ifndef SCHEMES_SKIP_MLC_SKIP_H
#define SCHEMES_SKIP_MLC_SKIP_H

#include "schemes/skip/SkipSchemeBase.h"

class MlcSkip : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

protected:
    // blk is the logical block, data the page's image bytes.
    virtual bool PageLeftOut(u32 blk, u32 page, const u8* data) = 0;

    // Logical block 0, pages 2 to 5, 126 and 127.
    static bool MlcBlock0PageLeftOut(u32 blk, u32 page);
    // Logical block 0, pages 4 to 9, 126 and 127.
    static bool Mlc2Block0PageLeftOut(u32 blk, u32 page);
};

#endif
