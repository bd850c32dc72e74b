// "Mixed style Multiple Partition": up to 16 partitions, each with its own
// bad-block style (no skipping, skipping forward, skipping backward from the
// partition end, or holding the bad-block table). Page 0 of every table
// block carries, per socket, a two-bit table of all blocks in four 528-byte
// sectors, each sector's data protected by a Reed-Solomon code over
// GF(2^10) in its spare bytes. At power-up the tables the devices carry give
// the initial bad blocks. While programming, logical block 0 and the last
// table block change places, so that the table is written first.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/table/FlashBbtCodecs.h"
#include "schemes/table/RbaReedSolomon.h"

namespace {
const u32 kParts = 16;
const u32 kNone = 0xFFFFFFFFu;
const u32 kSector = 528;  // 512 data bytes and 16 spare bytes
const u32 kSectorData = 512;
const u32 kSectors = 4;
const u32 kBlocksPerSector = kSectorData * 4;
const u32 kCodeAt = 6;  // spare bytes 6..15 carry the code
const u32 kCodeBytes = 10;

enum PartStyle : u32 { STYLE_NONE = 0, STYLE_SKIP = 1, STYLE_MAP_SKIP = 2, STYLE_MAP_NONE = 3 };

bool IsTableStyle(u32 style)
{
    return style == STYLE_MAP_SKIP || style == STYLE_MAP_NONE;
}
}  // namespace

class BBMgr_MixedStyleMPF : public BadBlockMgr {
    BB_SCHEME_OWN_DTOR(BBMgr_MixedStyleMPF, BadBlockMgr, 0x9C);

public:
    ~BBMgr_MixedStyleMPF() override
    {
        dbgprintf("BBMgr_MixedStyleMPF: dtor\n");
        m_sock_page_p.Release();
        if (m_BadBlockInfo_p != nullptr)
            m_api_p->Free(m_BadBlockInfo_p);
        if (m_tmp_page_p != nullptr)
            m_api_p->Free(m_tmp_page_p);
        m_BadBlockInfo_p = nullptr;
        m_tmp_page_p = nullptr;
    }
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgr_MixedStyleMPF: construct\n");
    }

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;
    bool BBMDisturbBlankCheck() override;
    int BB_QueryStyle() override
    {
        return TablePartition() < kParts ? BBMARK_TABLE : BBMARK_DEFAULT;
    }
    int BB_InitialHandleBBMark() override;
    int BB_TableGetNumPages() override { return static_cast<int>(m_BBTablepages); }
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16** pages) override;
    bool BB_GetBadBlockInfo(u8* info) override;

    // Backward skip from `end`: per socket, the position that leaves as many
    // good blocks above it (up to end) as pos does blocks.
    void Skip_Rev(u32 pos, u32 phys[MAX_SOCKET_NUM], u32 end);
    // The partition (0-based) whose image blocks hold logical block blk;
    // kParts when none does.
    u32 FindPartition(u32 blk) const;
    bool IsPartitionUsed(u32 j) const
    {
        return m_part_start[j] != kNone && m_part_len[j] != 0 && m_part_len[j] != kNone;
    }

    SocketPageBuffers m_sock_page_p;
    u32 m_BBTablepages = 0;
    u32 m_BBTablepagesPerBlock = 1;
    s32 m_tbl_ok_page[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    u8* m_BadBlockInfo_p = nullptr;
    u32 m_part_img_start[kParts] = {};
    u32 m_part_start[kParts] = {};
    u32 m_part_end[kParts] = {};
    u32 m_part_len[kParts] = {};
    u32 m_part_style[kParts] = {};
    u32 m_part_maxbb[kParts] = {};
    bool m_part_nopad[kParts] = {};
    u32 m_bbmark_loc = 0;
    u16 m_bbmarkmask = 0xFF00;
    s32 m_bbmap_blk = -1;
    u8* m_tmp_page_p = nullptr;

private:
    // The last block of partition j: a missing End runs to the device end.
    u32 EndOf(u32 j) const { return m_part_end[j] == kNone ? m_dev_blocks - 1 : m_part_end[j]; }
    u32 SpanOf(u32 j) const { return EndOf(j) - m_part_start[j] + 1; }
    // The first used partition with a table style; kParts when none.
    u32 TablePartition() const;
    // Under program (and its verify) logical block 0 and the last table
    // block change places; blk unchanged otherwise.
    u32 Exchanged(u32 blk) const;
    void PartitionsRead();
    bool PartitionsCheck();
    void SettingError(u32 j, const char* what, u16 line);
    // Socket s's table page for the block at position pos, built in place
    // over the image page in out.
    void TablePageBuild(u32 s, u32 pos, u32 page, u8* out);
    // The listed bad blocks of socket s that the list holds.
    u32 ListedCount(u32 s) const { return std::min(m_bad_blk_listed[s], m_blk_bad_max + 1); }

    s32 m_disturb = -1;  // BBMDisturbBlankCheck's answer once worked out
    bool m_layout_ok = false;
};

