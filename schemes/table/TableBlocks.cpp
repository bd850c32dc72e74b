#include "schemes/table/TableBlocks.h"

#include <cstdio>

bool TableBlockClashFail(BadBlockMgr& mgr, const SocketBlockMap& map, u32 s, u32 tables_from,
                         const u32* tables, u32 n, bool* none_left)
{
    for (u32 lb = 0; lb < tables_from; ++lb) {
        const u32 pb = map.Get(s, lb);
        if (pb == SocketBlockMap::NO_BLOCK)
            continue;
        for (u32 k = 0; k < n; ++k) {
            if (pb != tables[k])
                continue;
            char text[96];
            std::snprintf(text, sizeof text,
                          "Device failed due to data block %d on table block %d: skt:%d",
                          static_cast<int>(lb), static_cast<int>(pb), static_cast<int>(s));
            mgr.m_api_p->EvtLogPost(text);
            if (!mgr.m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                *none_left = true;
            return true;
        }
    }
    return false;
}
