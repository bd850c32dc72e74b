// "Morvek Navigation Skip": "Skip Bad Blocks" under the name its target system expects.
#include "schemes/skip/SkipSchemeBase.h"

class BBMgr_Morvek_Nav_Skip : public SkipSchemeBase {
    BB_SCHEME(BBMgr_Morvek_Nav_Skip, SkipSchemeBase, 0x17);
};
