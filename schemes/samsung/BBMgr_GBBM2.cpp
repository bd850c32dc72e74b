// "Samsung GBBM2": the GBBM 2 layout with three control blocks after the
// image. Its control pages are placed on 512-word pages and on 1024-word
// pages of a 16-bit bus; 2048-word pages are refused.
#include "schemes/samsung/GbbmScheme.h"

class BBMgr_GBBM2 : public Gbbm2Scheme {
    BB_SCHEME(BBMgr_GBBM2, Gbbm2Scheme, 0x21);

protected:
    bool Large2048() const override { return false; }
    void LargeControlPage(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& img) override;
};

void BBMgr_GBBM2::LargeControlPage(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                   ImagePageInfo& img)
{
    if (slot == 1 || page >= 2) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    // The LPCB's first page keeps the image's sectors 2 and 3.
    u8* base = nullptr;
    if (slot == 2 && page == 0)
        ImagePage(m_usUBABlkAmount + slot, 0, img, &base);
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        LargeControlCompose(s, slot, page, base);
        data[s] = m_comp[s];
    }
}
