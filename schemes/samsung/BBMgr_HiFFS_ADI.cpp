// "ADI With HiFFS System": a boot area in blocks 0-7 whose first blocks take
// the boot code past bad blocks, a data area from block 8 with logical =
// physical block and bad blocks replaced from the device's top down, and
// the copies of a HiFFS map table in the first good blocks of the reserve,
// each page a map sector with the ADI sector code in its spare bytes.
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"
#include "schemes/samsung/SamsungSectorEcc.h"

namespace {
const u32 kBootArea = 8;
}  // namespace

class BBMgr_ADI_HiFFS : public BadBlockMgr {
    BB_SCHEME(BBMgr_ADI_HiFFS, BadBlockMgr, 0xA3);

public:
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgr_ADI_HiFFS::ctor\n");
    }
    BB_MAP_OPERATIONS;
    u32 NumWordsProgPerPageGet(u32 blk, u32) override
    {
        const bool spare = m_spare_area_enabled != 0 || blk >= m_map_log_start;
        return spare ? m_page_size + m_spare_sz_words : m_page_size;
    }
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // Every socket's map table and replacements; false.
    virtual bool BMPBufferGenerate();

    u32 m_rba_start = 0;
    u32 m_rba_blocks = 0;
    u32 m_map_log_start = 0;
    u32 m_map_entries = 0;
    u32 m_boot_area_blocks = kBootArea;
    u32 m_boot_code_blocks = 0;
    u32 m_map_table_blocks = 0;
    SocketBlockMap m_map_table;  // per socket, M entries: entry e describes block R0 + e
    SocketBlockMap m_boot_map;   // per socket, the 8 boot-area blocks
    SocketBlockMap m_map_blk;    // per socket, the T map-table blocks
    SocketPageBuffers m_page_buf;
    SocketPageBuffers m_ff_page;  // [0]: all 0xFF

private:
    void BootLoaderBlockMapGenerate();
    void SetSpareAreaValues(const u8* sector, u8* spare);
    // Pages of one copy.
    u32 SectorPages() const { return (m_map_entries + kHiffsMapEntries - 1) / kHiffsMapEntries; }
};

u32 BBMgr_ADI_HiFFS::NumBlocksProgGet()
{
    return m_map_log_start + m_map_table_blocks;
}

void BBMgr_ADI_HiFFS::Initialize()
{
    dbgprintf("BBMgr_ADI_HiFFS::Initialize\n");
    BadBlockMgr::Initialize();
    if (!RequiredSettingGet("HiFFS Version", &m_map_table_blocks, __LINE__) ||
        !RequiredSettingGet("BootCode SizeBlock", &m_boot_code_blocks, __LINE__))
        return;
    if (m_map_table_blocks == 0)
        m_map_table_blocks = 2;
    m_boot_area_blocks = kBootArea;
    const u64 m = static_cast<u64>(m_blk_bad_max) + m_map_table_blocks;
    if (m_img_blocks > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "Image blks exceed device blks");
        return;
    }
    // The map table, the boot map and the sector pages must fit what holds them.
    if (m > m_img_blocks || static_cast<u64>(m_pages_per_blk) * kHiffsMapEntries < m) {
        SchemeError(ERR_GENERAL, __LINE__, "RBA area exceeds device size.");
        return;
    }
    if (m_boot_code_blocks > kBootArea) {
        SettingOutOfRange("BootCode SizeBlock", __LINE__);
        return;
    }
    m_map_entries = static_cast<u32>(m);
    m_rba_blocks = m_map_entries;
    m_rba_start = m_dev_blocks - m_map_entries;
    m_map_log_start = m_img_blocks - m_map_entries;
    if (!m_map_table.Alloc(*this, m_map_entries, __LINE__) ||
        !m_boot_map.Alloc(*this, kBootArea, __LINE__) ||
        !m_map_blk.Alloc(*this, m_map_table_blocks, __LINE__) ||
        !m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No memory for the map pages") ||
        !m_ff_page.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No memory for the map pages"))
        return;
    for (u32 b = m_boot_code_blocks; b < kBootArea; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
    // The copies are selected by their own logical numbers.
    for (u32 j = m_map_log_start; j < m_map_log_start + m_map_table_blocks; ++j) {
        m_api_p->BlockSelectSet(1, j, 1);
        m_api_p->BlockSelectSet(0, j, 1);
        dbgprintf("%d block of Map Blocks sets enabled for program\n", static_cast<int>(j));
    }
    m_api_p->BlockSelectCommit();
}

bool BBMgr_ADI_HiFFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 c = ListedBadCount(s, 1, kBootArea - 1);
        if (c <= kBootArea - m_boot_code_blocks)
            continue;
        char line[128];
        std::snprintf(
            line, sizeof line,
            "There are too many bad blocks in boot partition on the device need:%d blocks "
            "of padding on DUT%d \n",
            static_cast<int>(c), static_cast<int>(SocketNumChange(s + 1)));
        if (SocketFailReport(s, line))
            none_left = true;
    }
    if (none_left)
        return true;
    BootLoaderBlockMapGenerate();
    return BMPBufferGenerate();
}

void BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BootLoaderBlockMapGenerate()\n");
    for (u32 i = 0; i < kBootArea; ++i) {
        u32 phys[MAX_SOCKET_NUM];
        SkipRuleApply(i, phys, 0);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            m_boot_map.Set(s, i, phys[s]);
    }
}

bool BBMgr_ADI_HiFFS::BMPBufferGenerate()
{
    dbgprintf("BBMgr_ADI_HiFFS::BMPBufferGenerate()\n");
    const u32 M = m_map_entries, R0 = m_rba_start, top = m_dev_blocks - m_blk_bad_max;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* table = m_map_table.Table(s);
        for (u32 e = 0; e < M; ++e)
            table[e] = kHiffsFree;
        // The copies in the first good blocks from R0.
        u32 b = R0;
        for (u32 c = 0; c < m_map_table_blocks; ++c, ++b) {
            while (b < m_dev_blocks && IsListedBad(s, b))
                table[b++ - R0] = kHiffsBadReserved;
            m_map_blk.Set(s, c, b);
            if (b < m_dev_blocks)
                table[b - R0] = kHiffsMapBlock;
        }
        const u32 lastCopy = b - 1;
        BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
        bool clash = lastCopy >= m_dev_blocks;
        if (n != 0 && list[0].blk_num <= top) {
            u32 e = M - 1, u = 0, f = 0;
            // Entry e follows the candidate down; past entry 0 the reserve is spent.
            auto put = [&](u32 v) {
                if (e < M)
                    table[e] = v;
                else
                    clash = true;
                --e;
            };
            for (u32 k = 0; k < n && list[k].blk_num <= top; ++k) {
                const u32 bad = list[k].blk_num;
                if (bad < kBootArea)
                    continue;
                u32 g = m_dev_blocks - 1 - u - f;
                for (u32 j = n; j-- > 0;) {
                    if (list[j].blk_num == g) {
                        put(kHiffsBadReserved);
                        --g;
                        ++f;
                    }
                }
                list[k].replace_blk = g;
                ++u;
                // A replacement among the copies or below the reserve would
                // put two blocks on one.
                clash = clash || g <= lastCopy;
                if (bad < top)
                    put(bad);
            }
        }
        if (clash) {
            char line[96];
            std::snprintf(line, sizeof line, "Not enough reserved blocks on DUT%d \n",
                          static_cast<int>(SocketNumChange(s + 1)));
            if (SocketFailReport(s, line))
                none_left = true;
        }
    }
    return none_left;
}

void BBMgr_ADI_HiFFS::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (blk < kBootArea) {
            phys[s] = m_boot_map.Get(s, blk);
            continue;
        }
        if (blk >= m_map_log_start && blk - m_map_log_start < m_map_table_blocks) {
            phys[s] = m_map_blk.Get(s, blk - m_map_log_start);
            continue;
        }
        phys[s] = ListedReplacement(s, blk);
    }
}

void BBMgr_ADI_HiFFS::SetSpareAreaValues(const u8* sector, u8* spare)
{
    std::memset(spare, 0xFF, 16);
    AdiXsrGetECC(sector, spare + 8, m_dev_word_size);
    // The code of spare bytes 2-7 (all 0xFF): FF FF, and their zero bits, none.
    spare[14] = 0x00;
}

void BBMgr_ADI_HiFFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                  ImagePageInfo& img)
{
    if (blk < m_map_log_start) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return;
    }
    const u32 copy = blk - m_map_log_start;
    if (copy >= m_map_table_blocks) {
        SchemeError(ERR_ASSERT, __LINE__,
                    "assert failed: bmp_copy < MAP_TABLE_NUM_BLOCKS && bmp_copy >= 0");
        return;
    }
    if (static_cast<u64>(page) * kHiffsMapEntries >= m_map_entries) {
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_ff_page[0];
        return;
    }
    const u32 seq = page + copy * SectorPages();
    dbgprintf("map blk = %d, dwSequence = %d\n", static_cast<int>(blk), static_cast<int>(seq));
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buf = m_page_buf[s];
        std::memset(buf, 0xFF, m_page_buf_sz_bytes);
        const u32* table = m_map_table.Table(s);
        u32 entry[kHiffsMapEntries];
        for (u32 i = 0; i < kHiffsMapEntries; ++i) {
            const u32 e = page * kHiffsMapEntries + i;
            entry[i] = e < m_map_entries ? table[e] : 0xFFFFFFFFu;
        }
        HiffsMapSectorWrite(buf, m_page_buf_sz_bytes, seq, page, entry);
        SetSpareAreaValues(buf, buf + m_mainarea_sz_bytes);
        if (m_dev_word_size == 2 && m_api_p->OptionFlagGet(8) == 0)
            PageSwap16(buf, m_page_buf_sz_bytes, 2);
        data[s] = buf;
    }
    FailedSocketsNoPage(mode, data);
}
