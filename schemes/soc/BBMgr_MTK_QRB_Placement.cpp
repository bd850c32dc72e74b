// The MTK QRB scheme's block placement, per socket: the FMD4 layout (code
// partitions by the skip rule and chained through their reserves, the
// file system in 256-block regions) or the FMD5 one (the image's block-map
// table and remap regions), each socket checked and failed on its own.
#include "schemes/soc/BBMgr_MTK_QRB.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "schemes/soc/BBMgr_MTK_QRB_Shared.h"
#include "schemes/soc/MtkPlacement.h"

namespace {
const u32 kNoBlock = SocketBlockMap::NO_BLOCK;
}  // namespace

using mtk_qrb::kBadTable;

void BBMgr_MTK_QRB::SocketFail(u32 s, const char* line, bool& noneLeft)
{
    m_failed[s] = true;
    if (SocketFailReport(s, line))
        noneLeft = true;
}

bool BBMgr_MTK_QRB::SocketFailf(u32 s, bool& noneLeft, const char* format, ...)
{
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    SocketFail(s, line, noneLeft);
    return false;
}

void BBMgr_MTK_QRB::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    m_dwBlockMap.Lookup(blk, phys);
    if (phys[0] == kNoBlock)
        QRB_DEBUG("unused %d blk has called\n", static_cast<int>(blk));
}

bool BBMgr_MTK_QRB::BadBlocksReadNotify()
{
    QRB_DEBUG("BBMgr_MTK_QRB: BadBlocksReadNotify\n");
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    char line[112];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        m_failed[s] = false;
    if (m_fs_used && Format() != 1) {
        const u32 allowed = kMtkRegionCapacity * m_region_num - m_logical_blk_num;
        for (u32 s = 0; s < MAX_SOCKET_NUM && m_fs_blocks > 0; ++s) {
            const u32 area = ListedBadCount(s, m_FS_Start_P, m_FS_Start_P + m_fs_blocks - 1);
            if (area > allowed)
                SocketFailf(
                    s, noneLeft,
                    "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                    static_cast<int>(area), static_cast<int>(SocketNumChange(s + 1)),
                    static_cast<int>(allowed));
        }
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM && !noneLeft; ++s) {
        if (m_failed[s] || m_dwBlockMap.Table(s) == nullptr)
            continue;
        m_dwBlockMap.Clear(s);
        const bool placed = Fmd5() ? Fmd5Map(s, noneLeft) : Fmd4Map(s, noneLeft);
        if (placed && !MtkPlacementOk(*this, s, m_dwBlockMap, line, sizeof line))
            SocketFail(s, line, noneLeft);
    }
    if (!noneLeft)
        ExHeadersMake();
    return noneLeft;
}

// Every block of a code partition must have landed; the highest code block
// must lie below the file-system area, whose first block is region 0's.
bool BBMgr_MTK_QRB::CodeTopCheck(u32 s, bool& noneLeft)
{
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        for (u32 k = 0; IsCode(i) && k < m_size[i]; ++k) {
            if (m_dwBlockMap.Get(s, m_start[i] + k) == kNoBlock)
                return PartitionShort(s, i, noneLeft);
        }
    }
    if (!m_fs_used || Fmd5())
        return true;
    u32 top = 0;
    if (MtkHighestBlock(m_dwBlockMap, s, m_FS_Start, top) && top >= m_FS_Start_P)
        return FsStartLate(s, top, noneLeft);
    return true;
}

bool BBMgr_MTK_QRB::PartitionShort(u32 s, u32 i, bool& noneLeft)
{
    return SocketFailf(s, noneLeft, "Not enough blocks for partition %d on DUT%d\n",
                       static_cast<int>(i), static_cast<int>(SocketNumChange(s + 1)));
}

bool BBMgr_MTK_QRB::FsStartLate(u32 s, u32 blk, bool& noneLeft)
{
    return SocketFailf(s, noneLeft, "FS Image start after %d, on DUT%d, currently %d \n",
                       static_cast<int>(m_FS_Start_P), static_cast<int>(SocketNumChange(s + 1)),
                       static_cast<int>(blk));
}

bool BBMgr_MTK_QRB::Fmd4Map(u32 s, bool& noneLeft)
{
    QRB_DEBUG("BBMgr_MTK_QRB: FMD4MapBlocks\n");
    const u32 n = m_num_code_partitions;
    const u32 F = Format() == 2 ? 2 : 4;
    u32 H = n;
    if (Format() != 3) {
        for (u32 i = F; i < n && H == n; ++i) {
            if (m_dwPartitionMaxblocks[i] != 0)
                H = i;
        }
    }
    const u32 L = H < n ? m_start[H] : m_FS_Start;
    u32 shiftFrom = L;
    if (Format() == 1 && 3 < n && IsCode(3) && m_start[3] < L)
        shiftFrom = m_start[3];
    const u32 end = Format() == 3 ? m_FS_Start : L;
    for (u32 a = m_header_blk; a < end && a < m_dev_blocks; ++a) {
        const u32 k = a - m_header_blk + (a >= shiftFrom ? 5 : 0);
        m_dwBlockMap.Set(s, a, MtkSkipFrom(*this, s, k, 0));
    }
    if (Format() != 3 && H < n) {
        for (u32 b = L; b < m_FS_Start; ++b)
            m_dwBlockMap.Set(s, b, kNoBlock);
        MtkChain(*this, s, m_dwBlockMap, m_start, m_size, m_dwPartitionMaxblocks, H, n);
    }
    // The blocks after a code partition up to the next are not programmed.
    for (u32 i = 0; i < n; ++i) {
        if (!IsCode(i))
            continue;
        const u32 next = i + 1 < n ? m_start[i + 1] : m_FS_Start;
        for (u32 b = m_start[i] + m_size[i]; b < next && b < m_dev_blocks; ++b)
            m_dwBlockMap.Set(s, b, kNoBlock);
    }
    if (!CodeTopCheck(s, noneLeft))
        return false;
    if (!m_fs_used)
        return true;
    QRB_DEBUG("m_FS_Start_L  = %d, m_logical_blk_num = %d, m_FS_Start_P  = %d\n",
              static_cast<int>(m_FS_Start), static_cast<int>(m_logical_blk_num),
              static_cast<int>(m_FS_Start_P));
    const MtkRegionArea area = {
        m_FS_Start_P,  m_FS_Start, m_logical_blk_num, m_region_num, m_FS_Start + m_logical_blk_num,
        m_fill.data(), m_quiet};
    char line[96];
    if (!MtkRegionsPlace(*this, s, area, m_dwBlockMap, m_bad_in_region, line, sizeof line)) {
        SocketFail(s, line, noneLeft);
        return false;
    }
    return true;
}

