// "Generic MPF NFC BBT ECC": partitions for the i.MX35 NAND flash
// controller. With "BBT Enabled" 0 (its default) the last used partition
// holds the table: its last Length blocks are written in place and its
// highest good block takes logical block D - 1, programmed before the
// image; page 0 of logical blocks D - 1 and D - 2 becomes each socket's
// table page (main copy and mirror) in the controller's sector format with
// the code of all four sectors, their other pages stay image data. With
// "BBT Enabled" nonzero no table is written and every partition skips its
// bad blocks. A programmed device gives its bad blocks back from its table.
#include <cstdio>
#include <cstring>

#include "schemes/soc/ImxSectorBbt.h"

class BBMgr_GMPF_NFC_IMX35_BBT : public ImxSectorBbtMap {
    BB_SCHEME(BBMgr_GMPF_NFC_IMX35_BBT, ImxSectorBbtMap, 0xDC);

public:
    void Initialize() override;
    bool BadBlocksReadNotify() override { return StrictPartitionMap::BadBlocksReadNotify(); }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    int GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(u32 i, u32* blk) override
    {
        return TableBlockPreProg(i, blk, "PreProgram (BB-table) Block # %d ");
    }

    // "BBT Enabled" (nonzero: no table) and "Debug Messages in Eventlog".
    u32 m_bbt_enabled = 0;
    u32 m_debug = 1;

protected:
    const char* BannerFormat() const override
    {
        return "BBMgr_GMPF_NFC_BBT_ECC was built on %s %s    Bbt-P?:%d dbg:%d";
    }
    const char* BuildLineFormat() const override { return BannerFormat(); }
    bool InPlace(u32 p) const override { return m_bbt_enabled == 0 && p + 1 == m_part_used; }
    bool InPlaceMap(u32 s, u32 p) override
    {
        return TableBlockInPlaceMap(s, p, m_part_end[p] + 1 - m_part_len[p], m_part_end[p] + 1);
    }
    void PrintMappedBlocks(u32 s) override { MappedBlocksPrint(s, UNMOVED_NOT_USED); }

    // All four sectors, each with the last symbol of all nine bits.
    u32 CodedSectors() const override { return 4; }
    void SectorCode(const u8* sector, u8 code[RS9_CODE_BYTES]) const override
    {
        Rs9SectorCode(sector, code, true);
    }
    void SanityLog(const u8* code) override
    {
        if (m_debug != 0)
            CodeLine("ecc-SanityChk", code);
    }
    void SectorCodeLog(u32 k, const u8* code) override
    {
        char what[16];
        std::snprintf(what, sizeof what, "ecc-tbl%uCheck", static_cast<unsigned>(k));
        if (m_debug != 0)
            CodeLine(what, code);
    }
    void BadBlockAddedLog(u32 s, u32 tbl, u32 b, u32 at, u8 now) override;
    void TableScanStep(int i) override;
    void PageReadLog(u32 s, u32 blk, int i, u16 active) override;
    void TableFoundLog(u32 s, u32 blk, int i) override;
    void OwnBlockMarked(u32 s, u32 blk, int i, u32 j) override;

private:
    void CodeLine(const char* what, const u8* code);
};

