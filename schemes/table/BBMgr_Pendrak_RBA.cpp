// "Pendrak RBA style": the device keeps a replace table in block 0, a
// header in page 0 and the (bad block, replacement) entries in a fixed later
// page. The last N blocks are the reserve. At power-up the table the device
// carries gives its bad blocks; the replacements count down from the next
// block of the reserve, the table is rewritten into block 0 of the image as
// it is programmed, with a CRC and a line-parity code of the covered sector
// in its spare group, and every bad block translates along its chain.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/table/PendrakCodes.h"

namespace {
const char* const kManufactory = "Pen: Manufactory ID";
const char* const kDevice = "Pen: Device ID";
const char* const kReserved = "Pen: Number of Reserved blocks";
const char* const kNextBlock = "Pen: Next Block of Reserved Area";
const u32 kHeaderAt[6] = {0x44, 0x48, 0x4C, 0x68, 0x6C, 0x84};
const u32 kEntriesAt = 0xB0;  // in the table as built
const u32 kEntriesRead = 64;
const u32 kSector = 512;
const u32 kGroup = 16;

}  // namespace

class BBMgrPendrakRBA : public BadBlockMgr {
    BB_SCHEME(BBMgrPendrakRBA, BadBlockMgr, 0xDE);

public:
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgrPendrakRBA: ctor\n");
    }
    BB_MAP_OPERATIONS;
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_InitialHandleBBMark() override;
    // The entry page, then for sockets without a table the mark pages (0
    // and 1) of every block.
    int BB_TableGetNumPages() override
    {
        return EntryPage() != 0 ? static_cast<int>(1 + 2 * m_dev_blocks) : 0;
    }
    int BB_TableQueryPage(int i, int& blk, int& page) override;
    int BB_TableAnalyzeResult(int i, u16** pages) override;
    bool BB_GetBadBlockInfo(u8* info) override;
    bool BadBlocksReadNotify() override;
    int ErrorBitsAllowedPerSector(int blk) override
    {
        const u32 b = static_cast<u32>(blk);
        return b >= m_no_err_start && b - m_no_err_start < m_no_err_count ? 0 : -1;
    }
    int TotallyErrorBitsAllowedInBlock(int) override { return m_max_err_bits_blk; }

    u32 m_usRBABlkAmount = 0;
    u32 m_next_rba_blk = 0;
    u32 m_swap_mode = 2;
    SocketPageBuffers m_table_page_p;
    u32 m_manufactory_id = 0;
    u32 m_device_id = 0;
    u32 m_table_offset = 0;
    s32 m_table_read[MAX_SOCKET_NUM] = {-1, -1, -1, -1};
    SocketPageBuffers m_out_page_p;
    s32 m_max_err_bits_blk = -1;
    u32 m_no_err_start = 0;
    u32 m_no_err_count = 0;

private:
    // The entry page of block 0 and where its entries and covered sector
    // start; 0 for a page size that carries no table.
    u32 EntryPage() const
    {
        return m_mainarea_sz_bytes == 512 ? 30 : m_mainarea_sz_bytes == 2048 ? 63 : 0;
    }
    u32 EntryOffset() const { return m_mainarea_sz_bytes == 2048 ? 1024 : 0; }
    void WordPut(u8* p, u32 v) const;
    void EntryPut(u8* p, u32 bad, u32 repl) const;
    u32 EntryBadGet(const u8* p) const;
    // The spare group of the sector at `sector`: 0x00, the CRC three times,
    // the ECC word three times.
    void GroupMake(const u8* sector, u8* group) const;

    std::vector<u8> m_info;  // per device block: bit s = bad on socket s, from the tables
    // Sockets whose entry page held no table: their marks are read instead.
    u8 m_scan = 0;
    bool m_layout_ok = false;
};

