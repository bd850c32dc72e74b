#include "schemes/soc/SkipMapScheme.h"

#include <cstdio>

void SkipMapScheme::SkipMapBuild()
{
    m_map.SkipRuleBuild(*this, ImageBlocks());
}

bool SkipMapScheme::ImageReaches(u32 s, u32 from) const
{
    for (u32 lb = 0; lb < ImageBlocks(); ++lb) {
        const u32 pb = m_map.Get(s, lb);
        if (pb != SocketBlockMap::NO_BLOCK && pb >= from && m_api_p->BlockSelectedGet(1, lb))
            return true;
    }
    return false;
}

bool SkipMapScheme::NoGoodBlocksReport(u32 s, const char* what)
{
    char line[96];
    std::snprintf(line, sizeof line, "No good blocks left for the %s on DUT%d \n", what,
                  static_cast<int>(SocketNumChange(s + 1)));
    return SocketFailReport(s, line);
}

void SkipMapScheme::ImagePageGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_map.Get(s, blk) == SocketBlockMap::NO_BLOCK && data[s] != nullptr) {
            mode = DATA_MODE_PER_DUT;
            data[s] = nullptr;
        }
    }
}
