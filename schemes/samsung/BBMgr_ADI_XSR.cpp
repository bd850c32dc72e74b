// "XSR with ADI solution": a boot area in blocks 0-7 whose first blocks take
// the boot code past bad blocks, an XSR area from block 8 with logical =
// physical block and bad blocks replaced from the reserve, and the reserve
// at the image's and the device's end holding the six control slots with
// the XSR partition-page set and an empty map sector.
#include <cstdio>

#include "bbm/RbaLayout.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/samsung/GbbmScheme.h"

namespace {
const u32 kBootArea = 8;
}

class BBMgr_ADI_XSR : public PiaScheme {
    BB_SCHEME(BBMgr_ADI_XSR, PiaScheme, 0xAC);

public:
    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    bool BadBlocksReadNotify() override;
    POOL_E Pool(u32 b) const override;
    bool InMap(bool unlockedArea, u32 b) const override;

    u32 m_dwBootLoaderBlks = 0;

protected:
    u32 LpcbNamedSlot() const override { return 5; }
    bool SecondMapKind() const override { return true; }
    void LargeSpareCode(const u8* main, u8* spare) override
    {
        AdiXsrGetECC(main, spare + 8, m_dev_word_size);
    }
};

void BBMgr_ADI_XSR::Initialize()
{
    m_slots = 6;
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    if (!PageGeometryCheck(true, true, true, true, nullptr))
        return;
    PartitionsUntilMissing();
    m_partition_num = m_part.count;
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    if (!ControlBuffersAlloc(6, &m_hsec))
        return;
    if (!RequiredSettingGet(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__) ||
        !RequiredSettingGet(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__) ||
        !RequiredSettingGet("BootCode SizeBlock", &m_dwBootLoaderBlks, __LINE__))
        return;
    char line[96];
    std::snprintf(line, sizeof line,
                  "m_usRBAStartNo=%d, m_usRBABlkAmount=%d m_dwBootLoaderBlks = %d",
                  static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount),
                  static_cast<int>(m_dwBootLoaderBlks));
    m_api_p->EvtLogPost(line);
    UnlockedStartSet(unlocked);
    if (!RbaLayoutCheck(*this, m_usRBAStartNo, m_usRBABlkAmount, 0, RBA_CHECKS_AT_END_NO_UBA,
                        __LINE__))
        return;
    const char* text = nullptr;
    if (m_usRBAStartNo + m_usRBABlkAmount != m_img_blocks)
        // The control slots are placed after the image and translated from
        // the reserve start: both must be the same block.
        text = "RBA area is not at the end of the device";
    else if (m_UnlockedAreaStartBlk < kBootArea)
        text = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        text = "Start of second partition overlaps with RBA area";
    else if (m_dwBootLoaderBlks > kBootArea - 1)
        text = "bootloader block size overlaps with XSR area";
    if (text != nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, text);
        return;
    }
    m_usUBABlkAmount = m_img_blocks - m_usRBABlkAmount;
    for (u32 b = m_dwBootLoaderBlks; b < kBootArea; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 b = m_usRBAStartNo; b < m_usRBAStartNo + 6; ++b)
        m_api_p->BlockSelectSet(1, b, 1);
    for (u32 b = m_usRBAStartNo + 6; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
}

GbbmScheme::POOL_E BBMgr_ADI_XSR::Pool(u32 b) const
{
    if (b < kBootArea)
        return POOL_NONE;
    return PiaScheme::Pool(b);
}

bool BBMgr_ADI_XSR::InMap(bool unlockedArea, u32 b) const
{
    return b >= kBootArea && PiaScheme::InMap(unlockedArea, b);
}

void BBMgr_ADI_XSR::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk < kBootArea && blk < NumBlocksProgGet()) {
        // The boot code moves past the socket's bad blocks.
        SkipRuleApply(blk, phys, 0);
        return;
    }
    PiaScheme::BlockNumTranslate(blk, phys);
}

bool BBMgr_ADI_XSR::BadBlocksReadNotify()
{
    dbgprintf("BBMgr_ADI_XSR::Initialize\n");
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 k = ListedBadCount(s, 0, kBootArea - 1);
        if (k <= kBootArea - m_dwBootLoaderBlks)
            continue;
        // Every bad block of the area takes a padding block.
        char line[128];
        std::snprintf(
            line, sizeof line,
            "There are too many bad blocks in BootLoader Area on the device need:%d blocks "
            "of padding on DUT%d \n",
            static_cast<int>(k), static_cast<int>(SocketNumChange(s + 1)));
        if (SocketFailReport(s, line))
            none_left = true;
    }
    if (none_left)
        return true;
    return PCBBufferGenerate();
}
