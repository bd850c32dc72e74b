// "1000 Logical Block Skip": zoned skip placement in which logical block 0
// stands in front of the zones, so zone 0 holds logical blocks 0 to 1000 and
// zone z > 0 holds 1000z + 1 to 1000z + 1000.
#include "schemes/skip/ZonedSkip.h"

namespace {
// A zone with more bad blocks than this would push its blocks into the next.
const u32 kZoneBadMax = 22;
// The target moves the mark to spare byte 53 on 2048-word pages.
const u32 kMovedMarkOffset = 53;
}  // namespace

class BBMgr_1000_Logical_Block_Skip : public ZonedSkip {
    BB_SCHEME(BBMgr_1000_Logical_Block_Skip, ZonedSkip, 0x15);

public:
    void Constructed() override
    {
        ZonedSkip::Constructed();
        m_zones = static_cast<u16>(m_dev_blocks >> 10);
        u32 moved = 0;
        if (m_api_p->SFValueGet("Bad Block Marker Offset", &moved) && moved == 1) {
            if (m_page_size != 2048)
                SchemeError(553, __LINE__, "Invalid setting for \"BB Marker Offset\"");
            else
                m_bbmark_offset = kMovedMarkOffset;
        }
    }

    void Initialize() override
    {
        ZonesRequire(__LINE__);
        BadBlockMgr::Initialize();
    }
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        if (blk == 0) {
            ZoneTranslate(0, 0, phys);
            return;
        }
        const u32 zone = (blk - 1) / ZONE_LOGICAL_BLOCKS;
        ZoneTranslate(zone, zone > 0 ? blk + ZONE_RESERVE * zone - 1 : blk, phys);
    }
    u32 NumBlocksProgGet() override
    {
        const u32 room = ZonedBlocks() + 1;
        return m_img_blocks < room ? m_img_blocks : room;
    }
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        return ZoneLimitCheck(kZoneBadMax);
    }
};
