// "1000 Logical Block Skip": zoned skip placement in which logical block 0
// stands in front of the zones, so zone 0 holds logical blocks 0 to 1000 and
// zone z > 0 holds 1000z + 1 to 1000z + 1000.
#include "platform/Runtime.h"
#include "schemes/skip/ZonedSkip.h"

namespace {
const char* const kFile = "BBMgr_1000_Logical_Block_Skip";
// A zone with more bad blocks than this would push its blocks into the next.
const u32 kZoneBadMax = 22;
// The target moves the mark to spare byte 53 on 2048-word pages.
const u32 kMovedMarkOffset = 53;
}

class BBMgr_1000_Logical_Block_Skip : public ZonedSkip {
public:
    BBMgr_1000_Logical_Block_Skip(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk,
                                  u32 blk_bad_max, u32 page_size, u32 spare_size,
                                  FlashProgAPI* api_p, u8 bus_width, u64 die_avail_beg,
                                  u64 die_img_beg, u64 die_avail_end, u64 die_img_end,
                                  u64 dev_avail_size, u32 bbmark_offset)
        : ZonedSkip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size,
                    api_p, bus_width, die_avail_beg, die_img_beg, die_avail_end, die_img_end,
                    dev_avail_size, bbmark_offset)
    {
        m_zones = static_cast<u16>(m_dev_blocks >> 10);
        u32 moved = 0;
        if (m_api_p->SFValueGet("Bad Block Marker Offset", &moved) && moved == 1) {
            if (m_page_size != 2048)
                m_api_p->ExceptionThrow(553, __LINE__, kFile,
                                        "Invalid setting for \"BB Marker Offset\"");
            else
                m_bbmark_offset = kMovedMarkOffset;
        }
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_1000_Logical_Block_Skip>(p);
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
    ~BBMgr_1000_Logical_Block_Skip() override
    {
        dbgprintf("BBMgr_1000_Logical_Block_Skip: dtor\n");
    }

protected:
    const char* SchemeFile() const override { return kFile; }
};

BB_SCHEME_REGISTRATION("1000 Logical Block Skip", kFile, 0x15,
                       BBMgr_1000_Logical_Block_Skip::Construct)
