// "FlashFX Pro 3.0 with MarvelECC": the FlashFX 3.0 layout for a PXA3xx
// controller. The map is laid down block by block from the top of the
// device (the pair below the top run of bad blocks, then the replacements),
// and page 0 of each block-map block carries the controller's 6-byte
// Hamming code of every 512-byte sector at spare byte 40 on.
#include <cstdio>

#include "frame/LM_Phapi.h"
#include "schemes/ftl/BBMgr_Datalight_v3.h"
#include "schemes/ftl/FlashFxCodecs.h"
#include "schemes/soc/MonahansEcc.h"

namespace {
const u32 kEccFrom = 40;
}

class BBMgrDatalight_v3MVECC : public BBMgrDatalight_v3 {
    BB_SCHEME(BBMgrDatalight_v3MVECC, BBMgrDatalight_v3, 0x8E);

public:
    void Initialize() override;
    bool BMPBufferGenerate() override;

private:
    void SectorEccWrite(u8* page) const;
};

void BBMgrDatalight_v3MVECC::Initialize()
{
    BBMgrDatalight_v3::Initialize();
    // Every sector's code must lie inside the spare area.
    if (m_spare_sz_bytes < kEccFrom + 6 * (m_mainarea_sz_bytes / 512))
        SchemeError(ERR_LAYOUT, __LINE__, "Spare area too small for the sector ECC");
}

// The codes of the finished page; a 16-bit bus stores each byte pair
// exchanged, where the controller reads them.
void BBMgrDatalight_v3MVECC::SectorEccWrite(u8* page) const
{
    const u8 type = static_cast<u8>(m_dev_word_size);
    for (u32 j = 0; j < m_mainarea_sz_bytes / 512; ++j) {
        u8 ecc[6];
        ECC_Monahans_6BYTE(page + 512 * j, ecc, type);
        u8* at = page + m_mainarea_sz_bytes + kEccFrom + 6 * j;
        for (u32 b = 0; b < 6; ++b)
            at[b] = type == 2 ? ecc[b ^ 1u] : ecc[b];
    }
}

bool BBMgrDatalight_v3MVECC::BMPBufferGenerate()
{
    u32 rba = m_usRBAStartNo;
    InsertParityBit(rba, 1, 31);
    u16 count = static_cast<u16>(m_usRBABlkAmount);
    InsertParityBit(count, 1, 15);
    const bool noneLeft = PagesBuild(rba, count, nullptr, [this](u32 s, u32* map) {
        return SequentialMapBuild(s, map, 0, false);
    });
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_mapped[s]) {
            SectorEccWrite(m_bmp_buf[0][s]);
            SectorEccWrite(m_bmp_buf[1][s]);
        }
    }
    return noneLeft;
}
