#include "schemes/soc/BBMgr_MTK_QRB.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "platform/Runtime.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/soc/MtkPlacement.h"

BB_SCHEME_SOURCE(BBMgr_MTK_QRB, 0xB2);

// The scheme's own debug lines; V306 writes none of them.
#define QRB_DEBUG(...)              \
    do {                            \
        if (!m_quiet)               \
            dbgprintf(__VA_ARGS__); \
    } while (0)

namespace {
const u32 kNoBlock = SocketBlockMap::NO_BLOCK;
const char kBadTable[] = "bad block-map table";
}  // namespace

BBMgr_MTK_QRB::~BBMgr_MTK_QRB()
{
    if (!m_quiet)
        SchemeDtorLine("BBMgr_MTK_QRB");
}

void BBMgr_MTK_QRB::Constructed()
{
    BBMgr_Qualcomm::Constructed();
    m_quiet = Quiet();
    QRB_DEBUG("BBMgr_MTK_QRB: ctor\n");
}

u32 BBMgr_MTK_QRB::ImageU32(u64 offset, bool& ok)
{
    u8 raw[4] = {0, 0, 0, 0};
    void* dst = raw;
    ok =
        offset + 4 <= 0xFFFFFFFFull && m_api_p->ImageBufGet(static_cast<u32>(offset), &dst, 4) == 4;
    // On a 16-bit bus the image holds each word as the page buffers do.
    if (m_dev_word_size == 2)
        PageSwap16(raw, 4, 2);
    return GetLe32(raw);
}

bool BBMgr_MTK_QRB::BlockMapEntry(u32 n, u32& value)
{
    const u64 off = static_cast<u64>(m_map_offset) + 4 + 4ull * n;
    bool ok = false;
    value = ImageU32(off + off / m_mainarea_sz_bytes * m_spare_sz_bytes, ok);
    return ok;
}

u32 BBMgr_MTK_QRB::TableValue(u32 s, u32 blk) const
{
    return Fmd5() ? m_table_index.Get(s, blk) : m_dwBlockMap.Get(s, blk);
}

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

