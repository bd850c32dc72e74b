// "Samsung GBBM2.2 For PIA File": the GBBM 2.2 geometry with the page set
// of an XSR partition page, the partition list ending at the first
// partition whose settings are missing, and the 4-byte sector code in the
// large-page spare bytes.
#include "platform/Runtime.h"
#include "schemes/samsung/GbbmScheme.h"

class BBMgr_GBBM2_PIA_RFS121 : public PiaScheme {
    BB_SCHEME(BBMgr_GBBM2_PIA_RFS121, PiaScheme, 0x4D);

public:
    void Constructed() override
    {
        PiaScheme::Constructed();
        dbgprintf("BBMgr_GBBM2_PIA_RFS121::ctor\n");
    }
};