void BBMgr_MixedStyleMPF::SettingError(u32 j, const char* what, u16 line)
{
    char text[80];
    std::snprintf(text, sizeof text, "Invalid setting for \"QMP Partition %u %s\"",
                  static_cast<unsigned>(j + 1), what);
    SchemeError(ERR_GENERAL, line, text);
}

void BBMgr_MixedStyleMPF::PartitionsRead()
{
    for (u32 j = 0; j < kParts; ++j) {
        char name[48];
        auto get = [&](const char* what, u32 preset) {
            u32 v = preset;
            std::snprintf(name, sizeof name, "QMP Partition %u %s", static_cast<unsigned>(j + 1),
                          what);
            m_api_p->SFValueGet(name, &v);
            return v;
        };
        m_part_start[j] = get("Start", kNone);
        m_part_img_start[j] = m_part_start[j];
        m_part_end[j] = get("End", kNone);
        m_part_len[j] = get("Length", 0);
        u32 style = get("Style", kNone);
        u32 maxbb = get("maxBB", kNone);
        std::snprintf(name, sizeof name, "QMP Partition %u Attribute",
                      static_cast<unsigned>(j + 1));
        u32 attr = 0;
        const bool hasAttr = m_api_p->SFValueGet(name, &attr);
        m_part_nopad[j] = false;
        if (style == kNone) {
            const u32 a = attr & 0xFFu;
            if (hasAttr && a != 0xFF) {
                style = a & 0x7Fu;
                m_part_nopad[j] = (a & 0x80u) != 0;
            } else {
                style = STYLE_SKIP;
            }
        }
        m_part_style[j] = style;
        if (maxbb == kNone) {
            const u32 s = m_part_start[j], e = m_part_end[j];
            if (hasAttr && attr < 0xFFFF0000u)
                maxbb = attr >> 16;
            else if (style == STYLE_NONE)
                maxbb = e - s;
            else if (style == STYLE_MAP_NONE)
                maxbb = e == s ? 0 : e - s - 1;
            else
                maxbb = e - s - m_part_len[j] + 1;
        }
        m_part_maxbb[j] = maxbb;
    }
}

bool BBMgr_MixedStyleMPF::PartitionsCheck()
{
    // A partition must lie on the device, hold its image, and keep clear of
    // the others: anything else would put two logical blocks on one block.
    for (u32 j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j))
            continue;
        // An End equal to the block count lies beyond the device as well.
        if (m_part_end[j] >= m_dev_blocks && m_part_end[j] != kNone) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            return false;
        }
        if (m_part_start[j] > EndOf(j)) {
            SettingError(j, "Start", __LINE__);
            return false;
        }
        if (m_part_len[j] > SpanOf(j)) {
            SettingError(j, "Length", __LINE__);
            return false;
        }
        for (u32 k = 0; k < j; ++k)
            if (IsPartitionUsed(k) && m_part_start[j] <= EndOf(k) && m_part_start[k] <= EndOf(j)) {
                SettingError(j, "Start", __LINE__);
                return false;
            }
    }
    return true;
}

