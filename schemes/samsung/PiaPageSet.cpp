#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/samsung/GbbmScheme.h"
#include "schemes/samsung/SamsungSectorEcc.h"

namespace {
const u32 kSector = 512;
const u32 kMapEntries = GbbmScheme::kMapSectorEntries;
}  // namespace

void PiaScheme::Initialize()
{
    m_slots = 6;
    if (!PageGeometryCheck(true, true, true, true, nullptr))
        return;
    PartitionsUntilMissing();
    // One more than the partitions with a Start, but never past the list.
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
        !m_hsec.Alloc(*this, kSector, __LINE__, "No memory for the control pages"))
        return;
    if (!LayoutSettingsRba())
        return;
    UnlockedStartSet(unlocked);
    if (!LayoutCheck())
        return;
    ControlBlocksSelect(m_usRBAStartNo, 6);
}

void PiaScheme::LargeSpareCode(const u8* main, u8* spare)
{
    PiaGetECC(main, spare + 8);
}

void PiaScheme::KindsBuild(u32 s, u32 kinds)
{
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][3]);
    PartitionPageBuild(Kind(s, 1), "XSRPARTI", m_stage, m_partition_num);
    HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][LpcbNamedSlot()]);
    MapBuild(Kind(s, 3), s, true, 1, kMapHeader);
    MapBuild(Kind(s, 4), s, false, 1, kMapHeader);
    if (kinds > 5)
        std::memcpy(Kind(s, 5), kMapHeader, 4);
    for (u32 k = 0; k < kinds; ++k) {
        u8* buf = Kind(s, k);
        if (m_page_size == 512 && !Bus16()) {
            SetSpareAreaValues(buf, Spare(buf), k == 5 ? 4 : k);
        } else if (m_page_size == 512) {
            Spare(buf)[5] = 0xFE;
            Spare(buf)[21] = 0xFE;
        } else {
            SetSpareAreaValuesLargeDW(Spare(buf), k, kinds - 1);
            LargeSpareCode(buf, Spare(buf));
        }
        if (SwapDue())
            PageSwap16(buf, m_pcb_buf_bytes, 2);
    }
}

bool PiaScheme::PCBBufferGenerate()
{
    if (!StagingFill(m_stage, m_partition_num))
        return false;
    if (CalculateReplacementBlks())
        return true;
    const u32 kinds = SecondMapKind() ? 6 : 5;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (Kind(s, 0) == nullptr)
            continue;
        for (u32 k = 0; k < kinds; ++k)
            std::memset(Kind(s, k), 0xFF, m_pcb_buf_bytes);
        if (m_bad_blk_listed[s] > kMapEntries) {
            char line[80];
            std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n",
                          static_cast<int>(m_bad_blk_listed[s]), static_cast<int>(s + 1));
            m_api_p->EvtLogPost(line);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                none_left = true;
            continue;
        }
        KindsBuild(s, kinds);
    }
    return none_left;
}

void PiaScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                            ImagePageInfo& img)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    if (blk < FirstSlotBlock()) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return;
    }
    const u32 slot = blk - FirstSlotBlock();
    if (slot >= 6) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    ControlPageGet(slot, page, mode, data);
}

void PiaScheme::ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (slot < 2) {
        BlankGet(mode, data, DATA_MODE_GANG);
        return;
    }
    if (slot == 3 || slot == 5) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    const bool upcb = slot == 2;
    const u32 map = upcb ? 3 : 4;
    if (m_page_size == 512) {
        // Kind 0 or 2, then 1 or blank, then the map.
        u32 kind = 0xFF;
        DATA_MODE_E blankMode = DATA_MODE_PER_DUT;
        if (!Bus16()) {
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
                // The kind's page with its first sector again at 512.
                std::memcpy(m_comp[s], Kind(s, kind), m_pcb_buf_bytes);
                std::memcpy(m_comp[s] + kSector, Kind(s, kind), kSector);
                data[s] = m_comp[s];
            }
        }
        return;
    }
    if (page >= 2) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* sec[4] = {};
        const u8* chk[4] = {};
        if (page == 0) {
            const u8* head = Kind(s, upcb ? 0 : 2);
            sec[0] = sec[1] = head;
            chk[0] = chk[1] = Spare(const_cast<u8*>(head));
            if (!upcb) {
                sec[2] = sec[3] = Kind(s, 1);
                chk[2] = chk[3] = Spare(Kind(s, 1));
            }
        } else {
            u8* m = Kind(s, map);
            sec[0] = sec[1] = m;
            chk[0] = chk[1] = Spare(m);
            if (SecondMapKind()) {
                sec[2] = sec[3] = Kind(s, 5);
                chk[2] = chk[3] = Spare(Kind(s, 5));
            } else {
                // The map's header over a blank sector.
                u8* h = m_hsec[s];
                std::memset(h, 0xFF, kSector);
                std::memcpy(h, m, 4);
                sec[2] = sec[3] = h;
                chk[2] = chk[3] = Spare(m);
            }
        }
        Compose(m_comp[s], nullptr, sec, chk, false);
        data[s] = m_comp[s];
    }
}
