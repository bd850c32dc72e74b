// "Generic MPF NFC IMX25 BBT": partitions for the i.MX25 NAND flash
// controller. Every used partition but the last skips its bad blocks; the
// last ends at the device end and its top four logical blocks go to the
// four highest good blocks of the device. Logical blocks D - 1 and D - 2
// carry the table page in the controller's sector format (main copy and
// mirror) in page 0 and 0xFF in every other page; the image's content of
// these blocks is not used. A programmed device gives its bad blocks back
// from its table.
#include <cstdio>
#include <cstring>

#include "platform/Runtime.h"
#include "schemes/soc/ImxSectorBbt.h"

class BBMgr_GMPF_NFC_IMX25_BBT : public ImxSectorBbtMap {
    BB_SCHEME(BBMgr_GMPF_NFC_IMX25_BBT, ImxSectorBbtMap, 0xFC);

public:
    enum : u32 { TOP_BLOCKS = 4 };

    void Initialize() override;
    bool BadBlocksReadNotify() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

protected:
    const char* BannerFormat() const override { return ""; }
    const char* ShortOfBlocksText() const override
    {
        return "Not enough blocks in part %d on DUT%d \n";
    }
    // The last partition: its top four blocks.
    bool InPlace(u32 p) const override { return p + 1 == m_part_used; }
    bool InPlaceMap(u32 s, u32 p) override
    {
        if (m_part_bad_cnt[s][p] > m_part_span[p] - m_part_len[p] &&
            PartitionShortReport(s, p, ShortOfBlocksText()))
            m_none_left = true;
        return TopBlocksMap(s, p);
    }
    const char* BuildLineFormat() const override { return ""; }

    // Sector 0 always; sector 1 when the table reaches it.
    u32 CodedSectors() const override { return m_dev_blocks / 4 > SECTOR_DATA ? 2 : 1; }
    void SectorCode(const u8* sector, u8 code[RS9_CODE_BYTES]) const override
    {
        Rs9SectorCode(sector, code);
        CodeLog(code);
    }
    void BadBlockAddedLog(u32 s, u32 tbl, u32 b, u32 at, u8 now) override
    {
        dbgprintf("skt: %x Tbl:%x: Adding B.Blk# %4d loc:%4x dat:%2x %2x\n",
                  static_cast<unsigned>(SocketNumChange(s + 1)), static_cast<unsigned>(tbl),
                  static_cast<int>(b), static_cast<unsigned>(at), static_cast<unsigned>(now),
                  static_cast<unsigned>(b % 4));
    }
    void PageReadLog(u32 s, u32 blk, int i, u16 active) override
    {
        const u8* buf = m_page_buf[s];
        dbgprintf(
            "GMPF_NFC_BBT_ECC- Hello=>Dut:%d Page:%x indx:%d p_size:%x A_dut:%x dut:%x,%X %x\n",
            static_cast<int>(s), static_cast<unsigned>(blk), i, static_cast<unsigned>(m_page_size),
            static_cast<unsigned>(active), static_cast<unsigned>(s),
            static_cast<unsigned>(buf[SIG_AT]), static_cast<unsigned>(buf[SIG_AT + 1]));
    }
    // The scan has no line of its own and no debug setting.
    void TableScanStep(int) override {}
    void TableFoundLog(u32 s, u32 blk, int i) override
    {
        dbgprintf("BB-Signature found in device: %d  block: %d  index: %d\n",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(blk), i);
    }
    // A table that marks its own block puts that block back into the erase
    // and program selections.
    void OwnBlockMarked(u32 s, u32 blk, int i, u32) override
    {
        m_api_p->BlockSelectSet(0, blk, 1);
        m_api_p->BlockSelectSet(1, blk, 1);
        m_api_p->BlockSelectCommit();
        dbgprintf("BBmark found: s:%d b:%d i:%d, Enabling Erase & Program for BBTABLE block.\n",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(blk), i);
    }

private:
    static void CodeLog(const u8 code[RS9_CODE_BYTES])
    {
        dbgprintf("ECC : ");
        for (u32 k = 0; k < RS9_CODE_BYTES; ++k)
            dbgprintf("%2X ", static_cast<unsigned>(code[k]));
        dbgprintf("\n");
    }
    void MarkArrayBuild();
    // The top four logical blocks of the last partition p on socket s.
    bool TopBlocksMap(u32 s, u32 p);
};

