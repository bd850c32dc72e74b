// "FlashFX Pro 4.1 with OMAP": the FlashFX 3.0 layout for an OMAP controller
// that keeps its own ECC in the spare area: spare byte 3 of each block-map
// page is 0x00, and every logical block from "OMAP ECC Block Cnt" on is
// programmed with the device's on-chip ECC.
#include <cstdio>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/FlashFxSettings.h"

class BBMgrDatalight_v41_OMAP : public BBMgrDatalight_v3 {
    BB_SCHEME_OWN_DTOR(BBMgrDatalight_v41_OMAP, BBMgrDatalight_v3, 0xD4);

public:
    ~BBMgrDatalight_v41_OMAP() override { dbgprintf("BBMgrDatalight_v41_OMAP Destruct()\n"); }
    void Constructed() override
    {
        BBMgrDatalight_v3::Constructed();
        dbgprintf("BBMgrDatalight_v41_OMAP construct\n");
    }
    void Initialize() override;
    int QueryExpOnChipECCState(int blk) override
    {
        return static_cast<u32>(blk) < m_omap_ecc_blk_cnt ? 0 : 15;
    }

    u16 m_omap_ecc_offset = 2;
    u32 m_omap_ecc_blk_cnt = 4;

protected:
    void BmpSpareWrite(u8* page) const override;
};

void BBMgrDatalight_v41_OMAP::Initialize()
{
    dbgprintf("BBMgrDatalight_v41_OMAP Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_omap_ecc_blk_cnt = 4;
    m_api_p->SFValueGet("OMAP ECC Block Cnt", &m_omap_ecc_blk_cnt);
    m_omap_ecc_offset = EccStoreFromSetting(*this, m_omap_ecc_offset);
    char text[128];
    std::snprintf(text, sizeof text,
                  "OMAP ECC result store from #%d byte of spare area, 0 based.\n",
                  m_omap_ecc_offset);
    m_api_p->EvtLogPost(text);
}

// Spare byte 3 in logical order.
void BBMgrDatalight_v41_OMAP::BmpSpareWrite(u8* page) const
{
    PageSwap16(page, m_bmp_buf_bytes, m_dev_word_size);
    page[m_mainarea_sz_bytes + 3] = 0x00;
    PageSwap16(page, m_bmp_buf_bytes, m_dev_word_size);
}
