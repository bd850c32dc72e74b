// The pages the MTK QRB scheme writes over the image's: the boot page, the
// FOTA list block (header, space page, list page B), the partition block
// tables, the ex-header pages, the FMD4 pattern pages and the FMD5
// mapping-table pages, each with its spare area.
#include "schemes/soc/BBMgr_MTK_QRB.h"

#include <cstring>

#include "bbm/PageLayout.h"
#include "schemes/skip/ByteOrder.h"
#include "schemes/soc/MtkPlacement.h"

namespace {
const u32 kNoBlock = SocketBlockMap::NO_BLOCK;
}  // namespace

u32 BBMgr_MTK_QRB::TableValue(u32 s, u32 blk) const
{
    return Fmd5() ? m_table_index.Get(s, blk) : m_dwBlockMap.Get(s, blk);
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