void BBMgr_MTK_QRB::SettingsRead()
{
    m_fmd_version = m_ecc_version = m_Feature = m_map_offset = 0;
    m_api_p->SFValueGet("FMD Version", &m_fmd_version);
    m_api_p->SFValueGet("ECC Version", &m_ecc_version);
    m_api_p->SFValueGet("Feature set", &m_Feature);
    m_api_p->SFValueGet("Map Table Offset", &m_map_offset);
    QRB_DEBUG("m_Feature = 0x%4X\n", m_Feature);
    QRB_DEBUG("FMD Version = 0x%4X\n", m_fmd_version);
    // Format 0 has no list block and, with FMD4, no code placement.
    if (Format() == 0) {
        SchemeError(ERR_GENERAL, __LINE__, "Parameter out of range: Feature set");
        return;
    }
    m_fs_used = false;
    m_FS_Start = m_dev_blocks;
    if (Format() == 1) {
        u32 ex = 0;
        m_api_p->SFValueGet("Ex-Header Block", &ex);
        m_ex_header0 = ex & 0xFFFF;
        m_ex_header1 = ex >> 16;
        m_api_p->SFValueGet("Ex-Header Addr", &m_ex_addr);
        QRB_DEBUG("m_ex_header0 = 0x%4X\n", m_ex_header0);
        QRB_DEBUG("m_ex_header1 = 0x%4X\n", m_ex_header1);
        QRB_DEBUG("m_ex_addr = 0x%4X\n", m_ex_addr);
    } else {
        // Without the setting there is no file-system area.
        u32 fs = kUnused;
        m_api_p->SFValueGet("FielSystem Start Block", &fs);
        if (fs != kUnused) {
            m_fs_used = true;
            m_FS_Start = fs;
            bool ok = false;
            m_logical_blk_num = ImageU32(m_map_offset, ok);
            if (!ok) {
                SchemeError(ERR_LAYOUT, __LINE__, kBadTable);
                return;
            }
            m_FS_Start_P = m_fs_blocks = 0;
            m_api_p->SFValueGet("FielSystem Start Physical Block", &m_FS_Start_P);
            m_api_p->SFValueGet("FileSystem Physical number of Blocks", &m_fs_blocks);
            m_region_num = m_fs_blocks / kMtkRegionBlocks;
        }
    }
    m_max_parts = 0;
    if (!m_api_p->SFValueGet("Max Partitions", &m_max_parts) || m_max_parts == 0) {
        SchemeError(ERR_GENERAL, __LINE__, "Image Error: Number of Partitions set to 0.");
        return;
    }
    if (m_max_parts > kParts) {
        SchemeError(ERR_GENERAL, __LINE__, "Parameter out of range: Max Partitions");
        return;
    }
    m_num_code_partitions = Format() == 1 ? 0 : m_max_parts;
    bool fsFound = false;
    char name[48];
    u32* const dest[4] = {m_start, m_size, m_attr, m_dwPartitionMaxblocks};
    const char* const what[4] = {"Start", "Size", "Attribute", "Max Blks"};
    for (u32 i = 0; i < m_max_parts; ++i) {
        for (u32 k = 0; k < 4; ++k) {
            dest[k][i] = 0;
            std::snprintf(name, sizeof name, "MTK Partition %d %s", static_cast<int>(i), what[k]);
            m_api_p->SFValueGet(name, &dest[k][i]);
        }
        if (m_start[i] > m_dev_blocks && m_start[i] != kUnused) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition Address exceeds device size.");
            return;
        }
        if (Format() == 1 && !fsFound && (m_attr[i] & 0x04)) {
            fsFound = true;
            m_num_code_partitions = i;
            m_fs_used = true;
        }
        QRB_DEBUG("m_dwPartitionMaxblocks[%d] = %4X, MFlash = %X\n", static_cast<int>(i),
                  m_dwPartitionMaxblocks[i], m_attr[i] & 1u);
    }
    m_header_blk = m_start[0];
    m_num_fs_partitions = m_max_parts - m_num_code_partitions;
    if (Format() == 1 && m_fs_used)
        m_FS_Start = m_start[m_num_code_partitions];
    QRB_DEBUG("max_partitions = %d, m_num_code_partitions = %d, m_num_fs_partitions = %d\n",
              static_cast<int>(m_max_parts), static_cast<int>(m_num_code_partitions),
              static_cast<int>(m_num_fs_partitions));
}

// Everything a setting or the image places must lie inside the device.
void BBMgr_MTK_QRB::LayoutCheck()
{
    char text[96];
    if (m_header_blk >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "Parameter out of range: MTK Partition 0 Start");
        return;
    }
    for (u32 i = 0; i < m_max_parts; ++i) {
        if (m_start[i] == kUnused || static_cast<u64>(m_start[i]) + m_size[i] <= m_dev_blocks)
            continue;
        std::snprintf(text, sizeof text, "Parameter out of range: MTK Partition %d Size",
                      static_cast<int>(i));
        SchemeError(ERR_GENERAL, __LINE__, text);
        return;
    }
    if (!m_fs_used)
        return;
    if (m_FS_Start >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__,
                    Format() == 1 ? "Parameter out of range: MTK Partition Start"
                                  : "Parameter out of range: FielSystem Start Block");
        return;
    }
    if (Fmd5())
        return;
    // FMD4 knows no file-system layout in format 1.
    if (Format() == 1) {
        SchemeError(ERR_GENERAL, __LINE__, "Format 3 does not use FMD4x \n");
        return;
    }
    if (static_cast<u64>(m_FS_Start_P) + m_fs_blocks > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__,
                    "Parameter out of range: FileSystem Physical number of Blocks");
        return;
    }
    if (m_logical_blk_num > static_cast<u64>(kMtkRegionCapacity) * m_region_num ||
        static_cast<u64>(m_FS_Start) + m_logical_blk_num + m_region_num > m_dev_blocks)
        SchemeError(ERR_LAYOUT, __LINE__, kBadTable);
}

