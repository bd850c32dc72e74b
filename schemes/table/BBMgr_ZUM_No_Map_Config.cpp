// "ZUM No Map Config style": the boot area with its top reserve, and a user
// limit on the bad blocks inside the area ("# of Allowable Bad Blocks in
// Boot Area", the reserve's size when not given).
#include <cstdio>

#include "schemes/table/ZumBootArea.h"

class BBMgrZUM_No_Map_Config : public ZumBootArea {
    BB_SCHEME(BBMgrZUM_No_Map_Config, ZumBootArea, 0xA9);

public:
    void Constructed() override
    {
        ZumBootArea::Constructed();
        m_allowed_bad = m_reserve_blocks;
    }
    void Initialize() override
    {
        ZumBootArea::Initialize();
        m_api_p->SFValueGet("# of Allowable Bad Blocks in Boot Area", &m_allowed_bad);
    }

    u32 m_allowed_bad = 0;

protected:
    bool OverLimitLine(u32 s, char* line, u32 len) override
    {
        const u32 c = ListedBadCount(s, 0, m_area_blocks - 1);
        if (c <= m_allowed_bad)
            return false;
        std::snprintf(line, len, "Too many bad blocks in Boot Storage Area of SKT%d (%d bad blks)",
                      static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(c));
        return true;
    }
};
