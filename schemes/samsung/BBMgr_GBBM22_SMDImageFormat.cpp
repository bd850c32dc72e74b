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
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        Gbbm22Scheme::PageDataGet(blk, page, mode, data, img);
        FailedSocketsNoPage(mode, data);
    }
};
