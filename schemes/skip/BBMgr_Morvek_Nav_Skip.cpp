// "Morvek Navigation Skip": "Skip Bad Blocks" under the name its target system expects.
#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

class BBMgr_Morvek_Nav_Skip : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Morvek_Nav_Skip>(p); }
    ~BBMgr_Morvek_Nav_Skip() override { dbgprintf("BBMgr_Morvek_Nav_Skip: dtor\n"); }

protected:
    const char* SchemeFile() const override { return "BBMgr_Morvek_Nav_Skip"; }
};

BB_SCHEME_REGISTRATION("Morvek Navigation Skip", "BBMgr_Morvek_Nav_Skip", 0x17, BBMgr_Morvek_Nav_Skip::Construct)
