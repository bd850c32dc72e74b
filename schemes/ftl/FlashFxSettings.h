// Settings the FlashFX variants read alike.
#ifndef SCHEMES_FTL_FLASH_FX_SETTINGS_H
#define SCHEMES_FTL_FLASH_FX_SETTINGS_H

#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "nand_types.h"

// "ECC store from": the spare offset of the sector codes, accepted below
// spare bytes - 3 x sectors; a value at or past that is posted as a warning
// and the offset stays `offset`.
inline u16 EccStoreFromSetting(BadBlockMgr& scheme, u16 offset)
{
    const u32 limit = scheme.m_spare_sz_bytes - (scheme.m_mainarea_sz_bytes >> 9) * 3;
    u32 v = 0;
    if (!scheme.m_api_p->SFValueGet("ECC store from", &v))
        return offset;
    if (v < limit)
        return static_cast<u16>(v);
    char text[128];
    std::snprintf(text, sizeof text,
                  "WARNNING! The value %d of [ECC store from] is invalid, max #%d allowed\n",
                  static_cast<int>(v), static_cast<int>(limit - 1));
    scheme.m_api_p->EvtLogPost(text);
    return offset;
}

#endif
