// The fixed boot area of the "ZUM No Map" schemes: its size and the reserve
// at its top depend on the page geometry; every bad block below the reserve
// is replaced, on its socket, by a good reserve block taken from the top of
// the area downward. No table is written; the rest of the device is out of
// the program map.
#ifndef SCHEMES_TABLE_ZUM_BOOT_AREA_H
#define SCHEMES_TABLE_ZUM_BOOT_AREA_H

#include "bbm/SchemeKit.h"

class ZumBootArea : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void Constructed() override;
    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        m_blk_map.Lookup(blk, phys);
    }
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    u32 m_area_blocks = 0;
    u32 m_reserve_blocks = 0;
    SocketBlockMap m_blk_map;

protected:
    // The socket's line when it has more bad blocks than the scheme allows
    // (false = none).
    virtual bool OverLimitLine(u32 s, char* line, u32 len) = 0;
};

#endif