void BBMgr_GMPF_NFC_IMX25_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    if (!SectorGeometryCheck(FlashBbtBytes(m_dev_blocks) > SECTOR_DATA ? 2 : 1, __LINE__) ||
        !SectorBuffersAlloc(__LINE__))
        return;
    StrictPartitionsRead("Partition length exceeds part size.");
    m_part_used = 0;
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        if (IsPartitionUsed(p))
            m_part_used = p + 1;
    // The table blocks are the device's last blocks, so the last partition
    // must reach them.
    if (m_part_used == 0 || m_part_end[m_part_used - 1] != m_dev_blocks - 1) {
        SchemeError(ERR_GENERAL, __LINE__, "Last partition must end at the last device block.");
        return;
    }
    const u32 p = m_part_used - 1;
    const u32 first =
        m_part_span[p] < TOP_BLOCKS ? m_part_start[p] : m_part_end[p] - (TOP_BLOCKS - 1);
    SectorSelectionBuild(first, m_part_end[p] - first + 1);
    MapsAlloc();
    MarkArrayBuild();
}

void BBMgr_GMPF_NFC_IMX25_BBT::MarkArrayBuild()
{
    const u32 entries = 64;
    if (m_bbmark_codes.Built())
        return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        SchemeError(ERR_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    // The factory mark's byte, and the one the job names; on x16 the word
    // that holds it.
    const u32 byDefault = m_dev_word_size == 1 && m_page_size == 512 ? 5 : 0;
    u32 offset = byDefault;
    const bool named = m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    const u32 word = m_dev_word_size == 1 ? offset : offset / 2;
    if (named && word >= entries - 1) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"Bad Block Marker Offset\"");
        return;
    }
    const u16 code = m_dev_word_size == 1 ? BBMARK_LO8_AND : BBMARK_W16_AND;
    const MarkCode table[2] = {{byDefault, code}, {word, code}};
    m_bbmark_codes.Build(*this, entries, table, named ? 2 : 1, __LINE__);
}

bool BBMgr_GMPF_NFC_IMX25_BBT::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return StrictMapBlocks();
}

bool BBMgr_GMPF_NFC_IMX25_BBT::TopBlocksMap(u32 s, u32 p)
{
    const u32 d = m_dev_blocks;
    const u32 start = m_part_start[p];
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    // Logical D - 1, D - 2, ... take the good blocks counted down from
    // D - 1, never below the partition's Start.
    u32 next = d;
    u32 mapped = 0;
    bool tooFar = false;
    for (u32 n = 0; n < TOP_BLOCKS && d - 1 - n >= start; ++n) {
        const u32 logical = d - 1 - n;
        u32 phys = SocketBlockMap::NO_BLOCK;
        while (next > start) {
            --next;
            if (!IsListedBad(s, next)) {
                phys = next;
                break;
            }
        }
        m_blk_map.Set(s, logical, phys);
        if (phys == SocketBlockMap::NO_BLOCK)
            continue;
        ++mapped;
        if (phys != logical)
            dbgprintf("Mapped socket: %d  BB/PP-table %d blocks to: %d \n", skt,
                      static_cast<int>(logical), static_cast<int>(phys));
        if (logical - phys > TOP_BLOCKS)
            tooFar = true;
    }
    if (mapped == TOP_BLOCKS && !tooFar)
        return true;
    // The socket is reported once, whichever of its blocks failed.
    char line[80];
    std::snprintf(line, sizeof line, "Too many bad (%d) blocks in part %d on DUT%d",
                  static_cast<int>(m_part_bad_cnt[s][p]), static_cast<int>(p), skt);
    m_api_p->EvtLogPost(line);
    if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), m_part_bad_cnt[s][p],
                             0x4444))
        m_none_left = true;
    return true;
}

void BBMgr_GMPF_NFC_IMX25_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                           u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    ImxNfcBbtMap::PageDataGet(blk, page, mode, data, img);
    const u32 d = m_dev_blocks;
    if (blk + 2 < d || blk >= d)
        return;
    bool takes[MAX_SOCKET_NUM];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        takes[s] = (mode == DATA_MODE_PER_DUT ? data[s] : data[0]) != nullptr;
    mode = DATA_MODE_PER_DUT;
    if (page != 0) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = takes[s] ? m_erased.get() : nullptr;
        return;
    }
    dbgprintf("PageDataGet Blk:%d P:%d S:%d\n", static_cast<int>(blk), static_cast<int>(page),
              static_cast<int>(m_page_sz_bytes));
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = nullptr;
        if (!takes[s])
            continue;
        if (!(active & (1u << s))) {
            data[s] = m_erased.get();
            continue;
        }
        SectorTablePageBuild(s, blk == d - 1);
        data[s] = m_page_buf[s];
    }
    if (data[0] != nullptr)
        dbgprintf("Added BB-TABLE in image.bin %d %d %x %x\n", static_cast<int>(blk),
                  static_cast<int>(page), static_cast<unsigned>(data[0][SIG_AT]),
                  static_cast<unsigned>(data[0][SIG_AT + 1]));
}
