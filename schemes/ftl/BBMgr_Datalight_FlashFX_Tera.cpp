// "Datalight FlashFX Tera": the FlashFX 3.3 layout with a reserve of 20
// blocks per 1024, the header in the image's last logical block, written to
// the upper header block and naming the lower one, and a tag, two marker
// bytes and the sector codes in the header pages' spare area.
#include <cstdio>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/ftl/BBMgr_Datalight_v33.h"
#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/ftl/FlashFxSettings.h"

class BBMgr_Datalight_FlashFX_Tera : public BBMgrDatalight_v33 {
    BB_SCHEME_OWN_DTOR(BBMgr_Datalight_FlashFX_Tera, BBMgrDatalight_v33, 0x107);

public:
    ~BBMgr_Datalight_FlashFX_Tera() override { SchemeDtorLine("BBMgr_Datalight_FlashFX_Tera"); }
    void Constructed() override
    {
        BBMgrDatalight_v33::Constructed();
        m_reserve_per_1024 = 20;
        m_header_from_end = 1;
        m_header_in_upper = true;
    }
    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    u32 m_ECCStoreFrom_Byte = 0;

private:
    void SpareWrite(u8* page) const;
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
    // The tag has a place in 512- and 2048-byte pages only.
    if (m_mainarea_sz_bytes != 512 && m_mainarea_sz_bytes != 2048) {
        SchemeError(ERR_WORKSPACE, __LINE__, nullptr);
        return;
    }
    if (!EccStoreFits(*this, v, 0, __LINE__))
        return;
    ReserveInitialize(__LINE__);
}

void BBMgr_Datalight_FlashFX_Tera::SpareWrite(u8* page) const
{
    static const u8 kSmall[6] = {0x42, 0x64, 0xD9, 0x12, 0x0F, 0xFF};
    static const u8 kLarge[6] = {0xFF, 0x0F, 0x42, 0x64, 0xD9, 0x12};
    u8* const spare = page + m_mainarea_sz_bytes;
    const bool small = m_mainarea_sz_bytes == 512;
    for (u32 k = 0; k < 6; ++k)
        spare[k] = small ? kSmall[k] : kLarge[k];
    const u32 marks = small ? 11 : 44;
    spare[marks] = spare[marks + 1] = 0xC2;
    for (u32 k = 0; k < m_mainarea_sz_bytes / 512; ++k)
        SwEccSectorBytes(page + 512 * k, spare + m_ECCStoreFrom_Byte + 3 * k);
}

// The header slice was built in memory order; the finished page is swapped
// once on a 16-bit bus.
void BBMgr_Datalight_FlashFX_Tera::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                               u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    BBMgrDatalight_v33::PageDataGet(blk, page, mode, data, img);
    if (!IsHeaderPage(blk, page))
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (data[s] == nullptr)
            continue;
        SpareWrite(data[s]);
        PageSwap16(data[s], m_page_buf_sz_bytes, m_dev_word_size);
    }
}
