/*
 * Places each socket's logical blocks around its bad blocks and builds the pages that depend on
 * that placement. Initialize turns the partition settings into a code area, file-system regions
 * and a block selection. BadBlocksReadNotify then reads the image's fill table and fills m_blk_map
 * socket by socket. BlockNumTranslate and PageDataGet read that map, so they depend on the notify
 * step having run. A socket that cannot be served is marked in m_failed while the others go on.
 */
#include "schemes/soc/MtkRegionScheme.h"

#include <cstdio>
#include <cstring>

#include "platform/Runtime.h"
#include "schemes/soc/MtkPlacement.h"

namespace {
const u32 kNoBlock = SocketBlockMap::NO_BLOCK;
}  // namespace

void MtkRegionScheme::PartitionSettingsRead(const char* const formats[5])
{
    // The order pairs with the caller's formats array: start, size, code flag, list flag, max
    // blocks. A null format leaves its array untouched.
    u32* const dest[5] = {m_start, m_size, m_code_flag, m_list_flag, m_max_blocks};
    char name[48];
    for (u32 i = 0; i < kParts; ++i) {
        for (u32 k = 0; k < 5; ++k) {
            if (formats[k] == nullptr)
                continue;
            std::snprintf(name, sizeof name, formats[k], static_cast<int>(i + 1));
            if (!RequiredSettingGet(name, &dest[k][i], __LINE__))
                return;
        }
        if (m_start[i] > m_dev_blocks && m_start[i] != kUnused) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition Address exceeds device size.");
            return;
        }
    }
}

void MtkRegionScheme::Initialize()
{
    BBMgr_Qualcomm::Initialize();
    SettingsRead();

    m_fs_index = kParts;
    // The loop ends as soon as m_fs_index leaves kParts, so later zeros have no effect: flags 1,
    // 1, 0, 0 give index 2. With no zero it stays kParts.
    for (u32 i = 0; i < kParts && m_fs_index == kParts; ++i) {
        if (m_code_flag[i] == 0)
            m_fs_index = i;
    }
    m_fs_used = m_fs_index < kParts && m_start[m_fs_index] != kUnused;
    m_FS_Start = m_dev_blocks;
    if (m_fs_used) {
        m_FS_Start = m_start[m_fs_index];
        // The division drops a partial region: 1000 blocks give 3 regions, and the last 232 blocks
        // belong to none.
        m_region_num = m_size[m_fs_index] / kMtkRegionBlocks;
        m_Codepart_num = m_fs_index;
        m_logical_blk_num = LogicalCountOf(m_fs_index);
        if (RegionLineWanted())
            dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
                      static_cast<int>(m_region_num), static_cast<int>(m_logical_blk_num),
                      static_cast<int>(m_Codepart_num));
    }
    GeometryCheck();
    RangeCheck();

    if (!m_blk_map.Alloc(*this, m_dev_blocks, __LINE__) ||
        !m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;
    if (m_fs_used && m_region_num > 0 && !m_bad_in_region.Alloc(*this, m_region_num, __LINE__))
        return;
    m_table_vals.assign(m_mainarea_sz_bytes / 4, 0);
    SelectionEdit();
}

// The spare rule's sector codes and every field must fit the page.
void MtkRegionScheme::GeometryCheck()
{
    const u32 need = MtkSpareBytesNeeded(SpareRule(), m_mainarea_sz_bytes);
    if (need == 0 || need > m_spare_sz_bytes)
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
}