void BBMgr_MixedStyleMPF::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", __DATE__ " " __TIME__);
    m_layout_ok = false;
    BadBlockMgr::Initialize();
    m_bbmap_blk = -1;
    const u32 tmpBytes = std::max(m_page_buf_sz_bytes, m_page_sz_bytes);
    if (!m_sock_page_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;
    if (m_tmp_page_p == nullptr)
        m_tmp_page_p = static_cast<u8*>(m_api_p->Malloc(tmpBytes));
    if (m_tmp_page_p == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "No memory for the page buffers");
        return;
    }

    PartitionsRead();
    // After a partition without padding, the image of every later partition
    // starts earlier by the blocks the first one leaves unused.
    for (u32 j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j) || !m_part_nopad[j] || m_part_len[j] > SpanOf(j))
            continue;
        for (u32 k = 0; k < kParts; ++k)
            if (IsPartitionUsed(k) && m_part_start[k] > m_part_start[j])
                m_part_img_start[k] -= SpanOf(j) - m_part_len[j];
    }
    if (!PartitionsCheck())
        return;
    for (u32 j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j))
            continue;
        char line[200];
        int n = std::snprintf(line, sizeof line,
                              "Partition#%d: start = 0x%X, end = 0x%X, length = 0x%X, "
                              "(datafile start = #%d) %s",
                              static_cast<int>(j), m_part_start[j], m_part_end[j], m_part_len[j],
                              static_cast<int>(m_part_img_start[j]),
                              m_part_nopad[j] ? "NO PADDING " : "");
        std::snprintf(line + n, sizeof line - static_cast<size_t>(n),
                      "style = 0x%X, maxBB = #%d [IN BLOCK]\n", m_part_style[j],
                      static_cast<int>(m_part_maxbb[j]));
        m_api_p->EvtLogPost(line);
    }
    m_api_p->EvtLogPost(
        "style: 0x00, None; 0x01, skip bb; 0x02, BB map skip; 0x03, BB map none; "
        "other, not supportted!\n");

    const u32 table = TablePartition();
    // The table page is four whole sectors of the page.
    if (table < kParts && m_page_buf_sz_bytes < kSectors * kSector) {
        SchemeError(ERR_LAYOUT, __LINE__, "Page Size is not supported");
        return;
    }

    for (u32 b = 0; b < NumBlocksProgGet(); ++b) {
        const u32 j = FindPartition(b);
        if (j == kParts) {
            m_api_p->BlockSelectSet(1, b, 0);
        } else if (IsTableStyle(m_part_style[j])) {
            m_bbmap_blk = static_cast<s32>(b);
            dbgprintf("Found BBMAP block, setting program flag for block #%d\n",
                      static_cast<int>(b));
            m_api_p->BlockSelectSet(1, b, 1);
        }
    }
    m_api_p->BlockSelectCommit();

    if (m_BadBlockInfo_p == nullptr)
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->Malloc(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, "assert failed: m_BadBlockInfo_p");
        return;
    }
    std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);

    m_bbmarkmask = 0xFF00;
    m_bbmark_loc = (m_page_buf_sz_bytes / kSector) * kSector - 15;
    if (m_dev_word_size == 2)
        m_api_p->EvtLogPost(
            "Warning: Mixed style for 16bit device has not been implemented yet. "
            "Only support remapping function under 16bit mode.\n");
    const u32 perPage = m_mainarea_sz_bytes * 4;
    m_BBTablepagesPerBlock = perPage == 0 ? 1 : (m_dev_blocks + perPage - 1) / perPage;
    m_BBTablepages = table < kParts ? m_BBTablepagesPerBlock * m_part_len[table] : 0;
    dbgprintf("m_BBTablepagesPerBlock = #%d, m_BBTablepages = #%d\n",
              static_cast<int>(m_BBTablepagesPerBlock), static_cast<int>(m_BBTablepages));
    char line[100];
    std::snprintf(line, sizeof line, "BB Mark Location = #%d, m_bbmarkmask = 0x%X\n",
                  static_cast<int>((m_bbmark_loc - m_mainarea_sz_words) / m_dev_word_size),
                  m_bbmarkmask);
    m_api_p->EvtLogPost(line);
    m_layout_ok = true;
}

