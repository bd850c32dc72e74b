// "Skip bad blocks MLC4": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "platform/Runtime.h"
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC4 : public MlcSkip {
public:
    using MlcSkip::MlcSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC4>(p); }
    ~BBMgr_Skip_MLC4() override { dbgprintf("BBMgr_Skip_MLC4: dtor\n"); }

protected:
    const char* SchemeFile() const override { return "BBMgr_Skip_MLC4"; }
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return Mlc2Block0PageLeftOut(blk, page); }
};

BB_SCHEME_REGISTRATION("Skip bad blocks MLC4", "BBMgr_Skip_MLC4", 0xB0, BBMgr_Skip_MLC4::Construct)
