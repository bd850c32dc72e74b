/*
 * Tests a device against the zone layout: one check refuses a device without a zone, the other
 * counts each socket's listed bad blocks zone by zone and fails the socket at its first zone over
 * the limit.
 */
#include "schemes/skip/ZonedSkip.h"

#include <cstdio>

void ZonedSkip::ZonesRequire(u16 line)
{
    if (m_zones == 0)
        SchemeError(553, line, "Device does not contain the correct number of blocks for this method");
}

bool ZonedSkip::ZoneLimitCheck(u32 limit)
{
    bool none_left = false;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 zone = 0; zone < m_zones; ++zone) {
            const u32 count =
                ListedBadCount(i, ZONE_BLOCKS * zone, ZONE_BLOCKS * zone + ZONE_BLOCKS - 1);
            if (count <= limit)
                continue;
            char text[80];
            std::snprintf(text, sizeof text, "Too many bad blocks in DUT%d (Zone %d: %d blks)",
                          static_cast<int>(i + 1), static_cast<int>(zone),
                          static_cast<int>(count));
            m_api_p->EvtLogPost(text);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1))
                none_left = true;
            // One report per socket is enough, and the next socket is still checked.
            break;
        }
    }
    return none_left;
}