void BBMgrPendrakRBA::Initialize()
{
    m_layout_ok = false;
    BadBlockMgr::Initialize();
    if (!RequiredSettingGet(kManufactory, &m_manufactory_id, __LINE__, MISSED_SPECIAL_FEATURE) ||
        !RequiredSettingGet(kDevice, &m_device_id, __LINE__, MISSED_SPECIAL_FEATURE) ||
        !RequiredSettingGet(kReserved, &m_usRBABlkAmount, __LINE__, MISSED_SPECIAL_FEATURE))
        return;
    if (m_usRBABlkAmount > m_dev_blocks) {
        SettingOutOfRange(kReserved, __LINE__, VALUE_OVER_RANGE);
        return;
    }
    m_next_rba_blk = m_dev_blocks;
    m_api_p->SFValueGet(kNextBlock, &m_next_rba_blk);
    // The replacements count down from the next block; they must stay
    // inside the reserve, and the reserve above that block is used up.
    if (m_next_rba_blk > m_dev_blocks || m_next_rba_blk < m_dev_blocks - m_usRBABlkAmount) {
        SettingOutOfRange(kNextBlock, __LINE__, VALUE_OVER_RANGE);
        return;
    }
    m_swap_mode = 2;
    m_api_p->SFValueGet("Pen: Data Swap Mode", &m_swap_mode);
    u32 v = 0xFFFFFFFFu;
    m_api_p->SFValueGet("Max Error Bits Per Block", &v);
    m_max_err_bits_blk = static_cast<s32>(v);
    m_no_err_start = 0;
    m_no_err_count = 0;
    m_api_p->SFValueGet("No Error Bits Area: Start Block", &m_no_err_start);
    m_api_p->SFValueGet("No Error Bits Area: Num Blocks", &m_no_err_count);
    char line[100];
    std::snprintf(line, sizeof line, "Only #%d error-bits allowed at maximum per block\n",
                  static_cast<int>(m_max_err_bits_blk));
    MgrLogMsg(line, static_cast<int>(std::strlen(line)));
    std::snprintf(line, sizeof line, "#%d Block(s) from #%d DO NOT allow error-bits\n",
                  static_cast<int>(m_no_err_count), static_cast<int>(m_no_err_start));
    MgrLogMsg(line, static_cast<int>(std::strlen(line)));

    // The reader takes 64 entries; the list as built must fit its page too.
    if (m_blk_bad_max > kEntriesRead || kEntriesAt + 4 * m_blk_bad_max > m_page_buf_sz_bytes) {
        SchemeError(ERR_GENERAL, __LINE__, "Bad block table exceeds the table page.");
        return;
    }
    m_table_offset = EntryPage() * m_mainarea_sz_bytes + EntryOffset();
    for (u32 b = m_dev_blocks - m_usRBABlkAmount; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
    if (!m_table_page_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__,
                              "No Enough memory allocated\n") ||
        !m_out_page_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No Enough memory allocated\n"))
        return;
    m_info.assign(m_dev_blocks, 0);
    m_layout_ok = true;
}

void BBMgrPendrakRBA::WordPut(u8* p, u32 v) const
{
    const u8 b[4] = {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16),
                     static_cast<u8>(v >> 24)};
    static const u8 kOrder[3][4] = {{3, 2, 1, 0}, {2, 3, 0, 1}, {0, 1, 2, 3}};
    const u8* order = kOrder[m_swap_mode == 1 ? 1 : m_swap_mode == 2 ? 2 : 0];
    for (u32 k = 0; k < 4; ++k)
        p[k] = b[order[k]];
}

void BBMgrPendrakRBA::EntryPut(u8* p, u32 bad, u32 repl) const
{
    const u32 first = m_swap_mode == 2 ? repl : bad;
    const u32 second = m_swap_mode == 2 ? bad : repl;
    const bool le = m_swap_mode == 1 || m_swap_mode == 2;
    for (u32 k = 0; k < 2; ++k) {
        const u32 v = k == 0 ? first : second;
        p[2 * k] = static_cast<u8>(le ? v : v >> 8);
        p[2 * k + 1] = static_cast<u8>(le ? v >> 8 : v);
    }
}

