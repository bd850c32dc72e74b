#include "schemes/skip/SmpPartitionSkip.h"

#include <cstdio>
#include <cstring>

#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {

// "SMP Partition <j + 1> <what>"
void SmpSettingName(char* out, size_t size, u32 j, const char* what)
{
    std::snprintf(out, size, "SMP Partition %u %s", static_cast<unsigned>(j + 1), what);
}

}  // namespace

void PartitionBlocksMap(const BadBlockMgr& mgr, u32 s, u32 physStart, u32 physEnd, u32 logFirst,
                        u32 logLast, SocketBlockMap& map, u32 pairFirst, u32 pairLast)
{
    PartitionBlocksWalk([&mgr, s](u32 b) { return mgr.IsListedBad(s, b); }, s, physStart, physEnd,
                        logFirst, logLast, map, pairFirst, pairLast);
}

void PartitionNoBlockPagesDrop(const SocketBlockMap& map, u32 blocks, u32 blk,
                               BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (blk >= map.Blocks())
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (map.Table(s) == nullptr || map.Get(s, blk) < blocks)
            continue;
        SocketPageDrop(s, mode, data);
    }
}

void SocketPageDrop(u32 s, BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (s >= MAX_SOCKET_NUM)
        return;
    if (mode == BadBlockMgr::DATA_MODE_GANG) {
        for (int i = 1; i < MAX_SOCKET_NUM; ++i)
            data[i] = data[0];
        mode = BadBlockMgr::DATA_MODE_PER_DUT;
    }
    data[s] = nullptr;
}

void SmpPartitionSkip::PartitionsRead(bool bootLen)
{
    RequiredSettingGet("SMP Partition Number", &m_part_num, __LINE__);
    // The count indexes the partition tables.
    if (m_part_num > PartitionsMax()) {
        SchemeError(553, __LINE__, "Invalid setting for \"SMP Partition Number\"");
        return;
    }
    const u32 P = m_pages_per_blk;
    char name[40];
    char text[80];
    for (u32 j = 0; j < m_part_num; ++j) {
        u32 start = 0;
        u32 end = 0;
        u32 length = 0;
        SmpSettingName(name, sizeof name, j, "Start");
        RequiredSettingGet(name, &start, __LINE__);
        SmpSettingName(name, sizeof name, j, "End");
        RequiredSettingGet(name, &end, __LINE__);
        SmpSettingName(name, sizeof name, j, "Length");
        RequiredSettingGet(name, &length, __LINE__);

        m_part_start[j] = start / P;
        m_part_end[j] = end / P;
        m_part_len[j] = length / P + (length % P != 0 ? 1 : 0);
        m_part_span[j] = m_part_end[j] - m_part_start[j] + 1;
        // An end block equal to the device's block count lies beyond it too.
        if (m_part_end[j] >= m_dev_blocks) {
            SchemeError(553, __LINE__, "Partition End Address exceeds device size.");
            return;
        }
        // The walk of the selection and the maps need ascending partitions
        // that do not overlap, and each partition's data inside it; anything
        // else would put two logical blocks on one block or lose data.
        const char* bad = nullptr;
        if (m_part_start[j] >= m_dev_blocks || (j > 0 && m_part_start[j] <= m_part_end[j - 1]))
            bad = "Start";
        else if (m_part_end[j] < m_part_start[j])
            bad = "End";
        else if (m_part_len[j] > m_part_span[j] && !(bootLen && j == 0))
            bad = "Length";
        if (bad != nullptr) {
            SmpSettingName(name, sizeof name, j, bad);
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            SchemeError(553, __LINE__, text);
            return;
        }
    }
}

void SmpPartitionSkip::TailsDeselect(u32 first)
{
    for (u32 j = m_part_num; j-- > first;) {
        m_part_tail[j] = m_part_span[j] - m_part_len[j];
        for (u32 n = 0; n < m_part_tail[j]; ++n)
            m_api_p->BlockSelectSet(1, m_part_end[j] - n, 0);
    }
}

void SmpPartitionSkip::OutsideDeselect()
{
    u32 j = 0;
    for (u32 k = 0; k < m_dev_blocks; ++k) {
        if (j == m_part_num || m_part_start[j] > k) {
            m_api_p->BlockSelectSet(1, k, 0);
        } else {
            k = m_part_end[j];
            ++j;
        }
    }
}

void SmpPartitionSkip::MarkArrayBuild()
{
    SettingsMarkArrayBuild(*this, m_bbmark_codes, SMP_BBMARK_ENTRIES);
}

void SmpPartitionSkip::PartitionWalk(u32 s, u32 j)
{
    PartitionBlocksMap(*this, s, m_part_start[j], m_part_end[j], m_part_start[j], m_part_end[j],
                       m_blk_map);
}

bool SmpPartitionSkip::SocketMap(u32 s)
{
    bool noneLeft = false;
    char text[80];
    for (u32 j = 0; j < m_part_num; ++j)
        m_part_bad_cnt[s][j] = 0;
    for (u32 j = 0; j < m_part_num; ++j) {
        const u32 bad = ListedBadCount(s, m_part_start[j], m_part_end[j]);
        m_part_bad_cnt[s][j] = bad;
        if (bad > m_part_span[j] - m_part_len[j]) {
            std::snprintf(text, sizeof text, "Not enough blocks in partition %d on DUT%d \n",
                          static_cast<int>(j), static_cast<int>(SocketNumChange(s + 1)));
            m_api_p->EvtLogPost(text);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                noneLeft = true;
        }
        PartitionWalk(s, j);
    }
    return noneLeft;
}