u32 BBMgr_MixedStyleMPF::TablePartition() const
{
    for (u32 j = 0; j < kParts; ++j)
        if (IsPartitionUsed(j) && IsTableStyle(m_part_style[j]))
            return j;
    return kParts;
}

u32 BBMgr_MixedStyleMPF::FindPartition(u32 blk) const
{
    // A partition's image blocks are its first Length blocks (its last ones
    // for the backward skip), counted from where its image starts; so
    // blk + Start - image start stays inside [Start, End].
    for (u32 j = 0; j < kParts; ++j) {
        if (!IsPartitionUsed(j))
            continue;
        u32 first = m_part_img_start[j];
        if (m_part_style[j] == STYLE_MAP_SKIP)
            first += SpanOf(j) - m_part_len[j];
        if (blk >= first && blk - first < m_part_len[j])
            return j;
    }
    return kParts;
}

u32 BBMgr_MixedStyleMPF::Exchanged(u32 blk) const
{
    if (m_bbmap_blk < 0 || FindPartition(0) == kParts)
        return blk;
    const int* op = m_api_p->CurrentOpGet();
    if (op == nullptr || (*op != 3 && *op != 10))
        return blk;
    const u32 map = static_cast<u32>(m_bbmap_blk);
    return blk == 0 ? map : blk == map ? 0 : blk;
}

void BBMgr_MixedStyleMPF::Skip_Rev(u32 pos, u32 phys[MAX_SOCKET_NUM], u32 end)
{
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 cand = pos, top = end;
        // Each round moves down by the bad blocks the last one passed; below
        // block 0 the position wraps past the device and stops.
        for (;;) {
            const u32 n = cand <= top ? ListedBadCount(s, cand, top) : 0;
            if (n == 0)
                break;
            top = cand - 1;
            cand = n > cand ? kNone : cand - n;
            if (cand == kNone)
                break;
        }
        phys[s] = cand;
        if (cand >= m_dev_blocks && (active & (1u << s))) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return;
        }
    }
}

u32 BBMgr_MixedStyleMPF::NumBlocksProgGet()
{
    return std::min(m_dev_blocks, m_img_blocks);
}

void BBMgr_MixedStyleMPF::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    blk = Exchanged(blk);
    const u32 j = FindPartition(blk);
    if (j == kParts) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    const u32 pos = blk + m_part_start[j] - m_part_img_start[j];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = pos;
    switch (m_part_style[j]) {
    case STYLE_NONE:
    case STYLE_MAP_NONE:
        break;
    case STYLE_SKIP:
        BlockNumTranslate_Skip(pos, phys, m_part_start[j]);
        break;
    case STYLE_MAP_SKIP:
        Skip_Rev(pos, phys, EndOf(j));
        break;
    default:
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        break;
    }
}

