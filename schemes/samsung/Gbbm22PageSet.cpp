// GBBM 2.2's page set and placement: six control blocks (two blank blocks,
// the UPCB pair, the LPCB pair), its set-up in the host's work space, the
// seven kinds of each socket with the partition and EPIA pages, and the
// composed pages of each control block.
#include <cstring>

#include "bbm/PageLayout.h"
#include "schemes/samsung/GbbmScheme.h"

namespace {
const u32 kSector = 512;

// EPIA page: ID and size; the information strings follow at byte 8.
const PageField kEpiaFields[] = {
    {0, 4, FIELD_LE, 1, 0},
    {4, 4, FIELD_LE, 1, 0},
};
const PageLayout kEpiaPage = {kEpiaFields, 2, nullptr, PAGE_SWAP_NONE};
}  // namespace

void Gbbm22Scheme::Initialize()
{
    m_slots = 6;
    if (!PageGeometryCheck(true, true, true, true, nullptr) || !InitializePartInfo())
        return;
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    // The seven kinds of the four sockets are slices of the host's work space.
    void* space = nullptr;
    const u32 have = m_api_p->WorkSpaceGet(&space);
    if (space == nullptr || have / 28 < m_pcb_buf_bytes) {
        SchemeError(ERR_WORKSPACE, __LINE__, "Work space too small for the control pages");
        return;
    }
    static const u32 kSlice[kKinds] = {0, 1, 4, 2, 3, 6, 5};
    for (u32 k = 0; k < kKinds; ++k)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_kind[k][s] = static_cast<u8*>(space) + (4 * kSlice[k] + s) * m_pcb_buf_bytes;
            std::memset(m_kind[k][s], 0xFF, m_pcb_buf_bytes);
        }
    if (!m_comp.Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages") ||
        !m_blank.Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages"))
        return;
    if (!LayoutSettingsRba())
        return;
    UnlockedStartSet(unlocked);
    if (!RequiredSettingGet("EPIAID", &m_EPIAID, __LINE__) ||
        !RequiredSettingGet("EPIASize", &m_EPIASize, __LINE__))
        return;
    std::memset(m_epia_info, 0xFF, sizeof m_epia_info);
    static const char* const kInf[2] = {"EPIAInf1", "EPIAInf2"};
    for (u32 i = 0; i < 2; ++i) {
        char* text = nullptr;
        if (!m_api_p->SFStringGet(kInf[i], &text) || text == nullptr)
            continue;
        // Up to the string's end; the rest of the field stays 0xFF.
        const size_t n = strnlen(text, 252);
        std::memcpy(m_epia_info + 252 * i, text, n);
    }
    if (!LayoutCheck())
        return;
    ControlBlocksSelect(m_usRBAStartNo, 6);
}

bool Gbbm22Scheme::PCBBufferGenerate()
{
    for (u32 j = 0; j < m_part.count; ++j) {
        m_stage[j][0] = m_part.ID[j];
        m_stage[j][1] = m_part.Attribute[j];
        m_stage[j][2] = m_part.Start[j];
        m_stage[j][3] = m_part.Length[j];
    }
    if (CalculateReplacementBlks())
        return true;
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    // Map sectors that fit the page's main area.
    const u32 sectors = m_mainarea_sz_bytes / kSector < 4 ? m_mainarea_sz_bytes / kSector : 4;
    // On pages of one sector, a region beyond one map sector would be lost.
    auto lost = [&](u32 s) {
        return sectors < 2 && (MapEntries(s, true) > kMapSectorEntries ||
                               MapEntries(s, false) > kMapSectorEntries);
    };
    return EachSocketPages(kKinds, 2 * kMapSectorEntries, lost, [&](u32 s) {
        HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][3]);
        PartitionPageBuild(Kind(s, 1), "XSRPARTI", m_stage, m_part.count);
        HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][5]);
        MapBuild(Kind(s, 3), s, true, sectors, kMapHeader);
        MapBuild(Kind(s, 4), s, false, sectors, kMapHeader);
        HeaderPageBuild(Kind(s, 5), "ULOCKPCH", m_ctl_blk[s][2]);
        u8* epia = Kind(s, 6);
        PageLayoutWrite(kEpiaPage, epia, m_mainarea_sz_bytes, 1,
                        [&](u32 f, u32) { return f == 0 ? m_EPIAID : m_EPIASize; });
        std::memcpy(epia + 8, m_epia_info, kSector - 8);
        for (u32 k = 0; k < kKinds; ++k)
            KindFinish(Kind(s, k), k, k, kKinds - 1);
    });
}

void Gbbm22Scheme::ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo&)
{
    if (slot < 2) {
        BlankGet(mode, data, DATA_MODE_GANG);
        return;
    }
    if (slot == 5) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    const bool narrow = m_page_size == 1024;  // 1024 words on a 16-bit bus
    if (m_page_size == 512) {
        if (slot == 3)
            BlankGet(mode, data, DATA_MODE_PER_DUT);
        else
            SmallControlPage(slot == 2, slot == 2 ? 3 : 4, page, mode, data);
        return;
    }
    if (page >= 2 || (narrow && slot == 3)) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    ComposeEach(mode, data, true, [&](u32 s, const u8** sec, const u8** chk) {
        auto put = [&](u32 j, u32 kind, u32 sector) {
            sec[j] = Kind(s, kind) + sector * kSector;
            chk[j] = Spare(Kind(s, kind));
        };
        if (page == 0) {
            const u32 head = slot == 2 ? 0 : slot == 3 ? 5 : 2;
            put(0, head, 0);
            put(1, head, 0);
            if (slot == 4) {
                put(2, 1, 0);
                put(3, 1, 0);
            } else if (!narrow) {
                put(2, 6, 0);
                put(3, 6, 0);
            }
        } else {
            const u32 map = slot == 4 ? 4 : 3;
            put(0, map, 0);
            put(1, map, 0);
            put(2, map, 1);
            put(3, map, 1);
        }
    });
}
