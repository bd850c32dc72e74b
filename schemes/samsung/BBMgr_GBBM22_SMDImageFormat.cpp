// "GBBM v2.2 for SMD Image Format": the GBBM 2.2 layout; the control pages
// are built at each power-up's bad-block read.
#include "platform/Runtime.h"
#include "schemes/samsung/GbbmScheme.h"

class BBMgr_GBBM22_SMDImageFormat : public Gbbm22Scheme {
    BB_SCHEME(BBMgr_GBBM22_SMDImageFormat, Gbbm22Scheme, 0x5F);

public:
    void Constructed() override
    {
        Gbbm22Scheme::Constructed();
        dbgprintf("BBMgr_GBBM22_SMDImageFormat::ctor\n");
    }
};