// FMD4: the fill position of every file-system block, and the pattern page
// that precedes the block-map table.
void BBMgr_MTK_QRB::FillRead()
{
    m_fill.assign(m_logical_blk_num, 0);
    u32 prev = 0;
    for (u32 j = 0; j < m_logical_blk_num; ++j) {
        bool ok = false;
        const u32 v = ImageU32(static_cast<u64>(m_map_offset) + 4 + 4ull * j, ok);
        if (!ok || v < prev || v >= static_cast<u64>(kMtkRegionCapacity) * m_region_num) {
            SchemeError(ERR_LAYOUT, __LINE__, kBadTable);
            return;
        }
        m_fill[j] = prev = v;
    }
    m_pattern_data.assign(m_page_buf_sz_bytes, 0xFF);
    void* dst = m_pattern_data.data();
    if (m_map_offset < m_page_sz_bytes ||
        m_api_p->ImageBufGet(m_map_offset - m_page_sz_bytes, &dst, m_page_sz_bytes) !=
            m_page_sz_bytes) {
        SchemeError(ERR_LAYOUT, __LINE__, kBadTable);
        return;
    }
    QRB_DEBUG("Make m_pattern_data : %4X\n", m_map_offset - m_page_sz_bytes);
}

// FMD5: the remap regions of every file-system disk, each read and checked
// once; the reserve blocks before a region's mapping table block are not
// programmed.
void BBMgr_MTK_QRB::MakeFSData()
{
    QRB_DEBUG("BBMgr_MTK_QRB: MakeFSData\n");
    m_regions.clear();
    const u64 blockBytes = static_cast<u64>(m_pages_per_blk) * m_page_sz_bytes;
    struct Disk {
        u32 start, blocks;
    };
    std::vector<Disk> disks;
    if (Format() == 1) {
        for (u32 i = m_num_code_partitions; i < m_max_parts; ++i) {
            if (m_start[i] != kUnused)
                disks.push_back({m_start[i], m_size[i]});
        }
    } else {
        disks.push_back({m_FS_Start, m_logical_blk_num});
    }
    for (const Disk& d : disks) {
        QRB_DEBUG("disk_start = %d, disk_num_blks = %d, \n", static_cast<int>(d.start),
                  static_cast<int>(d.blocks));
        for (u64 o = 0; o < d.blocks;) {
            Region r;
            r.header_blk = static_cast<u32>(d.start + o);
            const u64 at = r.header_blk * blockBytes;
            bool ok = r.header_blk < m_dev_blocks;
            for (u32 w = 0; w < 8 && ok; ++w)
                r.words[w] = ImageU32(at + 4 * w, ok);
            const u32* w = r.words;
            // A region must lie in the device, its groups and reserve
            // inside its table, its mapping table inside its block.
            ok = ok && w[1] != 0 && w[1] <= 256 && w[2] != 0 && w[2] <= m_dev_blocks &&
                 w[3] <= w[2] && w[5] <= w[2] &&
                 static_cast<u64>(r.header_blk) + w[0] + w[3] + 1 <= m_dev_blocks &&
                 w[7] <= m_pages_per_blk * m_mainarea_sz_bytes;
            for (u32 i = 0; ok && i < w[2]; ++i) {
                const u32 e = ImageU32(at + 48 + 4ull * i, ok);
                ok = ok && (e >> 8) < m_dev_blocks && (e & 0xFF) < w[1];
                r.entries.push_back(e);
            }
            if (!ok) {
                SchemeError(ERR_LAYOUT, __LINE__, kBadTable);
                return;
            }
            for (u32 b = 0; b < w[0]; ++b)
                m_api_p->BlockSelectSet(1, r.header_blk + b, 0);
            m_api_p->BlockSelectCommit();
            m_api_p->BlockSelectSet(1, r.table_blk(), 1);
            m_api_p->BlockSelectCommit();
            o += static_cast<u64>(w[0]) + w[3] + 1;
            QRB_DEBUG("logical_blk_idx = %d \n", static_cast<int>(o));
            m_regions.push_back(r);
        }
    }
    m_region_num = static_cast<u32>(m_regions.size());
    QRB_DEBUG("m_region_num = %d \n", static_cast<int>(m_region_num));
}

