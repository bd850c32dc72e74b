// "Multiple Partition Uboot": the generic multi-partition map with a flash
// bad-block table for U-Boot in the last two blocks of every device, main
// copy in the last block and mirror before it, each in page 0 in the sector
// order of a controller with four 528-byte sectors and the Reed-Solomon code
// over GF(2^9). The initial bad blocks are read by page checks in that
// controller's layout.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "schemes/multipartition/BBMgr_GenericMPF.h"
#include "schemes/table/FlashBbtCodecs.h"
#include "schemes/table/TableBlocks.h"

class BBMgr_MPF_Uboot : public BBMgr_GenericMPF {
    BB_SCHEME_OWN_DTOR(BBMgr_MPF_Uboot, BBMgr_GenericMPF, 0xB8);

public:
    // The controller's layout: 2048 + 64-byte pages of four 528-byte
    // sectors; the page check reads spare bytes 0 and 5 of sector 0 and the
    // device's own first spare byte.
    enum : u32 { MAIN = 2048, SPARE = 64, CHECK_A = 512, CHECK_B = 517, CHECK_C = 2048 };

    void Constructed() override
    {
        BBMgr_GenericMPF::Constructed();
        const u32 n = m_page_buf_sz_bytes;
        m_blank_page.assign(n, 0xFF);
        m_mark_expect.assign(n, 0x00FF);
        m_mark_mask.assign(n, 0x00FF);
        for (u32 k : {CHECK_A, CHECK_B, CHECK_C})
            if (k < n)
                m_mark_mask[k] = 0;
        m_bb_info.assign(m_dev_blocks, 0);
    }

    ~BBMgr_MPF_Uboot() override { SchemeDtorLine("BBMgr_MPF_Uboot"); }

