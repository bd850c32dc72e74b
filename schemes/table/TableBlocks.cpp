#include "schemes/table/TableBlocks.h"

#include <cstdio>

void TableBlockClashReport(BadBlockMgr& mgr, u32 s, u32 lb, u32 pb, bool* none_left)
{
    char text[96];
    std::snprintf(text, sizeof text, "Device failed due to data block %d on table block %d: skt:%d",
                  static_cast<int>(lb), static_cast<int>(pb), static_cast<int>(s));
    mgr.m_api_p->EvtLogPost(text);
    if (!mgr.m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
        *none_left = true;
}

bool PartitionImageBlock(const QmpPartitionMap& m, u32 lb)
{
    for (u32 p = 0; p < QmpPartitionMap::QMP_PARTITIONS; ++p)
        if (m.IsPartitionUsed(p) && lb >= m.m_part_start[p] &&
            lb - m.m_part_start[p] < m.m_part_len[p])
            return true;
    return false;
}
