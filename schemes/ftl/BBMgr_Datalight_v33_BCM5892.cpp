// "FlashFX Pro 3.3 with BCM5892": the FlashFX 3.3 layout, with a fixed tag,
// the line-and-column code of every sector and a code over the tag in the
// spare area of the header pages, where the BCM5892 boot code looks.
#include <cstdio>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/ftl/BBMgr_Datalight_v33.h"
#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/ftl/FlashFxSettings.h"

class BBMgrDatalight_v33_BCM5892 : public BBMgrDatalight_v33 {
    BB_SCHEME_OWN_DTOR(BBMgrDatalight_v33_BCM5892, BBMgrDatalight_v33, 0xD0);

public:
    ~BBMgrDatalight_v33_BCM5892() override { dbgprintf("BBMgrDatalight_v33_BCM5892 Destruct()\n"); }
    void Constructed() override
    {
        BBMgrDatalight_v33::Constructed();
        dbgprintf("BBMgrDatalight_v33_BCM5892 construct\n");
        m_header_swap = PAGE_SWAP_AROUND;
    }
    void Initialize() override;

    u16 m_ecc_offset = 32;

protected:
    void HeaderSpareWrite(u8* page) const override;
};

void BBMgrDatalight_v33_BCM5892::Initialize()
{
    dbgprintf("BBMgrDatalight_v33_BCM5892 Initialize()\n");
    BBMgrDatalight_v33::Initialize();
    if (!TagPageSizeCheck(ERR_GENERAL, "Page size note supported yet!\n", __LINE__))
        return;
    m_ecc_offset = m_mainarea_sz_bytes == 512 ? 8 : 32;
    m_ecc_offset = EccStoreFromSetting(*this, m_ecc_offset);
    // The two tag-code bytes follow the sector codes inside the spare area.
    if (!EccStoreFits(*this, m_ecc_offset, 2, __LINE__))
        return;
    char text[128];
    std::snprintf(text, sizeof text, "ECC result store from #%d byte of spare area, 0 based.\n",
                  m_ecc_offset);
    m_api_p->EvtLogPost(text);
}

// In logical byte order: the tag, the sector codes, then the code over the
// first bytes of the spare area as they stand.
void BBMgrDatalight_v33_BCM5892::HeaderSpareWrite(u8* page) const
{
    static const u8 kTag[5] = {0x42, 0x64, 0xD9, 0x12, 0x0F};
    u8* const spare = page + m_mainarea_sz_bytes;
    const u32 sectors = m_mainarea_sz_bytes / 512;
    if (sectors == 1) {
        for (u32 k = 0; k < 5; ++k)
            spare[k] = kTag[k];
    } else {
        spare[1] = 0x0F;
        for (u32 k = 0; k < 4; ++k)
            spare[2 + k] = kTag[k];
    }
    SectorCodesWrite(page, m_ecc_offset);
    u8 tag[2];
    SwEccTagBytes(spare, sectors == 1 ? 8 : 32, tag);
    spare[m_ecc_offset + 3 * sectors] = tag[0];
    spare[m_ecc_offset + 3 * sectors + 1] = tag[1];
}