void BBMgr_GMPF_NFC_IMX35_BBT::Initialize()
{
    m_bbt_enabled = 0;
    m_debug = 1;
    m_api_p->SFValueGet("BBT Enabled", &m_bbt_enabled);
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_debug);
    char line[120];
    std::snprintf(line, sizeof line, BannerFormat(), __DATE__, __TIME__,
                  static_cast<int>(m_bbt_enabled), static_cast<int>(m_debug));
    m_api_p->EvtLogPost(line);
    BadBlockMgr::Initialize();
    if (!SectorGeometryCheck(4, __LINE__) || !SectorBuffersAlloc(__LINE__))
        return;
    StrictPartitionsRead();
    m_part_used = 0;
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        if (IsPartitionUsed(p))
            m_part_used = p + 1;
    const u32 p = m_part_used - 1;
    // The table block is found in the last four blocks, and only a selected
    // block D - 1 is programmed before the image.
    if (m_bbt_enabled == 0 && (m_part_used == 0 || m_part_end[p] != m_dev_blocks - 1)) {
        SchemeError(ERR_GENERAL, __LINE__, "Last partition must end at the last device block.");
        return;
    }
    if (m_part_used == 0)
        SectorSelectionBuild(0, 0);
    else if (m_bbt_enabled != 0)
        SectorSelectionBuild(m_part_start[p], m_part_len[p]);
    else
        SectorSelectionBuild(m_part_end[p] + 1 - m_part_len[p], m_part_len[p]);
    MapsAlloc();
    StrictMarkArrayBuild();
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                           u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    ImxNfcBbtMap::PageDataGet(blk, page, mode, data, img);
    const u32 d = m_dev_blocks;
    if (blk + 2 < d || blk >= d || page != 0)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "PageDataGet Blk:%d P:%d S:%d BBT-enabled? %X",
                  static_cast<int>(blk), static_cast<int>(page), static_cast<int>(m_page_sz_bytes),
                  static_cast<unsigned>(m_bbt_enabled));
    m_api_p->EvtLogPost(line);
    if (m_bbt_enabled != 0)
        return;
    u8* from[MAX_SOCKET_NUM];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        from[s] = mode == DATA_MODE_PER_DUT ? data[s] : data[0];
    mode = DATA_MODE_PER_DUT;
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A socket that does not program the block gets no table; an
        // inactive one keeps the image page.
        data[s] = from[s];
        if (from[s] == nullptr || !(active & (1u << s)))
            continue;
        SectorTablePageBuild(s, blk == d - 1);
        data[s] = m_page_buf[s];
    }
    if (m_debug != 0 && data[0] != nullptr) {
        std::snprintf(line, sizeof line, "Added BB-TABLE in image.bin %d %d %x %x",
                      static_cast<int>(blk), static_cast<int>(page),
                      static_cast<unsigned>(data[0][SIG_AT]),
                      static_cast<unsigned>(data[0][SIG_AT + 1]));
        m_api_p->EvtLogPost(line);
    }
}

void BBMgr_GMPF_NFC_IMX35_BBT::CodeLine(const char* what, const u8* c)
{
    char line[96];
    std::snprintf(line, sizeof line, "%s %X %X %X %X %X %X %X %X %X", what, c[0], c[1], c[2], c[3],
                  c[4], c[5], c[6], c[7], c[8]);
    m_api_p->EvtLogPost(line);
}

void BBMgr_GMPF_NFC_IMX35_BBT::BadBlockAddedLog(u32 s, u32 tbl, u32 b, u32 at, u8 now)
{
    if (m_debug <= 1)
        return;
    char line[96];
    std::snprintf(line, sizeof line, "Dut: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x",
                  static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(tbl),
                  static_cast<int>(b), static_cast<unsigned>(at), static_cast<unsigned>(now),
                  static_cast<unsigned>(b % 4));
    m_api_p->EvtLogPost(line);
}

void BBMgr_GMPF_NFC_IMX35_BBT::TableScanStep(int i)
{
    char line[96];
    std::snprintf(line, sizeof line,
                  "GMPF_NFC_BBT_ECC- Searching BB-tbl pageindex:#%d Blk#:%x Psize:%X", i,
                  static_cast<unsigned>(m_dev_blocks - 4 + static_cast<u32>(i)),
                  static_cast<unsigned>(m_page_size));
    if (m_debug != 0 && i == 0)
        m_api_p->EvtLogPost(line);
    if (m_debug > 2 && i >= 0 && i < 10)
        m_api_p->EvtLogPost(line);
}

void BBMgr_GMPF_NFC_IMX35_BBT::PageReadLog(u32 s, u32 blk, int i, u16 active)
{
    if (m_debug <= 1)
        return;
    const u8* buf = m_page_buf[s];
    char line[120];
    std::snprintf(line, sizeof line,
                  "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x",
                  static_cast<int>(s), static_cast<unsigned>(blk), i,
                  static_cast<unsigned>(m_page_size), static_cast<unsigned>(active),
                  static_cast<unsigned>(s), static_cast<unsigned>(buf[SIG_AT]),
                  static_cast<unsigned>(buf[SIG_AT + 1]));
    m_api_p->EvtLogPost(line);
}

void BBMgr_GMPF_NFC_IMX35_BBT::TableFoundLog(u32 s, u32 blk, int i)
{
    if (m_debug == 0)
        return;
    char line[80];
    std::snprintf(line, sizeof line, "BB-Signature found in device: %d  block: %d  index: %d",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(blk), i);
    m_api_p->EvtLogPost(line);
}

void BBMgr_GMPF_NFC_IMX35_BBT::OwnBlockMarked(u32 s, u32 blk, int i, u32 j)
{
    char where[24];
    std::snprintf(where, sizeof where, " ofst:%x", static_cast<unsigned>(16 * (j / SECTOR_DATA)));
    OwnBlockSelect(m_debug, s, blk, i, where);
}
