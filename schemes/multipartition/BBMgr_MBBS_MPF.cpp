#include "schemes/multipartition/BBMgr_MBBS_MPF.h"

#include <cstdio>

#include "schemes/skip/SmpPartitionSkip.h"

BB_SCHEME_SOURCE(BBMgr_MBBS_MPF, 0xF3);

BBMgr_MBBS_MPF::~BBMgr_MBBS_MPF()
{
    SchemeDtorLine("BBMgr_MBBS_MPF");
}

void BBMgr_MBBS_MPF::Initialize()
{
    BadBlockMgr::Initialize();
    MbbsPartitionsRead();
    char text[80];
    for (u32 j = 0; j < 2; ++j) {
        m_bbs_part[j] = MbbsGroupEndRead(j, j);
        m_api_p->BlockSelectCommit();
        // The groups index the table and follow one another, each with one
        // partition at least.
        if (m_bbs_part[j] >= QMP_PARTITIONS || (j == 1 && m_bbs_part[1] <= m_bbs_part[0])) {
            std::snprintf(text, sizeof text, "Invalid setting for \"ALG_MBBS: BBS %u partition\"",
                          static_cast<unsigned>(j));
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
    // A pair never reaches past End: a pair partition of an odd number of
    // blocks that its image fills has no place for its last image block on
    // any device.
    for (u32 p = m_bbs_part[0] + 1; p <= m_bbs_part[1]; ++p) {
        if (IsPartitionUsed(p) && m_part_size[p] % 2 != 0 && m_part_len[p] == m_part_size[p]) {
            std::snprintf(text, sizeof text,
                          "Invalid setting for \"ALG_MBBS: Partition %u Length\"",
                          static_cast<unsigned>(p));
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
    NonImageBlocksDeselect();
    MapsAlloc();
    MarkArrayBuild(MarkEntriesFromSpare());
}

bool BBMgr_MBBS_MPF::InPlaceMap(u32 s, u32 p, u32 step)
{
    bool good = false;
    // A pair stops at End: an odd last block is not programmed.
    for (u32 k = m_part_start[p]; k + step - 1 <= m_part_end[p]; k += step) {
        bool all = true;
        for (u32 n = 0; n < step; ++n)
            all = all && !IsListedBad(s, k + n);
        if (!all)
            continue;
        good = true;
        for (u32 n = 0; n < step; ++n)
            m_blk_map.Set(s, k + n, k + n);
    }
    return good;
}

bool BBMgr_MBBS_MPF::SocketMap(u32 s)
{
    bool noneLeft = false;
    BadCountsClear(s);
    // In place, then in pairs; a partition without a good block (pair) ends
    // its group for the socket.
    for (u32 g = 0; g < 2; ++g) {
        for (u32 p = g == 0 ? 0 : m_bbs_part[0] + 1; p <= m_bbs_part[g]; ++p) {
            if (!IsPartitionUsed(p) || InPlaceMap(s, p, g + 1))
                continue;
            if (!MbbsShortOfBlocks(s, p))
                noneLeft = true;
            break;
        }
    }
    if (!MbbsSkipPartitionsMap(s, m_bbs_part[1] + 1))
        noneLeft = true;
    return noneLeft;
}