u32 BBMgrPendrakRBA::EntryBadGet(const u8* p) const
{
    // The bad block's half of an entry in the order the writer used.
    if (m_swap_mode == 2)
        return p[2] | static_cast<u32>(p[3]) << 8;
    if (m_swap_mode == 1)
        return p[0] | static_cast<u32>(p[1]) << 8;
    return static_cast<u32>(p[0]) << 8 | p[1];
}

void BBMgrPendrakRBA::GroupMake(const u8* sector, u8* group) const
{
    // Both codes are taken over the sector's bytes reversed in groups of
    // four.
    u8 rev[kSector];
    for (u32 k = 0; k < kSector; ++k)
        rev[k] = sector[(k & ~3u) + 3 - (k & 3u)];
    u32 ecc = 0;
    u8 crc = 0;
    GenerateECCandCRC_512(rev, &ecc, &crc);
    group[0] = 0x00;
    group[1] = group[2] = group[3] = crc;
    for (u32 c = 0; c < 3; ++c)
        for (u32 k = 0; k < 4; ++k)
            group[4 + 4 * c + k] = static_cast<u8>(ecc >> (8 * k));
}

int BBMgrPendrakRBA::BB_InitialHandleBBMark()
{
    for (s32& r : m_table_read)
        r = -1;
    std::fill(m_info.begin(), m_info.end(), 0);
    m_scan = 0;
    return 1;
}

int BBMgrPendrakRBA::BB_TableQueryPage(int i, int& blk, int& page)
{
    if (i < 0 || i > static_cast<int>(2 * m_dev_blocks) || EntryPage() == 0)
        return 0;
    blk = i == 0 ? 0 : (i - 1) / 2;
    page = i == 0 ? static_cast<int>(EntryPage()) : (i - 1) % 2;
    return 1;
}

int BBMgrPendrakRBA::BB_TableAnalyzeResult(int i, u16** pages)
{
    if (!m_layout_ok || i < 0 || i > static_cast<int>(2 * m_dev_blocks))
        return 0;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    if (i > 0) {
        // A mark page of a socket that has no table: a mark byte other than
        // 0xFF makes its block bad there.
        // Page 0 of block 0 is the table's header page, whose spare group
        // starts with 0x00 once programmed: block 0 is judged by page 1.
        const u32 blk = static_cast<u32>(i - 1) / 2;
        const u32 markWord = m_mainarea_sz_words;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(m_scan & (1u << s)) || pages[s] == nullptr || i == 1)
                continue;
            const u16 w = pages[s][markWord];
            if ((m_dev_word_size == 1 ? (w & 0xFFu) != 0xFFu : w != 0xFFFFu))
                m_info[blk] = static_cast<u8>(m_info[blk] | (1u << s));
        }
        if (i < static_cast<int>(2 * m_dev_blocks))
            return 1;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_scan & (1u << s))
                m_table_read[s] = 0;
        return 0;
    }
    const u32 sector = EntryOffset();
    const u32 groupAt = m_mainarea_sz_bytes + (sector / kSector) * kGroup;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || pages[s] == nullptr)
            continue;
        u8* page = m_table_page_p[s];
        std::memset(page, 0xFF, m_page_buf_sz_bytes);
        if (m_dev_word_size == 1) {
            for (u32 k = 0; k < m_page_buf_sz_bytes; ++k)
                page[k] = static_cast<u8>(pages[s][k]);
        } else {
            BBTable_Flexmemcpy(page, reinterpret_cast<u8*>(pages[s]), 0, 0);
            BBMgr_SwapEndian(page, m_page_buf_sz_bytes, nullptr, 0);
        }
        // A page whose spare group does not check carries no table (a
        // fresh device, or a table that was damaged): that socket's marks
        // are read instead, the other sockets keep their tables.
        u8 group[kGroup];
        GroupMake(page + sector, group);
        if (std::memcmp(group, page + groupAt, kGroup) != 0) {
            m_scan = static_cast<u8>(m_scan | (1u << s));
            continue;
        }
        for (u32 e = 0; e < kEntriesRead; ++e) {
            const u8* entry = page + sector + 4 * e;
            const u32 b = EntryBadGet(entry);
            if (b == 0xFFFF || b >= m_dev_blocks)
                continue;
            m_info[b] = static_cast<u8>(m_info[b] | (1u << s));
        }
        m_table_read[s] = 0;
    }
    return m_scan != 0 ? 1 : 0;
}