void BBMgr_MixedStyleMPF::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                      u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    const u32 b = Exchanged(blk);
    if (b != blk) {
        // The exchanged block's page comes straight from the image, wherever
        // the host's window lies.
        const u64 off = (static_cast<u64>(b) * m_pages_per_blk + page) * m_page_sz_bytes;
        void* buf = m_tmp_page_p;
        if (page >= m_pages_per_blk || off > 0xFFFFFFFFu ||
            m_api_p->ImageBufGet(static_cast<u32>(off), &buf, m_page_sz_bytes) != m_page_sz_bytes) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return;
        }
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_tmp_page_p;
    } else {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    }
    const u32 j = FindPartition(b);
    if (j == kParts || data[0] == nullptr)
        return;
    const u32 pos = b + m_part_start[j] - m_part_img_start[j];
    const u32 style = m_part_style[j];
    if (style == STYLE_NONE || style == STYLE_MAP_NONE) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (IsListedBad(s, pos)) {
                mode = DATA_MODE_PER_DUT;
                data[s] = nullptr;
            }
    }
    if (!IsTableStyle(style) || !m_layout_ok || page >= m_BBTablepagesPerBlock)
        return;
    mode = DATA_MODE_PER_DUT;
    const u32 copy = std::min(m_page_buf_sz_bytes, m_page_sz_bytes);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (data[s] == nullptr)
            continue;
        u8* out = m_sock_page_p[s];
        std::memset(out, 0xFF, m_page_buf_sz_bytes);
        std::memcpy(out, data[s], copy);
        TablePageBuild(s, pos, page, out);
        data[s] = out;
    }
}

void BBMgr_MixedStyleMPF::TablePageBuild(u32 s, u32 pos, u32 page, u8* out)
{
    BBMgr_SwapEndian(out, m_page_buf_sz_bytes, nullptr, 0);
    std::memcpy(out + kSectorData + 2,
                pos == m_dev_blocks - 1 ? FLASH_BBT_MAIN_SIG : FLASH_BBT_MIRROR_SIG, 4);
    const u32 n = ListedCount(s);
    for (u32 j = 0; j < kSectors; ++j) {
        u8* sector = out + kSector * j;
        std::memset(sector, 0xFF, kSectorData);
        if (j == 1)
            sector[kSectorData] = 0x01;
        const u64 g = static_cast<u64>(kBlocksPerSector) * j +
                      static_cast<u64>(page) * m_mainarea_sz_bytes * 4;
        for (u32 e = 0; e < n; ++e) {
            const u32 h = m_bad_blk_table[s][e].blk_num;
            if (h >= g && h - g < kBlocksPerSector)
                FlashBbtMarkBad(sector, kSectorData, static_cast<u32>(h - g));
        }
        Rs10SectorCodeLsbFirst(sector, sector + kSectorData + kCodeAt);
    }
    BBMgr_SwapEndian(out, m_page_buf_sz_bytes, nullptr, 0);
}

bool BBMgr_MixedStyleMPF::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)))
            continue;
        u32 count[kParts] = {};
        for (u32 e = 0; e < ListedCount(s); ++e) {
            const u32 h = m_bad_blk_table[s][e].blk_num;
            for (u32 j = 0; j < kParts; ++j)
                if (IsPartitionUsed(j) && m_part_start[j] <= h && h <= EndOf(j)) {
                    ++count[j];
                    break;
                }
        }
        for (u32 j = 0; j < kParts; ++j) {
            if (!IsPartitionUsed(j))
                continue;
            u32 allowed = m_part_maxbb[j];
            // A skipping partition cannot pass more bad blocks than it has
            // blocks beyond its image: its last image block would land in
            // the next partition.
            const u32 style = m_part_style[j];
            if (style == STYLE_SKIP || style == STYLE_MAP_SKIP)
                allowed = std::min(allowed, SpanOf(j) - m_part_len[j]);
            if (count[j] <= allowed)
                continue;
            char line[120];
            std::snprintf(line, sizeof line,
                          "There are too many bad blocks(%d) in partition#%d on DUT%d, only #%d "
                          "BB allowed\n",
                          static_cast<int>(count[j]), static_cast<int>(j), static_cast<int>(s),
                          static_cast<int>(allowed));
            m_api_p->EvtLogPost(line);
            if (!m_api_p->MisCompare(AlgorithmTypes::BBDETECT, static_cast<u8>(1u << s), 0, 1))
                return true;
            break;
        }
    }
    return false;
}

