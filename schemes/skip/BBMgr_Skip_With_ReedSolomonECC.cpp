// "Skip With ReedSolomonECC": "Skip Bad Blocks" that walks one logical block
// more than it does.
#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_With_ReedSolomonECC>(p);
    }
    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }
    ~BBMgr_Skip_With_ReedSolomonECC() override
    {
        dbgprintf("BBMgr_Skip_With_ReedSolomonECC: dtor\n");
    }
};

BB_SCHEME_REGISTRATION("Skip With ReedSolomonECC", "BBMgr_Skip_With_ReedSolomonECC", 0xF2,
                       BBMgr_Skip_With_ReedSolomonECC::Construct)