bool BBMgrPendrakRBA::BB_GetBadBlockInfo(u8* info)
{
    if (info == nullptr || !m_layout_ok)
        return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_table_read[s] == -1)
            return false;
    std::memcpy(info, m_info.data(), m_dev_blocks);
    return true;
}

bool BBMgrPendrakRBA::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (!m_layout_ok)
        return false;
    bool none_left = false;
    // The blocks from the next block down to the reserve's start.
    const u32 room = m_next_rba_blk - (m_dev_blocks - m_usRBABlkAmount);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = m_bad_blk_listed[s];
        if (n > room) {
            char line[100];
            std::snprintf(line, sizeof line,
                          "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(n), static_cast<int>(SocketNumChange(s + 1)),
                          static_cast<int>(room));
            if (SocketFailReport(s, line))
                none_left = true;
            continue;
        }
        for (u32 e = 0; e < n; ++e)
            list[e].replace_blk = m_next_rba_blk - (e + 1);
        u8* page = m_table_page_p[s];
        std::memset(page, 0xFF, m_page_buf_sz_bytes);
        const u32 words[6] = {m_manufactory_id + 256 * m_device_id,
                              m_page_size * m_pages_per_blk,
                              m_dev_blocks * m_page_size * m_pages_per_blk,
                              m_blk_bad_max,
                              m_table_offset,
                              m_mainarea_sz_bytes};
        for (u32 k = 0; k < 6; ++k)
            WordPut(page + kHeaderAt[k], words[k]);
        for (u32 e = 0; e < n; ++e)
            EntryPut(page + kEntriesAt + 4 * e, list[e].blk_num, list[e].replace_blk);
    }
    return none_left;
}

u32 BBMgrPendrakRBA::NumBlocksProgGet()
{
    const u32 user = m_dev_blocks - m_usRBABlkAmount;
    return m_img_blocks < user ? m_img_blocks : user;
}

void BBMgrPendrakRBA::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = m_bad_blk_listed[s];
        u32 v = blk;
        // Each step moves to another entry, so a chain longer than the list
        // goes round in a circle.
        for (u32 steps = 0;; ++steps) {
            u32 e = 0;
            while (e < n && list[e].blk_num != v)
                ++e;
            if (e == n)
                break;
            if (steps == n) {
                SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
                return;
            }
            v = list[e].replace_blk;
        }
        if (v >= m_dev_blocks) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return;
        }
        phys[s] = v;
    }
}

void BBMgrPendrakRBA::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& img)
{
    if (!PageInRange(blk, page, __LINE__))
        return;
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    const u32 entryPage = EntryPage();
    if (blk != 0 || entryPage == 0 || (page != 0 && page != entryPage) || data[0] == nullptr)
        return;
    const u8* image = data[0];
    const u32 sector = page == 0 ? 0 : EntryOffset();
    const u32 groupAt = m_mainarea_sz_bytes + (sector / kSector) * kGroup;
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* out = m_out_page_p[s];
        const u8* table = m_table_page_p[s];
        std::memcpy(out, image, m_page_buf_sz_bytes);
        if (page == 0) {
            for (u32 at : kHeaderAt)
                std::memcpy(out + at, table + at, 4);
        } else {
            const u32 bytes = 4 * m_bad_blk_listed[s];
            std::memcpy(out + sector, table + kEntriesAt, bytes);
        }
        GroupMake(out + sector, out + groupAt);
        data[s] = out;
    }
}