// A partition must lie inside the device, and the file-system area must
// hold its logical blocks: otherwise the regions would run past their 256
// blocks into the next region or past the device.
void MtkRegionScheme::RangeCheck()
{
    char text[80];
    // Partitions after the file-system one are not checked, as nothing here places them; without
    // one, all 16 are.
    const u32 last = m_fs_index < kParts ? m_fs_index : kParts - 1;
    for (u32 i = 0; i <= last; ++i) {
        if (m_start[i] == kUnused)
            continue;
        if (static_cast<u64>(m_start[i]) + m_size[i] > m_dev_blocks) {
            std::snprintf(text, sizeof text, "Parameter out of range: MTK Partition %d Size",
                          static_cast<int>(i + 1));
            SchemeError(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
    // Four regions hold at most 4 x 244 = 976 blocks. BadBlocksReadNotify subtracts the logical
    // count from the same product and relies on this limit.
    if (m_fs_used && m_logical_blk_num > static_cast<u64>(kMtkRegionCapacity) * m_region_num) {
        char name[48];
        std::snprintf(name, sizeof name, LogicalCountSetting(), static_cast<int>(m_fs_index + 1));
        std::snprintf(text, sizeof text, "Parameter out of range: %s", name);
        SchemeError(ERR_GENERAL, __LINE__, text);
    }
}

void MtkRegionScheme::SelectionEdit()
{
    if (!m_fs_used)
        return;
    for (u32 i = 0; i < m_Codepart_num; ++i) {
        if (IsCodePartition(i))
            m_api_p->BlockSelectSet(1, m_start[i], 1);
    }
    for (u32 k = 0; k < m_region_num; ++k)
        m_api_p->BlockSelectSet(1, m_FS_Start + m_logical_blk_num + k, 1);
    // The blocks after a code partition up to the next one belong to none:
    // they get no block and are not programmed.
    u32 prevEnd = kUnused;
    // The extra pass with i equal to m_Codepart_num lets the file-system start close the last gap.
    // A partition at 10 with 5 blocks, followed by one at 20, leaves 15 to 19 deselected.
    // CodeAreaMap walks the same gaps, and the two must agree.
    for (u32 i = 0; i <= m_Codepart_num; ++i) {
        const u32 next = i == m_Codepart_num ? m_FS_Start : m_start[i];
        if (i < m_Codepart_num && !IsCodePartition(i))
            continue;
        if (prevEnd != kUnused) {
            if (i == m_Codepart_num)
                dbgprintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(prevEnd),
                          static_cast<int>(m_FS_Start));
            for (u32 b = prevEnd; b < next; ++b)
                m_api_p->BlockSelectSet(1, b, 0);
        }
        if (i < m_Codepart_num)
            prevEnd = m_start[i] + m_size[i];
    }
    // With the file system at 100, 900 logical blocks and 4 regions, the table block is 1004. It
    // is input for FillTableRead, not device content.
    const u32 tableBlk = m_FS_Start + m_logical_blk_num + m_region_num;
    dbgprintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(tableBlk),
              static_cast<int>(m_dev_blocks));
    for (u32 b = tableBlk; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
}

void MtkRegionScheme::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    m_blk_map.Lookup(blk, phys);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] == kNoBlock)
            dbgprintf("unused %d blk in %d has called\n", static_cast<int>(blk),
                      static_cast<int>(s));
    }
}

u32 MtkRegionScheme::NumBlocksProgGet()
{
    return m_dev_blocks - m_blk_bad_max;
}

void MtkRegionScheme::SocketFail(u32 s, const char* line, bool& noneLeft)
{
    // The mark keeps BadBlocksReadNotify from mapping the socket and MapAt from working out a
    // fallback block for it. noneLeft is set but never cleared here, so one flag gathers the
    // result over all sockets.
    m_failed[s] = true;
    if (SocketFailReport(s, line))
        noneLeft = true;
}

// The image's block-map table: one little-endian u32 fill position per
// file-system block, never decreasing and inside the area's 244 blocks per
// region (the regions are chosen by comparing with their capacities).
bool MtkRegionScheme::FillTableRead()
{
    m_fill.assign(m_logical_blk_num, 0);
    const u64 blockBytes = static_cast<u64>(m_pages_per_blk) * m_page_sz_bytes;
    // Counted in 64 bits because the offset can pass 4 GiB. With 64 pages of 2112 bytes and table
    // block 1004 it is 135168 x 1004 = 135708672.
    const u64 base = blockBytes * (m_FS_Start + m_logical_blk_num + m_region_num);
    u32 prev = 0;
    for (u32 l = 0; l < m_logical_blk_num; ++l) {
        u8 raw[4] = {0, 0, 0, 0};
        void* dst = raw;
        const u64 at = base + 4ull * l;
        if (at + 4 > 0xFFFFFFFFull || m_api_p->ImageBufGet(static_cast<u32>(at), &dst, 4) != 4) {
            SchemeError(ERR_LAYOUT, __LINE__, "bad block-map table");
            return false;
        }
        const u32 v = raw[0] | static_cast<u32>(raw[1]) << 8 | static_cast<u32>(raw[2]) << 16 |
                      static_cast<u32>(raw[3]) << 24;
        if (v < prev || v >= static_cast<u64>(kMtkRegionCapacity) * m_region_num) {
            SchemeError(ERR_LAYOUT, __LINE__, "bad block-map table");
            return false;
        }
        m_fill[l] = prev = v;
    }
    return true;
}

