// "Skip With Monahans ECC": "Skip Bad Blocks" under the name its target system expects.
#include "schemes/skip/SkipSchemeBase.h"

class BBMgr_Skip_Monahans_ECC : public SkipSchemeBase {
    BB_SCHEME(BBMgr_Skip_Monahans_ECC, SkipSchemeBase, 0xC0);
};
