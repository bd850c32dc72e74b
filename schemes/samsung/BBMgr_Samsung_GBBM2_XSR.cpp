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
    bool PCBBufferGenerate() override;

protected:
    void ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                        ImagePageInfo& img) override;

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
    PartitionNumFromStarts();
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    if (!ControlBuffersAlloc(5, &m_hsec) ||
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
    return EachSocketPages(
        5, kMapSectorEntries, [](u32) { return false; },
        [&](u32 s) {
            HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][1]);
            // The partition page is 0x00 after its entries.
            std::memset(Kind(s, 1), 0x00, m_mainarea_sz_bytes);
            static const char kParti[8] = {'P', 'A', 'R', 'T', 'I', 0, 0, 0};
            PartitionPageBuild(Kind(s, 1), kParti, m_stage, m_partition_num);
            HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][2]);
            MapBuild(Kind(s, 3), s, true, 1, kUnlockedHeader);
            MapBuild(Kind(s, 4), s, false, 1, kLockedHeader);
            for (u32 k = 0; k < 5; ++k)
                KindFinish(Kind(s, k), k, k, 4);
        });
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

void BBMgr_Samsung_GBBM2_XSR::ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode,
                                             u8* data[MAX_SOCKET_NUM], ImagePageInfo&)
{
    const bool upcb = slot == 0;
    const u32 map = upcb ? 3 : 4;
    if (m_page_size == 512) {
        if (slot == 1)
            BlankGet(mode, data, DATA_MODE_PER_DUT);
        else
            SmallControlPage(upcb, map, page, mode, data);
        return;
    }
    // 1024 words: a blank page keeps 0xFF under its codes.
    if (slot == 1 || page >= 2) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    static const u8 kMChunk[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
                                   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ComposeEach(mode, data, false, [&](u32 s, const u8** sec, const u8** chk) {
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
    });
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        SectorCodes(m_comp[s]);
}