void BBMgr_MTK_QRB::SelectionEdit()
{
    for (u32 b = 0; b < m_header_blk; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    QRB_DEBUG("header_blk = %d does not programmed\n", static_cast<int>(m_header_blk));
    m_api_p->BlockSelectCommit();
    if (m_fs_used) {
        if (Fmd5()) {
            QRB_DEBUG("Make MakeFSData\n");
            MakeFSData();
        } else {
            for (u32 k = 0; k < m_region_num; ++k) {
                QRB_DEBUG("pattern block %d programmed\n",
                          static_cast<int>(m_FS_Start + m_logical_blk_num + k));
                m_api_p->BlockSelectSet(1, m_FS_Start + m_logical_blk_num + k, 1);
            }
            m_api_p->BlockSelectCommit();
            for (u32 b = m_FS_Start + m_logical_blk_num + m_region_num; b < m_dev_blocks; ++b)
                m_api_p->BlockSelectSet(1, b, 0);
            m_api_p->BlockSelectCommit();
        }
    }
    for (u32 i = 0; i < m_num_code_partitions; ++i) {
        if (!IsCode(i))
            continue;
        QRB_DEBUG("m_dwPartitionStartBlock %d programmed\n", static_cast<int>(m_start[i]));
        m_api_p->BlockSelectSet(1, m_start[i], 1);
        const u32 end = m_start[i] + m_size[i];
        u32 next = i + 1 < m_num_code_partitions ? m_start[i + 1] : m_FS_Start;
        next = next < m_dev_blocks ? next : m_dev_blocks;
        QRB_DEBUG("part_end = %d ~ next_st = %d does not programmed\n", static_cast<int>(end),
                  static_cast<int>(next));
        for (u32 b = end; b < next; ++b)
            m_api_p->BlockSelectSet(1, b, 0);
    }
    m_api_p->BlockSelectCommit();
}

void BBMgr_MTK_QRB::CodeImagesCheck()
{
    for (u32 i = 0; i + 1 < m_num_code_partitions; ++i) {
        if (m_attr[i] & 0x10) {
            SchemeError(ERR_GENERAL, __LINE__, "U-Image is not the last code image");
            return;
        }
    }
}

void BBMgr_MTK_QRB::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    QRB_DEBUG("BBMgr_MTK_QRB: Initialize\n");
    SettingsRead();
    if (Format() == 1)
        CodeImagesCheck();
    LayoutCheck();
    const MtkSpareRule rule = {m_ecc_version == 2 ? 2u : 1u, m_mainarea_sz_bytes == 2048, 4, true};
    const u32 need = MtkSpareBytesNeeded(rule, m_mainarea_sz_bytes);
    if (need == 0 || need > m_spare_sz_bytes) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    m_table_vals.assign(m_mainarea_sz_bytes / 4, 0);
    if (!m_dwBlockMap.Alloc(*this, m_dev_blocks, __LINE__) ||
        !m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__) ||
        (Fmd5() && !m_table_index.Alloc(*this, m_dev_blocks, __LINE__)))
        return;
    if (m_fs_used && !Fmd5()) {
        FillRead();
        if (m_region_num > 0 && !m_bad_in_region.Alloc(*this, m_region_num, __LINE__))
            return;
    }
    SelectionEdit();
    if (Format() == 1)
        std::memset(m_ex, 0, sizeof m_ex);
    QRB_DEBUG("end of BBMgr_MTK_QRB: Initialize\n");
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
    bool any = false;
    for (u32 b = 0; b < m_FS_Start; ++b) {
        const u32 p = m_dwBlockMap.Get(s, b);
        if (p != kNoBlock && (!any || p > top)) {
            top = p;
            any = true;
        }
    }
    if (any && top >= m_FS_Start_P)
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

void BBMgr_MTK_QRB::ExHeaderFields(u32 s, u8* ex) const
{
    const u32 last = m_start[1] + m_size[1] - 1;
    const u32 first = m_ex_header0 == 0 ? 0 : m_start[1];
    for (u32 k = 0; k < 10; ++k) {
        if (first + k <= last)
            PutLe32(ex + 32 + 4 * k, TableValue(s, first + k));
    }
    PutLe32(ex + 72, TableValue(s, last));
}

