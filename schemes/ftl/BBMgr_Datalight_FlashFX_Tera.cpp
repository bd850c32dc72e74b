// "Datalight FlashFX Tera": the FlashFX 3.3 layout with a reserve of 20
// blocks per 1024, the header in the image's last logical block, written to
// the upper header block and naming the lower one, and a tag, two marker
// bytes and the sector codes in the header pages' spare area.
#include <cstdio>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/ftl/BBMgr_Datalight_v33.h"
#include "schemes/ftl/FlashFxSettings.h"

class BBMgr_Datalight_FlashFX_Tera : public BBMgrDatalight_v33 {
    BB_SCHEME(BBMgr_Datalight_FlashFX_Tera, BBMgrDatalight_v33, 0x107);

public:
    void Constructed() override
    {
        BBMgrDatalight_v33::Constructed();
        m_reserve_per_1024 = 20;
        m_header_from_end = 1;
        m_header_in_upper = true;
        // The header slice is built in memory order; the finished page is
        // swapped once on a 16-bit bus.
        m_header_swap = PAGE_SWAP_AFTER;
    }
    void Initialize() override;

    u32 m_ECCStoreFrom_Byte = 0;

protected:
    void HeaderSpareWrite(u8* page) const override;
};

void BBMgr_Datalight_FlashFX_Tera::Initialize()
{
    u32 v = 0;
    if (!m_api_p->SFValueGet("ECC store from", &v)) {
        SchemeError(ERR_WORKSPACE, __LINE__, "<<ECC store from>> missed, check Database !!!");
        return;
    }
    m_ECCStoreFrom_Byte = v;
    dbgprintf("m_ECCStoreFrom_Byte = %x\n", static_cast<unsigned>(v));
    if (!TagPageSizeCheck(ERR_WORKSPACE, nullptr, __LINE__))
        return;
    if (!EccStoreFits(*this, v, 0, __LINE__))
        return;
    ReserveInitialize(__LINE__);
}

void BBMgr_Datalight_FlashFX_Tera::HeaderSpareWrite(u8* page) const
{
    static const u8 kSmall[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
    static const u8 kLarge[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    u8* const spare = page + m_mainarea_sz_bytes;
    const bool small = m_mainarea_sz_bytes == 512;
    for (u32 k = 0; k < 6; ++k)
        spare[k] = small ? kSmall[k] : kLarge[k];
    const u32 marks = small ? 11 : 44;
    spare[marks] = spare[marks + 1] = 0xC2;
    SectorCodesWrite(page, m_ECCStoreFrom_Byte);
}
