// "IVRO GBBM v2.2": the GBBM 2.2 layout whose control pages are built again
// at the first page of every pass that starts at logical block 0, so a pass
// writes the maps of the current bad-block lists.
#include "platform/Runtime.h"
#include "schemes/samsung/GbbmScheme.h"

class BBMgr_GBBM22_IVRO : public Gbbm22Scheme {
    BB_SCHEME(BBMgr_GBBM22_IVRO, Gbbm22Scheme, 0x70);

public:
    void Constructed() override
    {
        Gbbm22Scheme::Constructed();
        dbgprintf("BBMgr_GBBM22_IVRO::ctor\n");
    }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (blk == 0 && page == 0 && blk < NumBlocksProgGet())
            PCBBufferGenerate();
        Gbbm22Scheme::PageDataGet(blk, page, mode, data, img);
    }
};
