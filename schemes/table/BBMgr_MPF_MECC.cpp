// "MPF MECC": the strict multi-partition map whose last used partition can
// hold a flash bad-block table ("BBT Enabled" 0): the main copy on the
// partition's highest good block, the mirror on the good block below it,
// each in page 0 in the 528-byte sector order with the Reed-Solomon code
// over GF(2^9). The table block is programmed before the image, and a
// table already on the device (in one of the last four blocks) gives the
// bad blocks at power-up.
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/LM_Phapi.h"
#include "schemes/multipartition/StrictPartitionMap.h"
#include "schemes/table/FlashBbtCodecs.h"

class BBMgr_MPF_MECC : public StrictPartitionMap {
    BB_SCHEME(BBMgr_MPF_MECC, StrictPartitionMap, 0xEA);

public:
    // The table page: table bytes 0..511 in sector 0, 512..1023 in sector
    // 1; signature and version at 512..516; each sector's code in its
    // bytes 519..527.
    enum : u32 { SECTOR = 528, SIG_AT = 512, TABLE_PAGES = 4 };

    void Initialize() override
    {
        StrictPartitionMap::Initialize();
        m_bbt_enabled = m_block_setting;
        // Two sectors of table bytes: 4096 blocks at most.
        if (m_dev_blocks > 4096 || m_page_buf_sz_bytes < 2 * SECTOR) {
            SchemeError(ERR_LAYOUT, __LINE__, "Bad block table does not fit two sectors.");
            return;
        }
        if (!m_pages.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "Malloc is not successful."))
            return;
        m_bb_info.assign(m_dev_blocks, 0);
        // The table partition's Length blocks count down from its End.
        if (TableMode()) {
            const u32 p = m_part_used - 1;
            for (u32 n = 0; n < m_part_len[p]; ++n)
                m_api_p->BlockSelectSet(1, m_part_start[p] + n, 0);
            for (u32 n = 0; n < m_part_len[p]; ++n)
                m_api_p->BlockSelectSet(1, m_part_end[p] - n, 1);
            m_api_p->BlockSelectCommit();
        }
    }

    bool BadBlocksReadNotify() override
    {
        m_none_left = false;
        const bool r = StrictPartitionMap::BadBlocksReadNotify();
        return r || m_none_left;
    }

    int GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(u32, u32* blk) override
    {
        BlockNumTranslate(m_dev_blocks - 1, blk);
        char text[48];
        std::snprintf(text, sizeof text, " PreProgram (BB-table) Block # %d ",
                      static_cast<int>(m_dev_blocks - 1));
        m_api_p->EvtLogPost(text);
        return static_cast<int>(m_dev_blocks - 1);
    }

    int BB_TableGetNumPages() override { return TABLE_PAGES; }
    int BB_TableQueryPage(int i, int& blk, int& page) override
    {
        if (i < 0 || i >= static_cast<int>(TABLE_PAGES))
            return 0;
        blk = static_cast<int>(m_dev_blocks - TABLE_PAGES) + i;
        page = 0;
        return 1;
    }
    int BB_InitialHandleBBMark() override
    {
        m_tbl_found_page = -1;
        std::fill(m_bb_info.begin(), m_bb_info.end(), 0);
        for (u32& b : m_tbl_found_blk)
            b = 0;
        return 1;
    }
    int BB_TableAnalyzeResult(int i, u16** pages) override
    {
        if (i < 0 || i >= static_cast<int>(TABLE_PAGES) || !m_pages.Ready())
            return 0;
        const u32 blk = m_dev_blocks - TABLE_PAGES + static_cast<u32>(i);
        const u16 active = LM_Phapi::ActiveDUTMaskGet();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(active & (1u << s)))
                continue;
            u8* p = m_pages[s];
            TablePageFromWords(pages[s], m_page_sz_words, m_dev_word_size, p);
            BBMgr_SwapEndian(p, 0, nullptr, 0);
            if (!TablePageAccepted(p))
                continue;
            TableBadBlocksTake(s, p, blk);
            // The table block is rewritten with the new table.
            m_api_p->BlockSelectSet(0, m_dev_blocks - 1, 1);
            m_api_p->BlockSelectSet(1, m_dev_blocks - 1, 1);
            m_api_p->BlockSelectCommit();
            m_tbl_found_blk[s] = blk;
            m_tbl_found_page = i;
        }
        return 1;
    }
    bool BB_GetBadBlockInfo(u8* info) override
    {
        if (info == nullptr || m_tbl_found_page < 0)
            return false;
        const u16 active = LM_Phapi::ActiveDUTMaskGet();
        char text[48];
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!(active & (1u << s)) || m_tbl_found_blk[s] != 0)
                continue;
            std::snprintf(text, sizeof text, "Fresh and Reprogram devices are mixed %x",
                          static_cast<unsigned>(m_tbl_found_page));
            m_api_p->EvtLogPost(text);
            m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0x4242, 1);
        }
        std::memcpy(info, m_bb_info.data(), m_bb_info.size());
        return true;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (!(TableMode() && blk + 2 >= m_dev_blocks && blk < m_dev_blocks && page == 0)) {
            StrictPartitionMap::PageDataGet(blk, page, mode, data, img);
            // In the table partition blocks stay on themselves, bad or not:
            // a socket does not program a block it lists bad.
            for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
                if (data[s] != nullptr && IsListedBad(s, m_blk_map.Get(s, blk))) {
                    mode = DATA_MODE_PER_DUT;
                    data[s] = nullptr;
                }
            }
            return;
        }
        mode = DATA_MODE_PER_DUT;
        const u16 active = LM_Phapi::ActiveDUTMaskGet();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            data[s] = nullptr;
            if (!(active & (1u << s)) || m_blk_map.Get(s, blk) == SocketBlockMap::NO_BLOCK)
                continue;
            u8* p = m_pages[s];
            TablePageBuild(s, p, blk == m_dev_blocks - 1);
            data[s] = p;
        }
    }

    u32 m_bbt_enabled = 1;
    s32 m_tbl_found_page = -1;
    u32 m_tbl_found_blk[MAX_SOCKET_NUM] = {};

