// "Multi bad block scheme multi partition style" with a BCH-protected flash
// bad-block table kept across jobs: boot partitions written in place in
// groups of blocks, the other partitions skipping their bad blocks, and a
// main table and mirror on the first two good blocks going down from a set
// location, in four 520-byte sectors (512 data bytes and 8 BCH bytes) and
// the rest of the spare area. A device that already carries a table keeps
// it, with the next version number, and its bad blocks are read from it.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/Runtime.h"
#include "schemes/multipartition/MbbsPartitionMap.h"
#include "schemes/table/FlashBbtCodecs.h"
#include "schemes/table/TableBlocks.h"

class BBMgr_MBBS_MPF_BCH4 : public MbbsPartitionMap {
    BB_SCHEME(BBMgr_MBBS_MPF_BCH4, MbbsPartitionMap, 0xF9);

public:
    // The logical page: spare bytes 0..31 the four sector codes, 56..59 the
    // signature, 60 the version.
    enum : u32 {
        MAIN = 2048,
        SPARE_CODES = 0,
        SPARE_SIG = 56,
        SPARE_VERSION = 60,
        SECTORS = 4,
        CODE_BYTES = 8
    };

    void Constructed() override
    {
        MbbsPartitionMap::Constructed();
        m_bbt_location = m_dev_blocks - 1;
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_mainarea_sz_bytes != MAIN) {
            SchemeError(ERR_GENERAL, __LINE__, "This BBM only support large page device.");
            return;
        }
        if (m_mainarea_sz_bytes * 4 < m_dev_blocks) {
            SchemeError(ERR_GENERAL, __LINE__, "BBTable format is wrong.");
            return;
        }
        MbbsPartitionsRead();
        m_bbs_part = MbbsGroupEndRead(0, 0);
        m_api_p->BlockSelectCommit();
        dbgprintf("BBS %d End block 0x%X\n", static_cast<int>(m_bbs_part),
                  m_bbs_part < QMP_PARTITIONS ? m_part_end[m_bbs_part] : 0);
        m_api_p->SFValueGet("MBBS BCH4: Blocks Group for U-Boot", &m_uboot_group);
        // The group walk steps by the group and the check divides by it.
        if (m_uboot_group == 0 || m_uboot_group > m_dev_blocks) {
            SchemeError(ERR_GENERAL, __LINE__,
                        "Invalid setting for \"MBBS BCH4: Blocks Group for U-Boot\"");
            return;
        }
        if (m_bbs_part < QMP_PARTITIONS && IsPartitionUsed(m_bbs_part) &&
            m_part_len[m_bbs_part] % m_uboot_group != 0) {
            SchemeError(ERR_GENERAL, __LINE__, "U-Boot Size must be multiple of Blocks Group.");
            return;
        }
        u32 v = 0;
        if (m_api_p->SFValueGet("MBBS BCH4: BB-Table Init Version", &v)) {
            m_bbt_init_version = v;
            m_bbt_reset_version = v != 0;
        }
        GapsDeselect(true);
        m_api_p->SFValueGet("BB-Table location", &m_bbt_location);
        m_api_p->SFValueGet("BB-Table reserved block number", &m_bbt_reserved);
        if (m_bbt_location >= m_dev_blocks || m_bbt_location < m_bbt_reserved - 1 ||
            m_bbt_reserved < 2) {
            SchemeError(ERR_GENERAL, __LINE__, "BB-Table location or reserved block number error.");
            return;
        }
        char text[96];
        for (u32 j = 0; j < 2; ++j) {
            const u32 b = m_dev_blocks - 1 - j;
            if (m_api_p->BlockSelectedGet(1, b)) {
                std::snprintf(
                    text, sizeof text,
                    "Warning: BBT reserved block %d may be replaced with BBT information!\n",
                    static_cast<int>(b));
                m_api_p->EvtLogPost(text);
            }
            m_api_p->BlockSelectSet(1, b, 1);
        }
        m_api_p->BlockSelectCommit();
        MapsAlloc();
        if (!m_logical.Alloc(*this, m_page_buf_sz_bytes, __LINE__) ||
            !m_physical.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
            return;
        m_good_req.assign(m_dev_blocks, 0);
        GoodBlocksRead();
    }