// The 128 bytes at m_ex_addr of the ex-header block's data, main areas
// only.
void BBMgr_MTK_QRB::ExHeadersMake()
{
    if (Format() != 1)
        return;
    const u32 main = m_mainarea_sz_bytes;
    const u64 base = static_cast<u64>(m_ex_header0) * m_pages_per_blk * m_page_sz_bytes;
    u8 raw[128];
    std::memset(raw, 0xFF, sizeof raw);
    for (u32 got = 0; got < 128;) {
        const u32 a = m_ex_addr + got;
        const u32 inPage = main - a % main;
        const u32 n = inPage < 128 - got ? inPage : 128 - got;
        const u64 at = base + static_cast<u64>(a / main) * m_page_sz_bytes + a % main;
        void* dst = raw + got;
        if (at + n > 0xFFFFFFFFull)
            break;
        m_api_p->ImageBufGet(static_cast<u32>(at), &dst, n);
        got += n;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        std::memcpy(m_ex[s], raw, sizeof raw);
        ExHeaderFields(s, m_ex[s]);
    }
}

u32 BBMgr_MTK_QRB::BootXor(u32 s)
{
    u32 x = 0;
    for (u32 w = 0; w < 32; ++w)
        x ^= GetLe32(m_ex[s] + 4 * w);
    return x;
}

void BBMgr_MTK_QRB::ExHeaderPageWrite(u32 s, u32 page, u8* buf)
{
    const u32 main = m_mainarea_sz_bytes;
    const u32 first = m_ex_addr / main;
    const u32 off = m_ex_addr % main;
    const u32 inFirst = main - off < 128 ? main - off : 128;
    if (page == first)
        std::memcpy(buf + off, m_ex[s], inFirst);
    else if (page == first + 1 && inFirst < 128)
        std::memcpy(buf, m_ex[s] + inFirst, 128 - inFirst);
}

u32 BBMgr_MTK_QRB::ListOut() const
{
    const u32 n = m_num_code_partitions;
    return Format() == 1 && n > 0 && (m_attr[n - 1] & 0x10) ? n - 1 : kParts;
}

void BBMgr_MTK_QRB::EndsPut(u32 s, u32 i, u8* at) const
{
    PutLe32(at, TableValue(s, m_start[i]));
    PutLe32(at + 4, TableValue(s, m_start[i] + m_size[i] - 1));
}

void BBMgr_MTK_QRB::InsertFill(u32 s, u8 insert[16]) const
{
    std::memset(insert, 0xFF, 16);
    const u32 n = m_num_code_partitions;
    if (n > 0 && IsCode(n - 1) && (m_attr[n - 1] & 0x10))
        EndsPut(s, n - 1, insert);
}

void BBMgr_MTK_QRB::ListPageFill(u32 s, u32 values[10], u8 tags[10], bool keep[10], u32& count)
{
    const u32 n = m_num_code_partitions;
    const u32 first = Format() == 3 ? 1 : 2;
    const u32 out = ListOut();
    const u32 u = UImage();
    count = Format() == 3 ? n - 1 : n - 2;
    count -= (out != kParts ? 1 : 0) + (u != kParts ? 1 : 0);
    for (u32 e = 0; e < 10; ++e) {
        const u32 i = first + e;
        keep[e] = i == u;
        values[e] = i < n && i != out && IsCode(i) ? TableValue(s, m_start[i]) : 0;
        const u32 a = i < kParts ? m_attr[i] : 0;
        tags[e] = a & 1 ? MTK_TAG_ENFB : a & 2 ? MTK_TAG_RESB : MTK_TAG_NONE;
    }
    if (Format() == 1)
        values[0] = 0;
    for (u32 i = 0; i < n; ++i) {
        if (IsCode(i) && (m_attr[i] & 0x08))
            values[0] = TableValue(s, m_start[i]);
    }
}

