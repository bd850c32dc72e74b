// "Skip Bad Blocks for MLC": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC : public MlcSkip {
    BB_SCHEME(BBMgr_Skip_MLC, MlcSkip, 0x62);

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return MlcBlock0PageLeftOut(blk, page); }
};
