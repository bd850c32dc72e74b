// "Samsung GBBM2": the GBBM 2 layout with three control blocks after the
// image. Its control pages are placed on 512-word pages and on 1024-word
// pages of a 16-bit bus; 2048-word pages are refused.
#include "schemes/samsung/GbbmScheme.h"

class BBMgr_GBBM2 : public Gbbm2Scheme {
    BB_SCHEME(BBMgr_GBBM2, Gbbm2Scheme, 0x21);

public:
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

protected:
    bool Large2048() const override { return false; }

private:
    void PagePlace(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                   ImagePageInfo& img);
};

void BBMgr_GBBM2::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                              ImagePageInfo& img)
{
    PagePlace(blk, page, mode, data, img);
    FailedSocketsNoPage(mode, data);
}

void BBMgr_GBBM2::PagePlace(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                            ImagePageInfo& img)
{
    u32 slot = 0;
    if (PlacedAlready(blk, page, mode, data, img, &slot))
        return;
    if (slot == 1 || page >= 2) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    // The LPCB's first page keeps the image's sectors 2 and 3.
    u8* base = nullptr;
    if (slot == 2 && page == 0)
        ImagePage(blk, 0, img, &base);
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 k = page == 0 ? (slot == 0 ? 0 : 2) : (slot == 0 ? 3 : 4);
        u8* kind = Kind(s, k);
        const u8* sp = Spare(kind);
        if (page == 0) {
            const u8* sec[4] = {kind, kind, nullptr, nullptr};
            const u8* chk[4] = {sp, sp, nullptr, nullptr};
            Compose(m_comp[s], base, sec, chk, false);
        } else {
            const u8* sec[4] = {kind, kind, MapHeaderSector(), MapHeaderSector()};
            const u8* chk[4] = {sp, sp, sp, sp};
            Compose(m_comp[s], nullptr, sec, chk, false);
        }
        data[s] = m_comp[s];
    }
}
