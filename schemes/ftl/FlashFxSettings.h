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

// The sector codes stored from spare byte `from` on, 3 bytes a 512-byte
// sector, and `trailing` bytes after them lie inside the spare area; else
// error 553 "Invalid setting for "ECC store from"". true = they fit.
inline bool EccStoreFits(BadBlockMgr& scheme, u32 from, u32 trailing, u16 line)
{
    const u64 end = static_cast<u64>(from) + 3 * (scheme.m_mainarea_sz_bytes / 512) + trailing;
    if (end <= scheme.m_spare_sz_bytes)
        return true;
    scheme.SchemeError(ERR_GENERAL, line, "Invalid setting for \"ECC store from\"");
    return false;
}

#endif
