// "Skip With Monahans ECC": "Skip Bad Blocks" under the name its target system expects.
#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

class BBMgr_Skip_Monahans_ECC : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<BBMgr_Skip_Monahans_ECC>(p); }
    ~BBMgr_Skip_Monahans_ECC() override { dbgprintf("BBMgr_Skip_Monahans_ECC: dtor\n"); }

protected:
    const char* SchemeFile() const override { return "BBMgr_Skip_Monahans_ECC"; }
};

BB_SCHEME_REGISTRATION("Skip With Monahans ECC", "BBMgr_Skip_Monahans_ECC", 0xC0, BBMgr_Skip_Monahans_ECC::Construct)