void BBMgr_MTK_QRB::SpacePageFill(u32 s, u32& count, u32 entries[14][3], u8 insert[16])
{
    const u32 n = m_num_code_partitions;
    const u32 first = Format() == 1 ? 3 : 2;
    count = n - first;
    for (u32 e = 0; e < 14; ++e) {
        const u32 i = first + e;
        entries[e][0] = entries[e][1] = entries[e][2] = 0;
        if (i >= n || !IsCode(i))
            continue;
        // Format 1 leaves its taken-out partitions out of count and entries.
        if (Format() == 1 && (i == ListOut() || i == UImage())) {
            count -= 1;
            continue;
        }
        const u32 last = m_start[i] + m_size[i] - 1;
        entries[e][0] = TableValue(s, m_start[i]);
        entries[e][1] = TableValue(s, last);
        entries[e][2] = m_dwPartitionMaxblocks[i] != 0
                            ? TableValue(s, m_start[i] + m_dwPartitionMaxblocks[i] - 1)
                            : entries[e][1];
    }
    InsertFill(s, insert);
}

u32 BBMgr_MTK_QRB::TableFrom() const
{
    return Format() == 3 ? 2 : Format() == 2 ? 3 : 4;
}

bool BBMgr_MTK_QRB::ListBlock(u32 blk) const
{
    const u32 i = Format() == 1 ? 2 : 1;
    return IsCode(i) && m_start[i] == blk;
}

int BBMgr_MTK_QRB::MappingRegion(u32 blk, u32 page) const
{
    if (!Fmd5() || !m_fs_used)
        return -1;
    for (u32 r = 0; r < m_regions.size(); ++r) {
        if (m_regions[r].table_blk() == blk &&
            static_cast<u64>(page) * m_mainarea_sz_bytes < m_regions[r].words[7])
            return static_cast<int>(r);
    }
    return -1;
}

bool BBMgr_MTK_QRB::Generated(u32 blk, u32 page) const
{
    if (blk == m_header_blk && page == 0)
        return true;
    // Below the file system the list block, the ex-header pages and the
    // tables are decided page by page.
    if (blk < m_FS_Start)
        return true;
    if (!Fmd5() && m_fs_used && page == 0 && blk >= m_FS_Start + m_logical_blk_num &&
        blk - (m_FS_Start + m_logical_blk_num) < m_region_num)
        return true;
    return MappingRegion(blk, page) >= 0;
}