protected:
    const char* BlockSettingName() const override { return "BBT Enabled"; }
    // Without the setting every partition is ordinary and no table page
    // is made.
    u32 BlockSettingDefault() const override { return 1; }
    const char* BuildLineFormat() const override
    {
        return "BBMgr_MPF_MECC was built on %s %s    Bbt-P?:%d dbg:%d";
    }
    bool InPlace(u32 p) const override { return TableMode() && p + 1 == m_part_used; }
    bool InPlaceMap(u32 s, u32 p) override;

private:
    bool TableMode() const { return m_bbt_enabled == 0 && m_part_used > 0; }
    u32 TableByteAt(u32 j) const { return j < 512 ? j : j + 16; }
    bool TablePageAccepted(const u8* p) const;
    void TableBadBlocksTake(u32 s, const u8* p, u32 blk);
    void TablePageBuild(u32 s, u8* p, bool main);
    bool TooManyBad(u32 s, u32 p, u32 count);

    SocketPageBuffers m_pages;  // per socket, the table page made or read
    std::vector<u8> m_bb_info;  // per block, the sockets whose table lists it bad
    bool m_none_left = false;
};

bool BBMgr_MPF_MECC::TooManyBad(u32 s, u32 p, u32 count)
{
    char text[64];
    std::snprintf(text, sizeof text, "Too many bad (%d) blocks in partition %d on DUT%d",
                  static_cast<int>(count), static_cast<int>(p),
                  static_cast<int>(SocketNumChange(s + 1)));
    m_api_p->EvtLogPost(text);
    if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), count, 0x4444))
        m_none_left = true;
    m_blk_map.Set(s, m_dev_blocks - 1, SocketBlockMap::NO_BLOCK);
    m_blk_map.Set(s, m_dev_blocks - 2, SocketBlockMap::NO_BLOCK);
    return true;
}

