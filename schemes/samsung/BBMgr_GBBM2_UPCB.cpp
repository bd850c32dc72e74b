// "Samsung GBBM2_UPCB": the GBBM 2 layout whose large-page control pages
// lie over image pages: the UPCB pair over the image's own blocks, the LPCB
// over the image's page of the control block or, with "LPCB location in
// image file" = 1, of the device's last block, where a read also stores it.
#include <cstdio>
#include <cstring>

#include "schemes/samsung/GbbmScheme.h"

class BBMgr_GBBM2_UPCB : public Gbbm2Scheme {
    BB_SCHEME(BBMgr_GBBM2_UPCB, Gbbm2Scheme, 0x1C);

public:
    // Reads cover the control blocks.
    u32 NumBlocksReadGet() override { return m_usUBABlkAmount + 3; }
    void PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img) override;
    // The image page of absolute block blk, from the window or the host.
    void PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& img);

    u32 m_LPCB_Location = 0;

protected:
    bool Large2048() const override { return true; }
    bool SmallSpareOn16() const override { return true; }
    bool SelectsControlBlocks() const override { return false; }
    bool MoreSettings() override;
    void LargeControlPage(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& img) override;

private:
    // Byte offset of an image page by absolute block; false (error 40) out of the image.
    bool ExtraOffset(u32 blk, u32 page, u64* off);
};

bool BBMgr_GBBM2_UPCB::MoreSettings()
{
    if (!RequiredSettingGet("LPCB location in image file", &m_LPCB_Location, __LINE__))
        return false;
    char line[80];
    if (m_LPCB_Location == 0)
        std::snprintf(line, sizeof line, "m_LPCB_Location=0, Next block after UPCB#2");
    else if (m_LPCB_Location == 1)
        std::snprintf(line, sizeof line, "m_LPCB_Location=1, Last block of device image");
    else if (m_LPCB_Location == 2)
        std::snprintf(line, sizeof line,
                      "m_LPCB_Location=2, Last block of device image (DLL handle)");
    else
        std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2",
                      static_cast<int>(m_LPCB_Location));
    m_api_p->EvtLogPost(line);
    if (m_LPCB_Location >= 2)
        m_LPCB_Location = 0;
    return true;
}

bool BBMgr_GBBM2_UPCB::ExtraOffset(u32 blk, u32 page, u64* off)
{
    *off = (static_cast<u64>(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    const u64 limit = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (*off >= limit || page >= m_pages_per_blk) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return false;
    }
    return true;
}

void BBMgr_GBBM2_UPCB::PageDataGetExtra(u32 blk, u32 page, DATA_MODE_E& mode,
                                        u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    mode = DATA_MODE_GANG;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = nullptr;
    u64 off = 0;
    if (!ExtraOffset(blk, page, &off))
        return;
    u8* p = WindowPage(off, img);
    if (p == nullptr) {
        void* buf = m_extra[0];
        std::memset(buf, 0xFF, m_extra.Bytes());
        if (off > 0xFFFFFFFFu ||
            m_api_p->ImageBufGet(static_cast<u32>(off), &buf, m_page_sz_bytes) == 0) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return;
        }
        p = static_cast<u8*>(buf);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = p;
}

void BBMgr_GBBM2_UPCB::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img)
{
    if (blk != m_usUBABlkAmount + 2 || m_LPCB_Location != 1) {
        BadBlockMgr::PageDataGetRead(blk, page, dst, img);
        return;
    }
    // The LPCB goes to the image's last device block; a copy fetched from
    // the host would drop what is read, so the page must be in the window.
    dst = nullptr;
    u64 off = 0;
    if (!ExtraOffset(m_dev_blocks - 1, page, &off))
        return;
    dst = WindowPage(off, img);
    if (dst == nullptr)
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
}

void BBMgr_GBBM2_UPCB::LargeControlPage(u32 slot, u32 page, DATA_MODE_E& mode,
                                        u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (page >= 2) {
        BlankGet(mode, data, DATA_MODE_GANG);
        return;
    }
    u8* base = nullptr;
    if (page == 0 && slot == 2 && m_LPCB_Location == 1) {
        DATA_MODE_E m = DATA_MODE_GANG;
        u8* d[MAX_SOCKET_NUM] = {};
        PageDataGetExtra(m_dev_blocks - 1, 0, m, d, img);
        base = d[0];
    } else if (page == 0) {
        ImagePage(m_usUBABlkAmount + slot, 0, img, &base);
    }
    const bool swap = m_api_p->OptionFlagGet(8) == 0;
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* out = m_comp[s];
        LargeControlCompose(s, slot, page, base);
        if (page == 0 && slot == 1) {
            // UPCB#2 names UPCB#1.
            const u32 b = m_ctl_blk[s][0];
            for (u32 j = 0; j < 2; ++j) {
                out[512 * j + 10] = static_cast<u8>(swap ? b >> 8 : b);
                out[512 * j + 11] = static_cast<u8>(swap ? b : b >> 8);
            }
        }
        data[s] = out;
    }
}
