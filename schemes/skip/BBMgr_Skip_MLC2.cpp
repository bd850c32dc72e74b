// "Skip bad blocks MLC2": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC2 : public MlcSkip {
    BB_SCHEME(BBMgr_Skip_MLC2, MlcSkip, 0x8A);

protected:
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return Mlc2Block0PageLeftOut(blk, page); }
};
