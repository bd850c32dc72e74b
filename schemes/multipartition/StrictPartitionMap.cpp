#include "schemes/multipartition/StrictPartitionMap.h"

#include <cstdio>

#include "schemes/skip/SmpPartitionSkip.h"

void StrictPartitionMap::Initialize()
{
    m_dbg_level = 1;
    m_block_setting = BlockSettingDefault();
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_dbg_level);
    m_api_p->SFValueGet(BlockSettingName(), &m_block_setting);
    char line[120];
    std::snprintf(line, sizeof line, BuildLineFormat(), __DATE__, __TIME__,
                  static_cast<int>(m_block_setting), static_cast<int>(m_dbg_level));
    m_api_p->EvtLogPost(line);
    BadBlockMgr::Initialize();
    StrictMapSetUp();
}

void StrictPartitionMap::StrictMapSetUp()
{
    StrictPartitionsRead();
    m_part_used = 0;
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        if (IsPartitionUsed(p))
            m_part_used = p + 1;
    ImageBlocksSelect();
    MapsAlloc();
    StrictMarkArrayBuild();
}

void StrictPartitionMap::StrictPartitionsRead(const char* tooLong)
{
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!PartitionRead(p))
            return;
        const u32 start = m_part_start[p];
        const u32 end = m_part_end[p];
        const char* bad = nullptr;
        if (end == QMP_UNUSED) {
            // A used partition needs an End inside the device.
            if (start != QMP_UNUSED)
                bad = "Partition End Address exceeds device size.";
        } else if (end >= m_dev_blocks) {
            // An End equal to the block count lies beyond the device too.
            bad = "Partition End Address exceeds device size.";
        } else if (end < start) {
            bad = "Partition Start address exceeds end address.";
        } else if (m_part_span[p] < m_part_len[p]) {
            bad = tooLong;
        } else if (p > 0 && start <= m_part_end[p - 1]) {
            // An unused partition's End is -1: a used one after it overlaps.
            bad = "Partition overlap.";
        }
        if (bad != nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, bad);
            return;
        }
    }
}

void StrictPartitionMap::StrictMarkArrayBuild()
{
    const u32 entries = 64;
    if (m_bbmark_codes.Built())
        return;
    MarkSettings m;
    if (!MarkSettingsRead(*this, entries, m, "device data width specified nither 16 nor 8!?"))
        return;
    const u16 code = MarkCodeOf(*this, m);
    MarkCode table[3];
    u32 n = 0;
    if (m_dev_word_size == 1) {
        // 512-byte pages carry the factory mark in spare byte 5, larger
        // ones in byte 0.
        table[n++] = {m_page_size == 512 ? 5u : 0u, code};
    } else {
        table[n++] = {0, code};
        if (m_page_size == 256)
            table[n++] = {5, code};
    }
    if (m.valid != 0)
        table[n++] = {m.offset, code};
    m_bbmark_codes.Build(*this, entries, table, n, __LINE__);
}

void StrictPartitionMap::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk > m_dev_blocks - 1) {
        SchemeError(ERR_LAYOUT, __LINE__, "Wrong Block # Passed In");
        return;
    }
    m_blk_map.Lookup(blk, phys);
}

bool StrictPartitionMap::InPlace(u32) const
{
    return false;
}

bool StrictPartitionMap::InPlaceMap(u32, u32)
{
    return true;
}

bool StrictPartitionMap::StrictMapBlocks()
{
    bool noneLeft = false;
    m_none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* map = m_blk_map.Table(s);
        if (map == nullptr || m_bad_blk_table[s] == nullptr)
            continue;
        // Blocks outside the partitions stay on themselves.
        for (u32 b = 0; b < m_dev_blocks; ++b)
            map[b] = b;
        for (u32 p = 0; p < QMP_PARTITIONS; ++p)
            m_part_bad_cnt[s][p] = 0;
        for (u32 p = 0; p < m_part_used; ++p) {
            if (!IsPartitionUsed(p))
                continue;
            m_part_bad_cnt[s][p] = ListedBadCount(s, m_part_start[p], m_part_end[p]);
            if (InPlace(p)) {
                if (!InPlaceMap(s, p) && SocketFailReport(s, nullptr))
                    noneLeft = true;
                continue;
            }
            if (m_part_bad_cnt[s][p] > m_part_span[p] - m_part_len[p] &&
                PartitionShortReport(s, p, ShortOfBlocksText()))
                noneLeft = true;
            // A logical block that finds no good block before End gets none
            // rather than a block of what follows.
            PartitionBlocksMap(*this, s, m_part_start[p], m_part_end[p], m_part_start[p],
                               m_part_end[p], m_blk_map);
        }
    }
    return noneLeft || m_none_left;
}

bool StrictPartitionMap::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const bool noneLeft = StrictMapBlocks();
    MapReport();
    return noneLeft;
}

void StrictPartitionMap::MapReport()
{
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = MAX_SOCKET_NUM; s-- > 0;) {
        if (!(active & (1u << s)))
            continue;
        for (u32 p = 0; p < m_part_used; ++p)
            PrintPartitionTable(s, p);
    }
    for (u32 s = MAX_SOCKET_NUM; s-- > 0;)
        PrintMappedBlocks(s);
}

void StrictPartitionMap::PrintPartitionTable(u32 s, u32 p)
{
    char line[64];
    if (p == 0)
        m_api_p->EvtLogPost("Skt P StartB EndB Size BB");
    if (!IsPartitionUsed(p))
        return;
    std::snprintf(line, sizeof line, "%3X %1X %4d %4d %4d %4d",
                  static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(p),
                  static_cast<int>(m_part_start[p]), static_cast<int>(m_part_end[p]),
                  static_cast<int>(m_part_len[p]), static_cast<int>(m_part_bad_cnt[s][p]));
    m_api_p->EvtLogPost(line);
}

void StrictPartitionMap::PrintMappedBlocks(u32 s)
{
    MappedBlocksPrint(s, UNMOVED_AS_BLOCK);
}

void StrictPartitionMap::MappedBlocksPrint(u32 s, Unmoved unmoved)
{
    if (m_bad_blk_table[s] == nullptr)
        return;
    char line[64];
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max + 1;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = m_bad_blk_table[s][e].blk_num;
        const u32 to = m_blk_map.Get(s, b);
        if (to == b && unmoved == UNMOVED_LEFT_OUT)
            continue;
        if (to == b && unmoved == UNMOVED_NOT_USED)
            std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> Not used", skt,
                          static_cast<int>(b));
        else
            std::snprintf(line, sizeof line, "SKT:%d, Blocks mapped %d --> %d", skt,
                          static_cast<int>(b), static_cast<int>(to));
        m_api_p->EvtLogPost(line);
    }
}
