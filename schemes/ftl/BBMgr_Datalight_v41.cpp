// "Datalight FlashFX Pro 4.1": the FlashFX 3.0 layout, and in the spare area
// of each block-map page a block-status byte and two copies of the 3-byte
// Hamming code of its sectors, where the FlashFX 4.1 driver checks them.
#include <cstdio>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/FlashFxCodecs.h"

class BBMgrDatalight_v41 : public BBMgrDatalight_v3 {
    BB_SCHEME_OWN_DTOR(BBMgrDatalight_v41, BBMgrDatalight_v3, 0xD2);

public:
    ~BBMgrDatalight_v41() override { dbgprintf("BBMgrDatalight_v41 Destruct()\n"); }
    void Constructed() override
    {
        BBMgrDatalight_v3::Constructed();
        dbgprintf("BBMgrDatalight_v41 construct\n");
    }
    void Initialize() override;

    u16 m_ecc1_offset = 12;
    u16 m_ecc2_offset = 8;
    u16 m_status_offset = 7;
    bool m_hw_ecc = false;
    bool m_header_ecc = true;

protected:
    void BmpSpareWrite(u8* page) const override;
};

void BBMgrDatalight_v41::Initialize()
{
    dbgprintf("BBMgrDatalight_v41 Initialize()\n");
    BBMgrDatalight_v3::Initialize();
    m_ecc1_offset = 12;
    m_ecc2_offset = 8;
    m_status_offset = 7;
    const u32 limit = m_spare_sz_bytes - 3;
    u32 v = 0;
    if (m_api_p->SFValueGet("ECC1 store from", &v) && v <= limit)
        m_ecc1_offset = static_cast<u16>(v);
    if (m_api_p->SFValueGet("ECC2 store from", &v) && v <= limit)
        m_ecc2_offset = static_cast<u16>(v);
    m_status_offset = static_cast<u16>(m_ecc2_offset - 1);
    if (m_api_p->SFValueGet("Hardware ECC", &v) && v == 1) {
        m_hw_ecc = true;
        m_status_offset = 3;
    }
    if (m_api_p->SFValueGet("Block Status Position", &v))
        m_status_offset = static_cast<u16>(v);
    if (m_api_p->SFValueGet("FlashFX: Header ECC", &v) && v == 0)
        m_header_ecc = false;
    char text[128];
    if (m_hw_ecc)
        m_api_p->EvtLogPost("HW ECC will be used for the header.");
    else {
        std::snprintf(text, sizeof text,
                      "Two copies of ECC result stored from #%d and #%d of spare area, 0 based.",
                      m_ecc1_offset, m_ecc2_offset);
        m_api_p->EvtLogPost(text);
    }
    if (m_status_offset < m_spare_sz_bytes) {
        std::snprintf(
            text, sizeof text,
            "Block Status is stored at #%dth byte of spare area, 0 based. will be updated",
            m_status_offset);
        m_api_p->EvtLogPost(text);
    }
}

// The status byte at its raw offset; the codes over and at the logical byte
// positions of a 16-bit page.
void BBMgrDatalight_v41::BmpSpareWrite(u8* page) const
{
    if (!m_header_ecc)
        return;
    u8* const spare = page + m_mainarea_sz_bytes;
    if (m_status_offset < m_spare_sz_bytes)
        spare[m_status_offset] = 0x0F;
    if (m_hw_ecc)
        return;
    PageSwap16(page, m_bmp_buf_bytes, m_dev_word_size);
    const u32 distance = m_ecc1_offset > m_ecc2_offset ? m_ecc1_offset - m_ecc2_offset
                                                       : m_ecc2_offset - m_ecc1_offset;
    for (u32 k = 0; k < m_mainarea_sz_bytes / 512 && 3 * k + 3 <= distance; ++k) {
        u8 ecc[3];
        DclSectorEcc(page + 512 * k, ecc);
        for (const u32 at : {m_ecc1_offset + 3 * k, m_ecc2_offset + 3 * k})
            if (at + 3 <= m_spare_sz_bytes)
                for (u32 b = 0; b < 3; ++b)
                    spare[at + b] = ecc[b];
    }
    PageSwap16(page, m_bmp_buf_bytes, m_dev_word_size);
}