bool MtkRegionScheme::BadBlocksReadNotify()
{
    if (BBMgr_Qualcomm::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    // Marks from an earlier run must go, or a socket that failed once would be skipped from then
    // on.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        m_failed[s] = false;
    if (m_fs_used) {
        // This is the spare capacity of all regions together: 4 regions and 900 blocks allow 976 -
        // 900 = 76 bad blocks. A socket within it can still fail in MtkRegionsPlace when its bad
        // blocks crowd into one region.
        const u32 allowed = kMtkRegionCapacity * m_region_num - m_logical_blk_num;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            const u32 area =
                ListedBadCount(s, m_FS_Start, m_FS_Start + kMtkRegionBlocks * m_region_num);
            if (area > allowed) {
                char line[96];
                std::snprintf(line, sizeof line,
                              "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is "
                              "%d \n",
                              static_cast<int>(area), static_cast<int>(SocketNumChange(s + 1)),
                              static_cast<int>(allowed));
                SocketFail(s, line, noneLeft);
            }
        }
        if (noneLeft)
            return true;
        if (!FillTableRead())
            return true;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM && !noneLeft; ++s) {
        if (!m_failed[s] && m_blk_map.Table(s) != nullptr)
            SocketMap(s, noneLeft);
    }
    return noneLeft;
}

// The map is cleared first so that no entry of an earlier run stays. The code area comes before
// the regions because its highest block is tested against their start; the shared-block check
// needs the full map and comes last.
bool MtkRegionScheme::SocketMap(u32 s, bool& noneLeft)
{
    m_blk_map.Clear(s);
    if (!CodeAreaMap(s, noneLeft))
        return false;
    if (m_fs_used) {
        // The code area must end below the file-system area, whose first
        // good block is region 0's pattern block.
        u32 top = 0;
        // With the file system at 100, two bad blocks below it and 100 and 101 good, logical block
        // 99 lands on 101 and the socket fails. A gap before the file system can absorb such a
        // shift.
        if (MtkHighestBlock(m_blk_map, s, m_FS_Start, top) && top >= m_FS_Start) {
            char line[96];
            std::snprintf(line, sizeof line, "FS Image start after %d, on DUT%d, currently %d \n",
                          static_cast<int>(m_FS_Start), static_cast<int>(SocketNumChange(s + 1)),
                          static_cast<int>(top));
            SocketFail(s, line, noneLeft);
            return false;
        }
        if (!FsAreaMap(s, noneLeft))
            return false;
    }
    return PlacementCheck(s, noneLeft);
}

bool MtkRegionScheme::CodeAreaMap(u32 s, bool&)
{
    // Every code block by the skip rule from block 0; with a file-system
    // area the blocks between the code partitions are left out.
    for (u32 b = 0; b < m_FS_Start; ++b)
        m_blk_map.Set(s, b, MtkSkipFrom(*this, s, b, 0));
    if (!m_fs_used)
        return true;
    u32 prevEnd = kUnused;
    for (u32 i = 0; i <= m_Codepart_num; ++i) {
        if (i < m_Codepart_num && !IsCodePartition(i))
            continue;
        const u32 next = i == m_Codepart_num ? m_FS_Start : m_start[i];
        // Clearing a gap does not move the blocks after it: they were already placed with the gap
        // counted in, and only the gap's own entries change.
        for (u32 b = prevEnd; prevEnd != kUnused && b < next; ++b)
            m_blk_map.Set(s, b, kNoBlock);
        if (i < m_Codepart_num)
            prevEnd = m_start[i] + m_size[i];
    }
    return true;
}

bool MtkRegionScheme::FsAreaMap(u32 s, bool& noneLeft)
{
    char line[96];
    const MtkRegionArea area = {
        m_FS_Start,    m_FS_Start, m_logical_blk_num, m_region_num, m_FS_Start + m_logical_blk_num,
        m_fill.data(), false};
    if (MtkRegionsPlace(*this, s, area, m_blk_map, m_bad_in_region, line, sizeof line))
        return true;
    SocketFail(s, line, noneLeft);
    return false;
}

bool MtkRegionScheme::PlacementCheck(u32 s, bool& noneLeft)
{
    char line[96];
    if (MtkPlacementOk(*this, s, m_blk_map, line, sizeof line))
        return true;
    SocketFail(s, line, noneLeft);
    return false;
}

// The order of the tests decides when a page fits two kinds. Page 0 of block 0 is the boot page
// even if partition 0 has a table, and a list page wins over partition 1's table.
MtkRegionScheme::PAGE_KIND_E MtkRegionScheme::PageKind(u32 blk, u32 page, u32& which) const
{
    if (blk == 0 && page == 0)
        return PAGE_BOOT;
    if (blk < m_FS_Start) {
        if (1 < m_fs_index && m_start[1] == blk && ListPageIs(page))
            return PAGE_LIST;
        const u32 n = m_mainarea_sz_bytes / 4;
        for (u32 i = 0; i < m_fs_index && i < kParts; ++i) {
            if (m_start[i] == blk && HasTable(i)) {
                which = i;
                // The limit keeps PageBuild's subtraction from going below zero. With 512 entries
                // a page, size 600 makes pages 0 and 1 table pages and page 2 an image page; size
                // 512 also makes page 1 a table page, with no entries.
                return static_cast<u64>(page) * n <= m_size[i] ? PAGE_TABLE : PAGE_IMAGE;
            }
        }
        return PAGE_IMAGE;
    }
    const u32 first = m_FS_Start + m_logical_blk_num;
    if (m_fs_used && page == 0 && blk >= first && blk - first < m_region_num) {
        which = blk - first;
        return PAGE_PATTERN;
    }
    return PAGE_IMAGE;
}

void MtkRegionScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& img)
{
    BBMgr_Qualcomm::PageDataGet(blk, page, mode, data, img);
    u8* image = data[0];
    if (image == nullptr)
        return;
    u32 which = 0;
    const PAGE_KIND_E kind = PageKind(blk, page, which);
    // After a true answer, sockets without a block already hold null and the others the image
    // page, so an image page needs no more work here.
    if (!MtkPageMode(m_blk_map, blk, kind != PAGE_IMAGE, data, mode) || kind == PAGE_IMAGE)
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buf = m_page_buf[s];
        if (data[s] == nullptr || buf == nullptr)
            continue;
        // The image goes in first, so bytes that no builder writes keep its content. Each socket
        // has its own buffer because its block numbers differ.
        MtkPageOverlay(buf, m_page_buf_sz_bytes, image, m_page_sz_bytes);
        PageBuild(kind, which, s, page, buf);
        data[s] = buf;
    }
}

u32 MtkRegionScheme::MapAt(u32 s, u32 blk) const
{
    const u32 p = m_blk_map.Get(s, blk);
    // The fallback serves blocks left out as gaps. With partitions at 10 to 14 and from 20, and
    // block 3 the only bad one, block 15 has no map entry but reads 16 here.
    if (p != kNoBlock || blk >= SkipRuleEnd() || m_blk_map.Table(s) == nullptr || m_failed[s])
        return p;
    return MtkSkipFrom(*this, s, blk, 0);
}

void MtkRegionScheme::SpaceEntry(u32 s, u32 i, u32 out[3]) const
{
    out[0] = out[1] = out[2] = 0;
    if (i >= m_Codepart_num || !IsCodePartition(i))
        return;
    const u32 last = m_start[i] + m_size[i] - 1;
    out[0] = MapAt(s, m_start[i]);
    out[1] = MapAt(s, last);
    // Start 20, size 5 and max blocks 8 give 20, 24 and 27 when no block is bad. Without a reserve
    // the third value repeats the second.
    out[2] = m_max_blocks[i] != 0 ? MapAt(s, m_start[i] + m_max_blocks[i] - 1) : out[1];
}

void MtkRegionScheme::PageBuild(PAGE_KIND_E kind, u32 which, u32 s, u32 page, u8* buf)
{
    const MtkSpareRule rule = SpareRule();
    MTK_SPARE_FORM_E form = MTK_SPARE_ORDINARY;
    u32 value = 0;
    if (kind == PAGE_BOOT) {
        u16 blocks[6];
        for (u32 j = 1; j <= 6; ++j)
            blocks[j - 1] = j < m_size[0] ? static_cast<u16>(MapAt(s, j)) : 0;
        MtkBootPageWrite(buf, blocks);
    } else if (kind == PAGE_LIST) {
        if (!ListPageBuild(s, page, buf))
            return;
    } else if (kind == PAGE_TABLE) {
        // Page p lists blocks start + 1 + p x n onward; the whole table
        // covers start + 1 to start + size.
        const u32 n = m_mainarea_sz_bytes / 4;
        const u32 done = page * n;
        // For size 600 and 512 values a page, page 1 has 88 left and lists start + 513 to start +
        // 600. The last lies one past the partition, where MapAt can supply a gap's block.
        const u32 left = m_size[which] - done;
        const u32 entries = left < n ? left : n;
        for (u32 k = 0; k < entries; ++k)
            m_table_vals[k] = MapAt(s, m_start[which] + 1 + done + k);
        MtkTablePageWrite(buf, m_table_vals.data(), entries);
    } else if (kind == PAGE_PATTERN) {
        value = m_bad_in_region.Get(s, which) + 12;
        dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", static_cast<int>(s),
                  static_cast<int>(which), static_cast<int>(value - 12), static_cast<int>(value));
        MtkPatternPageWrite(buf, value);
        form = MTK_SPARE_PATTERN;
    }
    MtkSpareWrite(rule, buf, m_mainarea_sz_bytes, m_spare_sz_bytes, form, value);
}
