// "ZUM No Map style": the boot area with its top reserve; a socket with more
// bad blocks than the reserve is reported.
#include <cstdio>

#include "schemes/table/ZumBootArea.h"

class BBMgrZUM_No_Map : public ZumBootArea {
    BB_SCHEME(BBMgrZUM_No_Map, ZumBootArea, 0x7F);

protected:
    bool OverLimitLine(u32 s, char* line, u32 len) override
    {
        const u32 n = m_bad_blk_listed[s];
        if (n <= m_reserve_blocks)
            return false;
        std::snprintf(line, len, "Too many bad blocks in SKT%d (%d bad blks)",
                      static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(n));
        return true;
    }
};