    bool BadBlocksReadNotify() override
    {
        bool r = BadBlockMgr::BadBlocksReadNotify();
        if (r)
            return r;
        u8 mask = 0;
        char text[64];
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            for (u32 k = 0; m_bad_blk_table[s] != nullptr && k < m_bad_blk_listed[s]; ++k) {
                const u32 b = m_bad_blk_table[s][k].blk_num;
                if (b < m_dev_blocks && m_good_req[b]) {
                    std::snprintf(text, sizeof text, "Dut %d found bad block at %d",
                                  static_cast<int>(s), static_cast<int>(b));
                    m_api_p->EvtLogPost(text);
                    mask = static_cast<u8>(mask | 1u << s);
                    break;
                }
            }
        }
        if (mask != 0 && !m_api_p->MisCompare(AlgorithmTypes::READ, mask, 0, 255))
            r = true;
        if (!r) {
            r = MbbsMapBlocks(mask);
            CreateBBT();
        }
        return r;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        const bool table = blk + 2 >= m_dev_blocks && blk < m_dev_blocks;
        mode = DATA_MODE_GANG;
        if (!table) {
            QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
            return;
        }
        // Only page 0 of a table block is programmed.
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = nullptr;
        if (page != 0)
            return;
        mode = DATA_MODE_PER_DUT;
        const u32 j = m_dev_blocks - 1 - blk;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_blk_map.Get(s, blk) == SocketBlockMap::NO_BLOCK)
                continue;
            u8* logical = m_logical[s];
            std::memcpy(logical + MAIN + SPARE_SIG,
                        j == 0 ? FLASH_BBT_MAIN_SIG : FLASH_BBT_MIRROR_SIG, 4);
            for (u32 i = 0; i < SECTORS; ++i)
                BCH_4bits_m13(logical + 512 * i, logical + MAIN + SPARE_CODES + CODE_BYTES * i, 512,
                              CODE_BYTES);
            u8* physical = m_physical[s];
            std::memcpy(physical, logical, m_page_buf_sz_bytes);
            ConvertLogicPageToPhysicalPage(physical, logical);
            BBMgr_SwapEndian(physical, 0, nullptr, 0);
            data[s] = physical;
        }
    }

    bool BBMDisturbBlankCheck() override { return true; }
    int BB_QueryStyle() override { return BBMARK_TABLE; }
    int BB_TableGetNumPages() override { return static_cast<int>(m_bbt_reserved); }
    int BB_TableQueryPage(int i, int& blk, int& page) override
    {
        dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableQueryPage pageindex %d\n", i);
        blk = static_cast<int>(m_bbt_location) - i;
        page = 0;
        return 1;
    }

    int BB_InitialHandleBBMark() override
    {
        dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark\n");
        m_BBTExist = 0xF0;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_api_p->SktStateGet(static_cast<u16>(MAX_SOCKET_NUM - s)) != 1)
                m_BBTExist = static_cast<u8>(m_BBTExist | 1u << s);
            if (m_logical.Ready())
                std::memset(m_logical[s], 0xFF, m_page_buf_sz_bytes);
            if (m_physical.Ready())
                std::memset(m_physical[s], 0xFF, m_page_buf_sz_bytes);
        }
        dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_InitialHandleBBMark m_BBTExist 0x%X\n", m_BBTExist);
        return 1;
    }

    int BB_TableAnalyzeResult(int, u16** pages) override
    {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if ((m_BBTExist >> s) & 1u)
                continue;
            u8* physical = m_physical[s];
            u8* logical = m_logical[s];
            TablePageFromWords(pages[s], m_page_sz_words, m_dev_word_size, physical);
            BBMgr_SwapEndian(physical, 0, nullptr, 0);
            ConvertPhysicalPageToLogicPage(logical, physical);
            // Only a page whose signature and sector codes check is a table.
            if (FlashBbtSignature(logical + MAIN + SPARE_SIG) == 0 || !CodesCheck(logical)) {
                std::memset(logical, 0xFF, m_page_buf_sz_bytes);
                continue;
            }
            dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_TableAnalyzeResult dut %d BB-Table found\n",
                      static_cast<int>(s));
            m_BBTExist = static_cast<u8>(m_BBTExist | 1u << s);
        }
        return (m_BBTExist & 0x0F) != 0x0F;
    }

    bool BB_GetBadBlockInfo(u8* info) override
    {
        dbgprintf("BBMgr_MBBS_MPF_BCH4::BB_GetBadBlockInfo m_BBTExist 0x%X\n", m_BBTExist);
        if ((m_BBTExist & 0x0F) != 0x0F)
            return false;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_api_p->SktStateGet(static_cast<u16>(MAX_SOCKET_NUM - s)) != 1)
                continue;
            for (u32 b = 0; b < m_dev_blocks; ++b)
                if (FlashBbtBlockBad(m_logical[s], b))
                    info[b] = static_cast<u8>(info[b] | 1u << s);
        }
        return true;
    }

    void ConvertLogicPageToPhysicalPage(u8* physical, const u8* logical)
    {
        if (PageCopied(physical, logical, "ConvertLogicPageToPhysicalPage() Parameter error",
                       __LINE__))
            SectorOrderFromLogical(physical, MAIN, m_spare_sz_bytes, SECTORS, 512, CODE_BYTES);
    }
    void ConvertPhysicalPageToLogicPage(u8* logical, const u8* physical)
    {
        if (PageCopied(logical, physical, "ConvertPhysicalPageToLogicPage() Parameter error",
                       __LINE__))
            SectorOrderToLogical(logical, MAIN, m_spare_sz_bytes, SECTORS, 512, CODE_BYTES);
    }

    u32 m_bbs_part = 0;
    u32 m_bbt_location = 0;
    u32 m_bbt_reserved = 4;
    u32 m_uboot_group = 3;
    u32 m_bbt_init_version = 0;
    u8 m_bbt_reset_version = 0;
    u8 m_BBTExist = 0;