bool BBMgr_MPF_MECC::InPlaceMap(u32 s, u32 p)
{
    const u32 start = m_part_start[p], end = m_part_end[p];
    const u32 count = m_part_bad_cnt[s][p];
    if (start >= end)
        return TooManyBad(s, p, count);
    u32 k = end;
    while (k > start && IsListedBad(s, k))
        --k;
    // Neither copy may lie on a bad block.
    if (IsListedBad(s, k))
        return TooManyBad(s, p, count);
    m_blk_map.Set(s, m_dev_blocks - 1, k);
    if (k != m_dev_blocks - 1) {
        char text[64];
        std::snprintf(text, sizeof text, "Mapped socket: %d  BB/PP-table blocks to: %d ",
                      static_cast<int>(MAX_SOCKET_NUM - s), static_cast<int>(k));
        m_api_p->EvtLogPost(text);
    }
    u32 mirror = SocketBlockMap::NO_BLOCK;
    for (u32 m = k; m-- > start;) {
        if (!IsListedBad(s, m)) {
            mirror = m;
            break;
        }
    }
    m_blk_map.Set(s, m_dev_blocks - 2, mirror);
    return true;
}

bool BBMgr_MPF_MECC::TablePageAccepted(const u8* p) const
{
    const u8 sig[6] = {'B', 'b', 't', '0', FLASH_BBT_VERSION, 0xFF};
    if (std::memcmp(p + SIG_AT, sig, sizeof sig) != 0)
        return false;
    u8 code[RS9_CODE_BYTES];
    for (u32 i = 0; i < 2; ++i) {
        Rs9SectorCode(p + SECTOR * i, code);
        if (std::memcmp(code, p + SECTOR * i + RS9_SECTOR_BYTES, RS9_CODE_BYTES) != 0)
            return false;
    }
    return true;
}

void BBMgr_MPF_MECC::TableBadBlocksTake(u32 s, const u8* p, u32 blk)
{
    for (u32 j = 0; j < FlashBbtBytes(m_dev_blocks) && j < 1024; ++j) {
        const u8 v = p[TableByteAt(j)];
        if (v == 0xFF)
            continue;
        for (u32 f = 0; f < 4; ++f) {
            const u32 b = 4 * j + f;
            // The block being read holds the table, whatever it lists.
            if (b >= m_dev_blocks || b == blk || ((v >> (2 * f)) & 3u) != 0)
                continue;
            m_bb_info[b] = static_cast<u8>(m_bb_info[b] | 1u << s);
        }
    }
}

void BBMgr_MPF_MECC::TablePageBuild(u32 s, u8* p, bool main)
{
    std::memset(p, 0xFF, m_page_buf_sz_bytes);
    std::memcpy(p + SIG_AT, main ? FLASH_BBT_MAIN_SIG : FLASH_BBT_MIRROR_SIG, 4);
    p[SIG_AT + 4] = FLASH_BBT_VERSION;
    // The code of the signature sector before any table bit is set: the
    // fixed bytes the target's loader checks it against.
    static const u8 kMain[RS9_CODE_BYTES] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
    static const u8 kMirror[RS9_CODE_BYTES] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30,
                                               0x9A, 0xEB, 0x9B, 0x35};
    u8 code[RS9_CODE_BYTES];
    Rs9SectorCode(p, code);
    if (std::memcmp(code, main ? kMain : kMirror, RS9_CODE_BYTES) != 0) {
        SchemeError(ERR_LAYOUT, __LINE__, "Bbt0 Signature has wrong ECC value.");
        return;
    }
    for (u32 k = 0; m_bad_blk_table[s] != nullptr && k < m_bad_blk_listed[s]; ++k) {
        const u32 b = m_bad_blk_table[s][k].blk_num;
        if (b / 4 < 1024)
            p[TableByteAt(b / 4)] &= FLASH_BBT_CLEAR_MASK[b % 4];
    }
    BBMgr_SwapEndian(p, 0, nullptr, 0);
    Rs9SectorRecode(p, 0);
    Rs9SectorRecode(p, 1);
}
