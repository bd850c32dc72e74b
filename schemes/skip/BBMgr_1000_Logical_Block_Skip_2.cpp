// "1000 Logical Block Skip 2.0": zoned skip placement; zone z holds logical
// blocks 1000z to 1000z + 999.
#include "schemes/skip/ZonedSkip.h"

class BBMgr_2_1000_LogBlock_Skip : public ZonedSkip {
    BB_SCHEME(BBMgr_2_1000_LogBlock_Skip, ZonedSkip, 0x36);

public:
    void Initialize() override
    {
        m_zones = static_cast<u16>(m_dev_blocks >> 10);
        ZonesRequire(__LINE__);
        BadBlockMgr::Initialize();
    }
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        const u32 zone = blk / ZONE_LOGICAL_BLOCKS;
        ZoneTranslate(zone, blk + ZONE_RESERVE * zone, phys);
    }
    u32 NumBlocksProgGet() override
    {
        const u32 room = ZonedBlocks();
        return m_img_blocks < room ? m_img_blocks : room;
    }
    // A zone with more bad blocks than its reserve would place its last
    // blocks on the next zone's first ones.
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify())
            return true;
        return ZoneLimitCheck(ZONE_RESERVE);
    }
};
