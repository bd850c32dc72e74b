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
    PartitionNumFromStarts();
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    if (!ControlBuffersAlloc(5, &m_hsec) || !LayoutSettingsRba())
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
    // Kind 5 takes the spare bytes of kind 4.
    for (u32 k = 0; k < kinds; ++k)
        KindFinish(Kind(s, k), k, k == 5 ? 4 : k, kinds - 1);
}

bool PiaScheme::PCBBufferGenerate()
{
    if (!StagingFill(m_stage, m_partition_num))
        return false;
    if (CalculateReplacementBlks())
        return true;
    const u32 kinds = SecondMapKind() ? 6 : 5;
    return EachSocketPages(
        kinds, kMapEntries, [](u32) { return false; }, [&](u32 s) { KindsBuild(s, kinds); });
}

void PiaScheme::ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo&)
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
        SmallControlPage(upcb, map, page, mode, data);
        return;
    }
    if (page >= 2) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    ComposeEach(mode, data, false, [&](u32 s, const u8** sec, const u8** chk) {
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
    });
}
