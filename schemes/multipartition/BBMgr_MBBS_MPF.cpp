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
    char name[40];
    char text[80];
    for (u32 j = 0; j < 2; ++j) {
        m_bbs_part[j] = j;
        std::snprintf(name, sizeof name, "ALG_MBBS: BBS %u partition", static_cast<unsigned>(j));
        m_api_p->SFValueGet(name, &m_bbs_part[j]);
        m_api_p->BlockSelectCommit();
        // The groups index the table and follow one another, each with one
        // partition at least.
        if (m_bbs_part[j] >= QMP_PARTITIONS || (j == 1 && m_bbs_part[1] <= m_bbs_part[0])) {
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
    NonImageBlocksDeselect();
    MapsAlloc();
    MarkArrayBuild(MarkEntriesFromSpare());
}

void BBMgr_MBBS_MPF::MbbsPartitionsRead()
{
    char name[48];
    char text[96];
    for (u32 i = 0; i < QMP_PARTITIONS; ++i) {
        m_part_start[i] = m_part_end[i] = m_part_len[i] = m_part_span[i] = QMP_UNUSED;
        u32 start = 0, length = 0, size = 0;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Start", static_cast<unsigned>(i));
        if (!m_api_p->SFValueGet(name, &start))
            continue;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Length", static_cast<unsigned>(i));
        if (!m_api_p->SFValueGet(name, &length))
            continue;
        std::snprintf(name, sizeof name, "ALG_MBBS: Partition %u Size", static_cast<unsigned>(i));
        if (!m_api_p->SFValueGet(name, &size))
            continue;
        if (length > size) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition size too small for data.");
            return;
        }
        if (i >= 2 && start < m_part_start[i - 1] + m_part_span[i - 1]) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition overlap.");
            return;
        }
        // The partition's blocks index the maps: it must lie inside the
        // device and hold a block.
        if (start >= QMP_UNUSED || size == 0 || size > m_dev_blocks ||
            start > m_dev_blocks - size) {
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
        m_part_start[i] = start;
        m_part_len[i] = length;
        m_part_span[i] = size;
        m_part_end[i] = start + size - 1;
    }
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

bool BBMgr_MBBS_MPF::MapBlocks()
{
    bool noneLeft = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blk_map.Table(s) == nullptr || m_bad_blk_table[s] == nullptr)
            continue;
        m_blk_map.Clear(s);
        bool groupEnded = false;
        for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
            // A failed partition ends its group for the socket.
            if (p == m_bbs_part[0] + 1 || p == m_bbs_part[1] + 1)
                groupEnded = false;
            m_part_bad_cnt[s][p] = 0;
            if (!IsPartitionUsed(p) || groupEnded)
                continue;
            bool shortOf;
            if (p <= m_bbs_part[1]) {
                shortOf = !InPlaceMap(s, p, p <= m_bbs_part[0] ? 1 : 2);
                groupEnded = shortOf;
            } else {
                m_part_bad_cnt[s][p] = ListedBadCount(s, m_part_start[p], m_part_end[p]);
                shortOf = m_part_bad_cnt[s][p] > m_part_span[p] - m_part_len[p];
                PartitionBlocksMap(*this, s, m_part_start[p], m_part_end[p], m_part_start[p],
                                   m_part_end[p], m_blk_map);
            }
            if (!shortOf)
                continue;
            if (PartitionShortReport(s, p, SKT_SHORT_TEXT))
                noneLeft = true;
        }
    }
    return noneLeft;
}