private:
    // A page's bytes from `from` into `to` before they are put in the other
    // order; a missing page is error 553 with `message`. false then.
    bool PageCopied(u8* to, const u8* from, const char* message, u16 line)
    {
        if (to == nullptr || from == nullptr) {
            SchemeError(ERR_GENERAL, line, message);
            return false;
        }
        if (to != from)
            std::memcpy(to, from, m_page_buf_sz_bytes);
        return true;
    }

    bool CodesCheck(const u8* logical) const
    {
        u8 code[CODE_BYTES];
        for (u32 i = 0; i < SECTORS; ++i) {
            BCH_4bits_m13(logical + 512 * i, code, 512, CODE_BYTES);
            if (std::memcmp(code, logical + MAIN + SPARE_CODES + CODE_BYTES * i, CODE_BYTES) != 0)
                return false;
        }
        return true;
    }

    void GoodBlocksRead()
    {
        m_api_p->EvtLogPost("Good block information start");
        char name[40], text[64];
        for (u32 k = 0;; ++k) {
            std::snprintf(name, sizeof name, "Good Block %d number", static_cast<int>(k));
            u32 b = 0;
            if (!m_api_p->SFValueGet(name, &b))
                break;
            if (b < m_dev_blocks) {
                m_good_req[b] = 1;
                if (k <= 19) {
                    std::snprintf(text, sizeof text, "%d. block %d must be good",
                                  static_cast<int>(k), static_cast<int>(b));
                    m_api_p->EvtLogPost(text);
                }
            }
            if (k == 20)
                m_api_p->EvtLogPost("Only 20 items listed");
        }
        m_api_p->EvtLogPost("Good block information end");
    }

    // Every socket's map: the boot partitions in place by groups, the
    // others skipping, the two table copies; sockets in `failed` are left
    // alone. true = no socket is left.
    bool MbbsMapBlocks(u8 failed)
    {
        bool noneLeft = false;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!m_blk_map.Table(s))
                continue;
            m_blk_map.Clear(s);
            if ((failed >> s) & 1u)
                continue;
            if (!InPlaceGroupsMap(s))
                noneLeft = true;
            if (!MbbsSkipPartitionsMap(s, m_bbs_part + 1))
                noneLeft = true;
            TableBlocksMap(s, &noneLeft);
        }
        return noneLeft;
    }

    bool InPlaceGroupsMap(u32 s)
    {
        for (u32 p = 0; p <= m_bbs_part && p < QMP_PARTITIONS; ++p) {
            if (!IsPartitionUsed(p))
                continue;
            for (u32 k = m_part_start[p]; k <= m_part_end[p]; k += m_uboot_group) {
                bool good = false;
                for (u32 b = k; b < k + m_uboot_group && b < m_dev_blocks; ++b) {
                    if (IsListedBad(s, b))
                        continue;
                    m_blk_map.Set(s, b, b);
                    good = true;
                }
                if (!good)
                    return MbbsShortOfBlocks(s, p);
            }
        }
        return true;
    }

    void TableBlocksMap(u32 s, bool* noneLeft)
    {
        u32 found[2] = {SocketBlockMap::NO_BLOCK, SocketBlockMap::NO_BLOCK};
        u32 n = 0;
        for (u32 i = 0; i < m_bbt_reserved && n < 2; ++i)
            if (!IsListedBad(s, m_bbt_location - i))
                found[n++] = m_bbt_location - i;
        m_blk_map.Set(s, m_dev_blocks - 1, found[0]);
        m_blk_map.Set(s, m_dev_blocks - 2, found[1]);
        if (n == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "Not enough blocks to store BBTable on SKT %d \n",
                          static_cast<int>(SocketNumChange(s + 1)));
            m_api_p->EvtLogPost(text);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                *noneLeft = true;
            return;
        }
        TableBlockClashFail(*this, m_blk_map, s, m_dev_blocks - 2, found, n, noneLeft,
                            [this](u32 lb) { return PartitionImageBlock(*this, lb); });
    }

    // Per socket: a table read from the device keeps its bytes and gains
    // the blocks listed bad now; a new table holds the listed blocks. The
    // version counts up, or is the set initial version.
    void CreateBBT()
    {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* logical = m_logical[s];
            if (logical == nullptr)
                continue;
            u8& version = logical[MAIN + SPARE_VERSION];
            version = static_cast<u8>(version + 1);
            dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d BB-Table version %d\n",
                      static_cast<int>(s), version);
            if (!((m_BBTExist >> s) & 1u)) {
                std::memset(logical, 0xFF, m_page_buf_sz_bytes);
                dbgprintf("BBMgr_MBBS_MPF_BCH4::CreateBB dut %d Update BB-Table\n",
                          static_cast<int>(s));
            }
            for (u32 k = 0; m_bad_blk_table[s] != nullptr && k < m_bad_blk_listed[s]; ++k)
                FlashBbtMarkBad(logical, FlashBbtBytes(m_dev_blocks),
                                m_bad_blk_table[s][k].blk_num);
            if (m_bbt_reset_version)
                version = static_cast<u8>(m_bbt_init_version);
        }
    }

    SocketPageBuffers m_logical;   // per socket, the table page main then spare
    SocketPageBuffers m_physical;  // the same page in the flash layout
    std::vector<u8> m_good_req;    // per block, 1 = must be good
};
