// "Samsung GBBM2 XSR": the GBBM 2 geometry with a "PARTI" partition page in
// the LPCB, the partition list ending at the first partition whose settings
// are missing, and on 1024-word pages a 3-byte code of every sector handed
// out in its spare chunk. 2048-word pages are refused.
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/samsung/GbbmScheme.h"
#include "schemes/samsung/SamsungSectorEcc.h"

namespace {
const u32 kSector = 512;
}

class BBMgr_Samsung_GBBM2_XSR : public GbbmScheme {
    BB_SCHEME(BBMgr_Samsung_GBBM2_XSR, GbbmScheme, 0x106);

public:
    void Constructed() override
    {
        GbbmScheme::Constructed();
        dbgprintf("BBMgr_Samsung_GBBM2_XSR::ctor\n");
    }
    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool PCBBufferGenerate() override;

    u32 m_partition_num = 0;
    u32 m_stage[kPartMax][4] = {};

private:
    // The sector codes of a composed 1024-word page.
    void SectorCodes(u8* page);
    SocketPageBuffers m_hsec;  // per socket: the map header over a blank sector
    SocketPageBuffers m_msec;  // [0]: the blank sector with 01 F8 00 00 at byte 4
};

void BBMgr_Samsung_GBBM2_XSR::Initialize()
{
    m_slots = 3;
    if (!PageGeometryCheck(false, true, true, true, "Under development."))
        return;
    dbgprintf("OK1\n");
    PartitionsUntilMissing();
    dbgprintf("OK1\n");
    u32 rule = 1;
    for (u32 i = 0; i < m_part.count; ++i)
        rule += m_part.Start[i] != 0;
    m_partition_num = rule < m_part.count ? rule : m_part.count;
    if (rule != m_part.count) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Warning: %d partitions counted from their Start values, %d read; %d written",
                      static_cast<int>(rule), static_cast<int>(m_part.count),
                      static_cast<int>(m_partition_num));
        m_api_p->EvtLogPost(line);
    }
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    for (u32 k = 0; k < 5; ++k) {
        if (!m_own[k].Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages"))
            return;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            m_kind[k][s] = m_own[k][s];
    }
    if (!m_comp.Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages") ||
        !m_blank.Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages") ||
        !m_hsec.Alloc(*this, kSector, __LINE__, "No memory for the control pages") ||
        !m_msec.Alloc(*this, kSector, __LINE__, "No memory for the control pages"))
        return;
    static const u8 kM[4] = {0x01, 0xF8, 0x00, 0x00};
    std::memcpy(m_msec[0] + 4, kM, 4);
    if (!LayoutSettingsRba())
        return;
    UnlockedStartSet(unlocked);
    if (!LayoutCheck())
        return;
    ControlBlocksSelect(m_usUBABlkAmount, 3);
}

bool BBMgr_Samsung_GBBM2_XSR::PCBBufferGenerate()
{
    if (!StagingFill(m_stage, m_partition_num))
        return false;
    if (CalculateReplacementBlks())
        return true;
    static const u8 kUnlockedHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    static const u8 kLockedHeader[4] = {0xFE, 0xFC, 0x00, 0x00};
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (Kind(s, 0) == nullptr)
            continue;
        for (u32 k = 0; k < 5; ++k)
            std::memset(Kind(s, k), 0xFF, m_pcb_buf_bytes);
        if (m_bad_blk_listed[s] > kMapSectorEntries) {
            char line[80];
            std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n",
                          static_cast<int>(m_bad_blk_listed[s]), static_cast<int>(s + 1));
            m_api_p->EvtLogPost(line);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                none_left = true;
            continue;
        }
        HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][1]);
        // The partition page is 0x00 after its entries.
        std::memset(Kind(s, 1), 0x00, m_mainarea_sz_bytes);
        static const char kParti[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
        PartitionPageBuild(Kind(s, 1), kParti, m_stage, m_partition_num);
        HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][2]);
        MapBuild(Kind(s, 3), s, true, 1, kUnlockedHeader);
        MapBuild(Kind(s, 4), s, false, 1, kLockedHeader);
        for (u32 k = 0; k < 5; ++k) {
            u8* buf = Kind(s, k);
            if (m_page_size == 512 && !Bus16()) {
                SetSpareAreaValues(buf, Spare(buf), k);
            } else if (m_page_size == 512) {
                Spare(buf)[5] = 0xFE;
                Spare(buf)[21] = 0xFE;
            } else {
                SetSpareAreaValuesLargeDW(Spare(buf), k, 4);
            }
            if (SwapDue())
                PageSwap16(buf, m_pcb_buf_bytes, 2);
        }
    }
    return none_left;
}

