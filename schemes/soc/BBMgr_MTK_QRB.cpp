// The MTK QRB scheme's job set-up: its settings, the checks that everything
// they and the image place lies inside the device, the FMD4 fill positions,
// the FMD5 remap regions and the blocks selected for programming. The block
// placement per socket is in BBMgr_MTK_QRB_Placement.cpp, the pages the
// scheme writes in BBMgr_MTK_QRB_Pages.cpp.
#include "schemes/soc/BBMgr_MTK_QRB.h"

#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/soc/BBMgr_MTK_QRB_Shared.h"
#include "schemes/soc/MtkPlacement.h"

BB_SCHEME_SOURCE(BBMgr_MTK_QRB, 0xB2);

using mtk_qrb::kBadTable;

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

u32 BBMgr_MTK_QRB::NumBlocksProgGet()
{
    return m_dev_blocks - m_blk_bad_max;
}
