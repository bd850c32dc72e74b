// GBBM 2's page set and placement: three control blocks (UPCB#1, UPCB#2,
// LPCB), its set-up, the five kinds of each socket and where each page of a
// control block comes from.
#include <cstring>

#include "bbm/PageLayout.h"
#include "schemes/samsung/GbbmScheme.h"

const u8* Gbbm2Scheme::MapHeaderSector()
{
    return m_hdr[0];
}

void Gbbm2Scheme::Initialize()
{
    m_slots = 3;
    if (!PageGeometryCheck(Large2048(), true, true, true,
                           Large2048() ? nullptr : "Under development."))
        return;
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    if (!ControlBuffersAlloc(5, &m_hdr) ||
        !m_extra.Alloc(*this, m_page_sz_bytes > m_pcb_buf_bytes ? m_page_sz_bytes : m_pcb_buf_bytes,
                       __LINE__, "No memory for the control pages"))
        return;
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    std::memcpy(m_hdr[0], kMapHeader, 4);
    if (!LayoutSettingsRba())
        return;
    u32 unused = 0;
    if (!RequiredSettingGet("OS: Start block", &unused, __LINE__) ||
        !RequiredSettingGet("OS: Number of blocks", &unused, __LINE__))
        return;
    UnlockedStartSet(unlocked);
    if (!MoreSettings() || !LayoutCheck())
        return;
    if (SelectsControlBlocks())
        ControlBlocksSelect(m_usUBABlkAmount, 3);
}

bool Gbbm2Scheme::PCBBufferGenerate()
{
    if (CalculateReplacementBlks())
        return true;
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    return EachSocketPages(
        5, kMapSectorEntries, [](u32) { return false; },
        [&](u32 s) {
            HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][1]);
            HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][2]);
            MapBuild(Kind(s, 3), s, true, 1, kMapHeader);
            MapBuild(Kind(s, 4), s, false, 1, kMapHeader);
            for (u32 k = 0; k < 5; ++k) {
                u8* buf = Kind(s, k);
                // Kind 1 is a blank page, spare included.
                if (k != 1) {
                    if (m_page_size == 512) {
                        if (!Bus16() || SmallSpareOn16())
                            SetSpareAreaValues(buf, Spare(buf), k);
                    } else {
                        SetSpareAreaValuesLargeDW(Spare(buf), k, 4);
                    }
                }
                if (SwapDue())
                    PageSwap16(buf, m_pcb_buf_bytes, 2);
            }
        });
}

void Gbbm2Scheme::PerSocket(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], u32 kind)
{
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = Kind(s, kind);
}

void Gbbm2Scheme::SmallPlacement(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 u8* imagePage)
{
    if (slot == 1 || (slot == 0 && (page == 2 || page == 3))) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    if (slot == 2 && (page == 2 || page == 3)) {
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = imagePage;
        return;
    }
    const u32 kind = slot == 0 ? (page < 2 ? 0 : 3) : (page < 2 ? 2 : 4);
    PerSocket(mode, data, kind);
}

void Gbbm2Scheme::ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img)
{
    if (m_page_size != 512) {
        LargeControlPage(slot, page, mode, data, img);
        return;
    }
    u8* image = nullptr;
    if (slot == 2 && (page == 2 || page == 3))
        ImagePage(m_usUBABlkAmount + slot, page, img, &image);
    SmallPlacement(slot, page, mode, data, image);
}

void Gbbm2Scheme::LargeControlCompose(u32 s, u32 slot, u32 page, const u8* base)
{
    const u32 k = page == 0 ? (slot < 2 ? 0 : 2) : (slot < 2 ? 3 : 4);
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
}

void Gbbm2Scheme::ImagePage(u32 blk, u32 page, ImagePageInfo& img, u8** out)
{
    DATA_MODE_E m = DATA_MODE_GANG;
    u8* d[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(blk, page, m, d, img);
    *out = d[0];
}