bool BBMgr_MTK_QRB::Fmd5Map(u32 s, bool& noneLeft)
{
    QRB_DEBUG("BBMgr_MTK_QRB: FMD5MapBlocks\n");
    const int dut = static_cast<int>(SocketNumChange(s + 1));
    m_table_index.Clear(s);
    for (u32 k = 0; k < m_size[0]; ++k)
        m_dwBlockMap.Set(s, m_header_blk + k, MtkSkipFrom(*this, s, k, 0));
    // The table position after the boot partition's last block; the
    // searches end with the image.
    u32 pos = 0;
    if (m_size[0] > 0) {
        const u32 last = m_dwBlockMap.Get(s, m_header_blk + m_size[0] - 1);
        u32 v = 0;
        for (;;) {
            if (!BlockMapEntry(pos, v))
                return SocketFailf(s, noneLeft, "No block-map table entry for block %d on DUT%d\n",
                                   static_cast<int>(last), dut);
            ++pos;
            if (v == last)
                break;
        }
    }
    QRB_DEBUG("remap_idx = %d, m_dwPartitionStartBlock[1] = %d, fs_start_blk = %d \n",
              static_cast<int>(pos), static_cast<int>(m_start[1]), static_cast<int>(m_FS_Start));
    for (u32 i = 1; i < m_num_code_partitions; ++i) {
        if (!IsCode(i))
            continue;
        if (i >= 2 && m_dwPartitionMaxblocks[i - 1] != 0)
            pos = m_table_index.Get(s, m_start[i - 1]) + m_dwPartitionMaxblocks[i - 1];
        if (i == 3 && m_start[3] == m_start[2] + m_size[2])
            pos += 5;
        for (u32 k = 0; k < m_size[i]; ++k) {
            u32 v = 0;
            for (;;) {
                if (!BlockMapEntry(pos, v))
                    return PartitionShort(s, i, noneLeft);
                if (v >= m_dev_blocks) {
                    SchemeError(ERR_LAYOUT, __LINE__, kBadTable);
                    return false;
                }
                if (!IsListedBad(s, v))
                    break;
                ++pos;
            }
            m_dwBlockMap.Set(s, m_start[i] + k, v);
            m_table_index.Set(s, m_start[i] + k, pos);
            ++pos;
        }
    }
    if (!CodeTopCheck(s, noneLeft))
        return false;
    if (!m_fs_used)
        return true;
    if (ClearsRemapsInMapping())
        m_remaps[s].clear();
    for (u32 R = 0; R < m_regions.size(); ++R) {
        const Region& r = m_regions[R];
        const u32* w = r.words;
        const u32 G = w[1];
        QRB_DEBUG("Region.GroupNum = %d\n", static_cast<int>(G));
        std::vector<u32> next(G, w[5]);
        for (u32 j = 0; j < w[3]; ++j) {
            const u32 e = r.entries[j];
            u32 blk = e >> 8;
            while (IsListedBad(s, blk)) {
                const u32 g = e & 0xFF;
                while (next[g] < w[2] && (r.entries[next[g]] & 0xFF) != g)
                    ++next[g];
                if (next[g] >= w[2] || m_remaps[s].size() >= m_blk_bad_max)
                    return SocketFailf(s, noneLeft,
                                       "Not enough reserve blocks in region %d on DUT%d\n",
                                       static_cast<int>(R), dut);
                blk = r.entries[next[g]] >> 8;
                m_remaps[s].push_back({R, j, g, next[g] / G + 1, next[g] / G});
                ++next[g];
            }
            m_dwBlockMap.Set(s, r.table_blk() + 1 + j, blk);
            if (R == 0 && j == 0 && blk < m_FS_Start_P)
                return FsStartLate(s, blk, noneLeft);
        }
        // The mapping table block: the highest good slot-0 entry above the
        // reserve in use.
        u32 i = w[2] - 1;
        u32 taken = kNoBlock;
        for (;;) {
            while (i > next[0] && IsListedBad(s, r.entries[i] >> 8))
                --i;
            if (i <= next[0])
                return SocketFailf(
                    s, noneLeft,
                    "Found too many bad blocks on DUT%d, Can not allocate FS remap block \n", dut);
            const u32 e = r.entries[i--];
            if ((e & 0xFF) == 0) {
                taken = e >> 8;
                break;
            }
        }
        m_dwBlockMap.Set(s, r.table_blk(), taken);
        QRB_DEBUG("FS map block : m_dwBlockMap[%d][%d] = %d  \n", static_cast<int>(s),
                  static_cast<int>(r.table_blk()), static_cast<int>(taken));
    }
    return true;
}
