// "Skip Bad Blocks for MLC": skip placement; the pages of logical block 0 that the
// target expects erased are left unprogrammed.
#include "platform/Runtime.h"
#include "schemes/skip/MlcSkip.h"

class BBMgr_Skip_MLC : public MlcSkip {
public:
    using MlcSkip::MlcSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_MLC>(p); }
    ~BBMgr_Skip_MLC() override { dbgprintf("BBMgr_Skip_MLC: dtor\n"); }

protected:
    const char* SchemeFile() const override { return "BBMgr_Skip_MLC"; }
    bool PageLeftOut(u32 blk, u32 page, const u8*) override { return MlcBlock0PageLeftOut(blk, page); }
};

BB_SCHEME_REGISTRATION("Skip Bad Blocks for MLC", "BBMgr_Skip_MLC", 0x62, BBMgr_Skip_MLC::Construct)
