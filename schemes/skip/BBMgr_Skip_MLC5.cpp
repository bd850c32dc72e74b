// "Skip bad blocks MLC5": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "platform/Runtime.h"
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC5 : public MlcSkip {
public:
    using MlcSkip::MlcSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC5>(p); }
    ~BBMgr_Skip_MLC5() override { dbgprintf("BBMgr_Skip_MLC5: dtor\n"); }

protected:
    const char* SchemeFile() const override { return "BBMgr_Skip_MLC5"; }
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return Mlc2Block0PageLeftOut(blk, page); }
};

BB_SCHEME_REGISTRATION("Skip bad blocks MLC5", "BBMgr_Skip_MLC5", 0xBA, BBMgr_Skip_MLC5::Construct)