    void Initialize() override
    {
        BBMgr_GenericMPF::Initialize();
        // The controller's order and the checked offsets are those of one
        // page geometry; on another the table would land elsewhere.
        if (m_mainarea_sz_bytes != MAIN || m_spare_sz_bytes != SPARE || m_dev_word_size != 1) {
            SchemeError(ERR_LAYOUT, __LINE__,
                        "Bad block manager supports only 2048 + 64 byte pages on an 8-bit bus.");
            return;
        }
        // Rounded up: the last blocks of a count that is not a multiple of
        // four still need their bits.
        if (FlashBbtBytes(m_dev_blocks) > m_mainarea_sz_bytes) {
            SchemeError(ERR_GENERAL, __LINE__,
                        "Bad block manager does not support creating tables larger than 1 page.");
            return;
        }
        // Image data in a table block would be overwritten by the table.
        for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
            if (IsPartitionUsed(p) && m_part_start[p] + m_part_len[p] > m_dev_blocks - 2) {
                SchemeError(ERR_GENERAL, __LINE__,
                            "Partition data reach the bad block table blocks.");
                return;
            }
        }
        if (!m_table_pages.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
            return;
        for (u32 b = m_dev_blocks - 2; b < m_dev_blocks; ++b)
            m_api_p->BlockSelectSet(1, b, 1);
        m_api_p->BlockSelectCommit();
    }

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        if (blk < m_dev_blocks - 2) {
            BBMgr_GenericMPF::BlockNumTranslate(blk, phys);
            return;
        }
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = blk;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (blk < m_dev_blocks - 2) {
            BBMgr_GenericMPF::PageDataGet(blk, page, mode, data, img);
            return;
        }
        if (page != 0) {
            GetBlankPage(mode, data);
            return;
        }
        GetBBTable(static_cast<int>(m_dev_blocks - blk), mode, data);
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            InsertECCInPage(data[s]);
    }

    bool BadBlocksReadNotify() override
    {
        bool r = BBMgr_GenericMPF::BadBlocksReadNotify();
        char text[96];
        u32 failed = 0;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (m_bad_blk_table[s] == nullptr)
                continue;
            for (u32 k = 0; k < m_bad_blk_listed[s]; ++k) {
                const u32 b = m_bad_blk_table[s][k].blk_num;
                if (b < m_dev_blocks - 4)
                    continue;
                std::snprintf(text, sizeof text,
                              "Device failed due to bad block in table area: skt:%d blkNum:%d",
                              static_cast<int>(s), static_cast<int>(b));
                m_api_p->EvtLogPost(text);
                if (!m_api_p->MisCompare(AlgorithmTypes::BBDETECT, static_cast<u8>(1u << s), 0, 0))
                    r = true;
                failed |= 1u << s;
                break;
            }
        }
        // A partition that reaches the device end skips into the table
        // blocks when it has bad blocks; the table would overwrite that data.
        const u32 tables[2] = {m_dev_blocks - 2, m_dev_blocks - 1};
        for (u32 s = 0; s < MAX_SOCKET_NUM && !r; ++s)
            if (!(failed & (1u << s)))
                TableBlockClashFail(*this, m_blk_map, s, m_dev_blocks - 2, tables, 2, &r,
                                    [this](u32 lb) { return PartitionImageBlock(*this, lb); });
        return r;
    }

    bool HasSpecialBBmark() override { return m_page_size <= 512; }
    int BB_QueryStyle() override { return BBMARK_PAGECHECK; }
    int BB_InitialHandleBBMark() override
    {
        std::fill(m_bb_info.begin(), m_bb_info.end(), 0);
        return 1;
    }
    int BB_MarkQueryPage(int i, int, int& page, u16* compdata, u16* compmask) override
    {
        page = i;
        std::memcpy(compdata, m_mark_expect.data(), m_mark_expect.size() * sizeof(u16));
        std::memcpy(compmask, m_mark_mask.data(), m_mark_mask.size() * sizeof(u16));
        return 1;
    }
    u16 BB_MarkAnalyzePageResult(int, int blk, u16* compresult) override
    {
        if (m_mark_expect.size() <= CHECK_C || blk < 0 || static_cast<u32>(blk) >= m_dev_blocks)
            return 0;
        // Bad only where all three bytes differ from the erased value.
        const u16 v = compresult[CHECK_A] & compresult[CHECK_B] & compresult[CHECK_C];
        if (v != 0)
            m_bb_info[static_cast<u32>(blk)] = static_cast<u8>(v);
        return 0;
    }
    int BB_MarkGetNumPages(int) override { return 1; }
    bool BB_GetBadBlockInfo(u8* info) override
    {
        std::memcpy(info, m_bb_info.data(), m_bb_info.size());
        return true;
    }

    void GetBlankPage(DATA_MODE_E& mode, u8** data)
    {
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_blank_page.data();
    }
    void GetBBTable(int kind, DATA_MODE_E& mode, u8** data)
    {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            GenerateBBTable(kind, m_table_pages[s], m_bad_blk_table[s], m_bad_blk_listed[s]);
            data[s] = m_table_pages[s];
        }
    }
    // Kind 1 = main ("Bbt0"), 2 = mirror ("1tbB"), any other = no signature.
    void GenerateBBTable(int kind, u8* page, BadBlkTable* list, u32 count)
    {
        std::memset(page, 0xFF, m_page_buf_sz_bytes);
        if (kind == 1 || kind == 2) {
            u8* sig = page + m_mainarea_sz_bytes;
            std::memcpy(sig, kind == 1 ? FLASH_BBT_MAIN_SIG : FLASH_BBT_MIRROR_SIG, 4);
            sig[4] = FLASH_BBT_VERSION;
            // The text's terminating 0 lands on the first code byte, which
            // the sector code overwrites.
            sig[7] = 0x00;
        }
        for (u32 k = 0; list != nullptr && k < count; ++k)
            FlashBbtMarkBad(page, m_mainarea_sz_bytes, list[k].blk_num);
    }
    void InsertECCInPage(u8* page) { Rs9PageCode(page, m_mainarea_sz_bytes, m_spare_sz_bytes); }

private:
    std::vector<u8> m_blank_page;
    SocketPageBuffers m_table_pages;
    std::vector<u16> m_mark_expect;
    std::vector<u16> m_mark_mask;
    std::vector<u8> m_bb_info;  // per block, the sockets the page check found bad
};