void BBMgr_Samsung_GBBM2_XSR::SectorCodes(u8* page)
{
    for (u32 j = 0; j < 4; ++j) {
        const u8* in = page + j * kSector;
        u8 x[kSector];
        for (u32 i = 0; i < kSector; i += 4) {
            x[i] = in[i + 2];
            x[i + 1] = in[i + 3];
            x[i + 2] = in[i];
            x[i + 3] = in[i + 1];
        }
        u8 e[3];
        ECC_GenM(e, x, 0);
        u8* chunk = page + m_mainarea_sz_bytes + 16 * j;
        chunk[8] = e[1];
        chunk[9] = e[0];
        chunk[10] = chunk[11];
        chunk[11] = e[2];
    }
}

void BBMgr_Samsung_GBBM2_XSR::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                          u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    if (blk < m_usUBABlkAmount) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return;
    }
    const u32 slot = blk - m_usUBABlkAmount;
    const bool upcb = slot == 0;
    const u32 map = upcb ? 3 : 4;
    if (m_page_size == 512) {
        u32 kind = 0xFF;
        DATA_MODE_E blankMode = DATA_MODE_PER_DUT;
        if (slot == 1) {
            kind = 0xFF;
        } else if (!Bus16()) {
            kind = page < 2 ? (upcb ? 0 : 2) : page < 4 ? (upcb ? 0xFF : 1) : map;
        } else {
            kind = page == 0   ? (upcb ? 0 : 2)
                   : page == 1 ? (upcb ? 0xFF : 1)
                   : page < 4  ? map
                               : 0xFF;
            if (page >= 4)
                blankMode = DATA_MODE_GANG;
        }
        if (kind == 0xFF) {
            BlankGet(mode, data, blankMode);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            data[s] = Kind(s, kind);
            if (Bus16()) {
                std::memcpy(m_comp[s], Kind(s, kind), m_pcb_buf_bytes);
                std::memcpy(m_comp[s] + kSector, Kind(s, kind), kSector);
                data[s] = m_comp[s];
            }
        }
        return;
    }
    // 1024 words: a blank page keeps 0xFF under its codes.
    if (slot == 1 || page >= 2) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    static const u8 kMChunk[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* sec[4] = {};
        const u8* chk[4] = {};
        if (page == 0) {
            u8* head = Kind(s, upcb ? 0 : 2);
            sec[0] = sec[1] = head;
            chk[0] = chk[1] = Spare(head);
            if (upcb) {
                sec[2] = sec[3] = m_msec[0];
                chk[2] = chk[3] = kMChunk;
            } else {
                sec[2] = sec[3] = Kind(s, 1);
                chk[2] = chk[3] = Spare(Kind(s, 1));
            }
        } else {
            u8* m = Kind(s, map);
            u8* h = m_hsec[s];
            std::memset(h, 0xFF, kSector);
            std::memcpy(h, m, 4);
            sec[0] = sec[1] = m;
            sec[2] = sec[3] = h;
            chk[0] = chk[1] = chk[2] = chk[3] = Spare(m);
        }
        Compose(m_comp[s], nullptr, sec, chk, false);
        SectorCodes(m_comp[s]);
        data[s] = m_comp[s];
    }
}
