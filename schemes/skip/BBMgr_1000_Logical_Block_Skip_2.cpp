// "1000 Logical Block Skip 2.0": zoned skip placement; zone z holds logical
// blocks 1000z to 1000z + 999.
#include "platform/Runtime.h"
#include "schemes/skip/ZonedSkip.h"

namespace {
const char* const kFile = "BBMgr_1000_Logical_Block_Skip_2";
}

class BBMgr_2_1000_LogBlock_Skip : public ZonedSkip {
public:
    using ZonedSkip::ZonedSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_2_1000_LogBlock_Skip>(p);
    }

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
    ~BBMgr_2_1000_LogBlock_Skip() override { dbgprintf("BBMgr_2_1000_LogBlock_Skip: dtor\n"); }

protected:
    const char* SchemeFile() const override { return kFile; }
};

BB_SCHEME_REGISTRATION("1000 Logical Block Skip 2.0", kFile, 0x36,
                       BBMgr_2_1000_LogBlock_Skip::Construct)
