// "Skip bad blocks MLC2": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "platform/Runtime.h"
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC2 : public MlcSkip {
public:
    using MlcSkip::MlcSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC2>(p); }
    ~BBMgr_Skip_MLC2() override { dbgprintf("BBMgr_Skip_MLC2: dtor\n"); }

protected:
    const char* SchemeFile() const override { return "BBMgr_Skip_MLC2"; }
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return Mlc2Block0PageLeftOut(blk, page); }
};

BB_SCHEME_REGISTRATION("Skip bad blocks MLC2", "BBMgr_Skip_MLC2", 0x8A, BBMgr_Skip_MLC2::Construct)