void BBMgr_MTK_QRB::PageBuild(u32 s, u32 blk, u32 page, u8* buf, bool& spare,
                              MTK_SPARE_FORM_E& form, u32& value)
{
    spare = true;
    form = MTK_SPARE_ORDINARY;
    value = 0;
    if (blk == m_header_blk && page == 0) {
        u16 blocks[6];
        for (u32 j = 1; j <= 6; ++j) {
            const u32 b = m_header_blk + j;
            blocks[j - 1] = b < m_start[1] ? static_cast<u16>(m_dwBlockMap.Get(s, b)) : 0;
        }
        MtkBootPageWrite(buf, blocks);
        if (Format() == 1) {
            const u32 x = BootXor(s);
            for (u32 k = 0; k < 8; ++k)
                PutLe32(buf + 64 * k + 24, GetLe32(buf + 64 * k + 24) ^ x);
        }
        return;
    }
    if (blk < m_FS_Start) {
        if (ListBlock(blk)) {
            const bool listPage = Format() == 3 ? page == m_pages_per_blk - 1 : page == 2;
            if (listPage) {
                u32 values[10];
                u8 tags[10];
                bool keep[10];
                u32 count = 0;
                ListPageFill(s, values, tags, keep, count);
                MtkListPageBWrite(buf, values, tags, keep, count);
                return;
            }
            if (Format() != 3 && page == 0) {
                MtkFotaHeaderWrite(buf);
                spare = false;
                return;
            }
            if (Format() != 3 && page == 1) {
                u32 count = 0;
                u32 entries[14][3];
                u8 insert[16];
                SpacePageFill(s, count, entries, insert);
                MtkSpacePageWrite(buf, count, entries, insert);
                return;
            }
        }
        const u32 main = m_mainarea_sz_bytes;
        if (Format() == 1 && (blk == m_ex_header0 || blk == m_ex_header1)) {
            const u32 first = m_ex_addr / main;
            const bool split = main - m_ex_addr % main < 128;
            if (page == first || (split && page == first + 1)) {
                ExHeaderPageWrite(s, page, buf);
                return;
            }
        }
        for (u32 i = TableFrom(); i < m_num_code_partitions; ++i) {
            if (!IsCode(i) || m_start[i] != blk || !(m_attr[i] & 1))
                continue;
            const bool fromPage1 = Format() == 1 && (m_attr[i] & 0x20);
            if (fromPage1 && page == 0)
                break;
            const u32 t = fromPage1 ? page - 1 : page;
            const u32 n = main / 4;
            if (static_cast<u64>(t) * n > m_size[i])
                break;
            const u32 left = m_size[i] - t * n;
            const u32 entries = left < n ? left : n;
            for (u32 k = 0; k < entries; ++k)
                m_table_vals[k] = TableValue(s, m_start[i] + 1 + t * n + k);
            MtkTablePageWrite(buf, m_table_vals.data(), entries);
            return;
        }
        spare = false;
        form = MTK_SPARE_ORDINARY;
        value = kNoBlock;  // nothing generated
        return;
    }
    if (!Fmd5() && page == 0 && blk >= m_FS_Start + m_logical_blk_num) {
        const u32 k = blk - (m_FS_Start + m_logical_blk_num);
        if (k < m_region_num) {
            std::memcpy(buf, m_pattern_data.data(), m_pattern_data.size());
            if (m_dev_word_size == 2)
                PageSwap16(buf, m_page_buf_sz_bytes, 2);
            value = m_bad_in_region.Get(s, k) + 12;
            MtkPatternPageWrite(buf, value);
            form = MTK_SPARE_PATTERN;
            return;
        }
    }
    const int r = MappingRegion(blk, page);
    if (r >= 0) {
        const u32 size = m_regions[r].words[7];
        const u64 lo = static_cast<u64>(page) * m_mainarea_sz_bytes;
        auto put16 = [&](u64 at, u32 v) {
            if (at >= lo && at + 2 <= lo + m_mainarea_sz_bytes) {
                buf[at - lo] = static_cast<u8>(v);
                buf[at - lo + 1] = static_cast<u8>(v >> 8);
            }
        };
        for (const Remap& m : m_remaps[s]) {
            if (m.region != static_cast<u32>(r))
                continue;
            put16(2ull * m.index, m.entry_value);
            if (size >= 16)
                put16(size - 16 + 2ull * m.slot, m.slot_value);
        }
        form = MTK_SPARE_PATTERN;
        return;
    }
    spare = false;
    value = kNoBlock;
}

void BBMgr_MTK_QRB::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img)
{
    BBMgr_Qualcomm::PageDataGet(blk, page, mode, data, img);
    u8* image = data[0];
    if (image == nullptr)
        return;
    const bool maybe = Generated(blk, page);
    if (!MtkPageMode(m_dwBlockMap, blk, maybe, data, mode))
        return;
    const MtkSpareRule rule = {m_ecc_version == 2 ? 2u : 1u, m_mainarea_sz_bytes == 2048, 4,
                               !Fmd5()};
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buf = m_page_buf[s];
        if (data[s] == nullptr || buf == nullptr || !maybe)
            continue;
        MtkPageOverlay(buf, m_page_buf_sz_bytes, image, m_page_sz_bytes);
        // On a 16-bit bus the fields are written in the device's order.
        PageSwap16(buf, m_page_buf_sz_bytes, m_dev_word_size);
        bool spare = false;
        MTK_SPARE_FORM_E form = MTK_SPARE_ORDINARY;
        u32 value = 0;
        PageBuild(s, blk, page, buf, spare, form, value);
        if (!spare && value == kNoBlock)
            continue;  // not one of the generated pages: the image page
        if (spare)
            MtkSpareWrite(rule, buf, m_mainarea_sz_bytes, m_spare_sz_bytes, form, value);
        PageSwap16(buf, m_page_buf_sz_bytes, m_dev_word_size);
        data[s] = buf;
    }
}
