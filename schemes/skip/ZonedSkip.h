// ZonedSkip: skip placement in zones of 1024 physical blocks that hold 1000
// logical blocks each; the last 24 blocks of a zone are its reserve. A bad
// block moves only the later blocks of its own zone.
#ifndef SCHEMES_SKIP_ZONED_SKIP_H
#define SCHEMES_SKIP_ZONED_SKIP_H

#include "schemes/skip/SkipSchemeBase.h"

class ZonedSkip : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;
    using SkipSchemeBase::BlockNumTranslate;

    enum : u32 { ZONE_BLOCKS = 1024, ZONE_LOGICAL_BLOCKS = 1000, ZONE_RESERVE = 24 };

    u16 m_zones = 0;

protected:
    // Error 553 when the device holds no whole zone.
    void ZonesRequire(u16 line);
    // The logical blocks all zones hold.
    u32 ZonedBlocks() const { return m_dev_blocks - ZONE_RESERVE * m_zones; }
    // Places a block of zone z whose place without bad blocks is `candidate`.
    void ZoneTranslate(u32 zone, u32 candidate, u32 phys[MAX_SOCKET_NUM])
    {
        SkipTranslate(candidate, phys, ZONE_BLOCKS * zone);
    }
    // Fails every socket with more than `limit` listed bad blocks in one
    // zone; true when no socket is left.
    bool ZoneLimitCheck(u32 limit);
};

#endif