bool BBMgr_MixedStyleMPF::BBMDisturbBlankCheck()
{
    if (m_disturb < 0) {
        m_disturb = 0;
        for (u32 j = 0; j < kParts; ++j)
            if (IsPartitionUsed(j) &&
                (m_part_style[j] == STYLE_NONE || m_part_style[j] == STYLE_MAP_NONE))
                m_disturb = 1;
    }
    return m_disturb == 1;
}

int BBMgr_MixedStyleMPF::BB_InitialHandleBBMark()
{
    for (s32& p : m_tbl_ok_page)
        p = -1;
    if (m_BadBlockInfo_p != nullptr)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableQueryPage(int i, int& blk, int& page)
{
    const u32 j = TablePartition();
    if (i < 0 || static_cast<u32>(i) >= m_BBTablepages || j == kParts)
        return 0;
    const u32 per = m_BBTablepagesPerBlock;
    const u32 a = static_cast<u32>(i) / per;
    page = static_cast<int>(static_cast<u32>(i) % per);
    if (m_part_style[j] == STYLE_MAP_NONE)
        blk = static_cast<int>(m_part_start[j] + a);
    else
        blk = static_cast<int>(EndOf(j) + a - m_BBTablepages / per + 1);
    dbgprintf("BBMgr_MixedStyleMPF::BB_TableQueryPage check blk#%d, page#%d(0 based)\n", blk, page);
    return 1;
}

int BBMgr_MixedStyleMPF::BB_TableAnalyzeResult(int i, u16** pages)
{
    if (i < 0 || static_cast<u32>(i) >= m_BBTablepages || !m_layout_ok)
        return 0;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    const u32 p = static_cast<u32>(i) % m_BBTablepagesPerBlock;
    const u64 first = static_cast<u64>(p) * m_mainarea_sz_bytes * 4;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || pages[s] == nullptr)
            continue;
        u8* page = m_sock_page_p[s];
        std::memset(page, 0xFF, m_page_buf_sz_bytes);
        TablePageFromWords(pages[s], m_page_buf_sz_bytes / m_dev_word_size, m_dev_word_size, page);
        BBMgr_SwapEndian(page, m_page_buf_sz_bytes, nullptr, 0);
        // The sectors that describe blocks of the device, numbered as the
        // writer numbers them; the signature is in sector 0 only. The page
        // counts only when every one of them checks.
        u32 sectors = 1;
        while (sectors < kSectors && m_dev_blocks > first + kBlocksPerSector * sectors)
            ++sectors;
        if (FlashBbtSignature(page + kSectorData + 2) == 0) {
            dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult signature check error\n");
            continue;
        }
        bool ok = true;
        for (u32 j = 0; j < sectors && ok; ++j) {
            const u8* sector = page + kSector * j;
            u8 code[kCodeBytes];
            Rs10SectorCodeLsbFirst(sector, code);
            ok = std::memcmp(code, sector + kSectorData + kCodeAt, kCodeBytes) == 0;
        }
        if (!ok) {
            dbgprintf("BBMgr_MixedStyleMPF::BB_TableAnalyzeResult ECC check error\n");
            continue;
        }
        for (u32 j = 0; j < sectors; ++j) {
            const u64 g = first + static_cast<u64>(kBlocksPerSector) * j;
            const u8* sector = page + kSector * j;
            // Any field other than 11 marks its block bad.
            for (u32 h = 0; h < kBlocksPerSector && g + h < m_dev_blocks; ++h)
                if ((sector[h / 4] >> (2 * (h % 4)) & 3u) != 3u)
                    m_BadBlockInfo_p[g + h] = static_cast<u8>(m_BadBlockInfo_p[g + h] | 1u << s);
        }
        m_tbl_ok_page[s] = std::max(m_tbl_ok_page[s], static_cast<s32>(p));
    }
    return 1;
}

bool BBMgr_MixedStyleMPF::BB_GetBadBlockInfo(u8* info)
{
    if (info == nullptr || m_BadBlockInfo_p == nullptr)
        return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_tbl_ok_page[s] < static_cast<s32>(m_BBTablepagesPerBlock) - 1)
            return false;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}
