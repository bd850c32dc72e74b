#include "schemes/multipartition/MbbsPartitionMap.h"

#include <cstdio>

#include "platform/Runtime.h"

#include "schemes/skip/SmpPartitionSkip.h"

namespace {

void MbbsSettingName(char* out, size_t n, u32 p, const char* what)
{
    std::snprintf(out, n, "ALG_MBBS: Partition %d %s", static_cast<int>(p), what);
}

}  // namespace

void MbbsPartitionMap::MbbsPartitionsRead()
{
    char name[48];
    bool unusedSeen = false;
    u32 previousNext = 0;  // first block after the previous used partition
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        u32 start = 0, len = 0, size = 0;
        MbbsSettingName(name, sizeof name, p, "Start");
        bool used = m_api_p->SFValueGet(name, &start) != 0;
        MbbsSettingName(name, sizeof name, p, "Length");
        used = used && m_api_p->SFValueGet(name, &len) != 0;
        MbbsSettingName(name, sizeof name, p, "Size");
        used = used && m_api_p->SFValueGet(name, &size) != 0;
        if (!used) {
            m_part_start[p] = m_part_end[p] = m_part_len[p] = m_part_size[p] = QMP_UNUSED;
            m_part_span[p] = 0;
            unusedSeen = true;
            continue;
        }
        const char* bad = nullptr;
        if (unusedSeen)
            bad = "Start";
        else if (size == 0 || start >= m_dev_blocks || size > m_dev_blocks - start)
            bad = "Size";
        if (bad != nullptr) {
            char text[80];
            MbbsSettingName(name, sizeof name, p, bad);
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
        if (size < len) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition size too small for data.");
            return;
        }
        // Partition 1 may share blocks with partition 0: the later
        // partition's map overrides the earlier one's there.
        if (p >= 2 && start < previousNext) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition overlap.");
            return;
        }
        m_part_start[p] = start;
        m_part_len[p] = len;
        m_part_size[p] = size;
        m_part_span[p] = size;
        m_part_end[p] = start + size - 1;
        previousNext = start + size;
        dbgprintf("Partition %d Start 0x%X Length 0x%X Size 0x%X\n", static_cast<int>(p), start,
                  len, size);
    }
}

u32 MbbsPartitionMap::MbbsGroupEndRead(u32 j, u32 dflt)
{
    char name[40];
    std::snprintf(name, sizeof name, "ALG_MBBS: BBS %d partition", static_cast<int>(j));
    u32 v = dflt;
    m_api_p->SFValueGet(name, &v);
    return v;
}

bool MbbsPartitionMap::MbbsShortOfBlocks(u32 s, u32 p)
{
    char text[80];
    std::snprintf(text, sizeof text, SKT_SHORT_TEXT, static_cast<int>(p),
                  static_cast<int>(SocketNumChange(s + 1)));
    m_api_p->EvtLogPost(text);
    return m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1) != 0;
}

bool MbbsPartitionMap::MbbsSkipPartitionsMap(u32 s, u32 first)
{
    bool left = true;
    for (u32 p = first; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 bad = ListedBadCount(s, m_part_start[p], m_part_end[p]);
        if (bad > m_part_size[p] - m_part_len[p] && !MbbsShortOfBlocks(s, p))
            left = false;
        PartitionBlocksMap(*this, s, m_part_start[p], m_part_end[p], m_part_start[p], m_part_end[p],
                           m_blk_map);
    }
    return left;
}
