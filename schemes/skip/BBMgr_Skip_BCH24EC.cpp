// "Skip BCH24-EC": "Skip Bad Blocks" under the name its target system expects.
#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_BCH24EC>(p);
    }
    ~BBMgr_Skip_BCH24EC() override { dbgprintf("BBMgr_Skip_BCH24EC: dtor\n"); }
};

BB_SCHEME_REGISTRATION("Skip BCH24-EC", "BBMgr_Skip_BCH24EC", 0xFB, BBMgr_Skip_BCH24EC::Construct)
