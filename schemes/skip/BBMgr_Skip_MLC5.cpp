// "Skip bad blocks MLC5": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC5 : public MlcSkip {
    BB_SCHEME(BBMgr_Skip_MLC5, MlcSkip, 0xBA);

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return Mlc2Block0PageLeftOut(blk, page); }
};
