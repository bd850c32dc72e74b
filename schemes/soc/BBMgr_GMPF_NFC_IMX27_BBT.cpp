// "Generic MPF IMX27 BBT": the strict partition map for the i.MX27 NFC
// software. Every partition skips its bad blocks; the last four blocks of
// the device are kept free for two copies of the bad-block table, the main
// copy ("Bbt0", logical block D - 1) and the mirror ("1tbB", logical block
// D - 2), on the first two good blocks counted down from the device end.
// Both are programmed before the image, page 0 built from each socket's
// own bad list and the other pages left erased. A programmed device gives
// its bad blocks back from whichever copy the scan meets first.
#include <cstdio>
#include <cstring>

#include "schemes/soc/ImxNfcBbt.h"
#include "schemes/table/FlashBbtCodecs.h"

class BBMgr_GMPF_NFC_IMX27_BBT : public ImxNfcBbtMap {
    BB_SCHEME(BBMgr_GMPF_NFC_IMX27_BBT, ImxNfcBbtMap, 0x10E);

public:
    enum : u32 { RESERVE_BLOCKS = 4, TABLE_COPIES = 2 };

    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    void NewDevicesNotify() override;
    int GetNumBlocksPreProg() override { return TABLE_COPIES; }
    int GetPreProgBlock(u32 i, u32* blk) override;
    int BB_TableAnalyzeResult(int i, u16** pages) override;

protected:
    const char* BannerFormat() const override
    {
        return "BBMgr_GMPF_NFC_IMX27_BBT was built on %s %s";
    }
    const char* BuildLineFormat() const override { return BannerFormat(); }
    bool HeaderAccepted(u32 s, const u8* at) const override;
    bool TableBlocksMap() override;
    // The debug report shows the partitions only.
    void PrintMappedBlocks(u32) override {}
};

void BBMgr_GMPF_NFC_IMX27_BBT::Initialize()
{
    ImxNfcBbtMap::Initialize();
    const u32 d = m_dev_blocks;
    if (d < RESERVE_BLOCKS + 1 ||
        (m_part_used > 0 && m_part_end[m_part_used - 1] > d - RESERVE_BLOCKS - 1)) {
        SchemeError(ERR_GENERAL, __LINE__, "There are no enough blocks for BBTs.");
        return;
    }
    for (u32 c = 0; c < TABLE_COPIES; ++c)
        m_api_p->BlockSelectSet(1, d - 1 - c, 1);
    m_api_p->BlockSelectCommit();
}

void BBMgr_GMPF_NFC_IMX27_BBT::NewDevicesNotify()
{
    ImxNfcBbtMap::NewDevicesNotify();
    for (u32& b : m_bbt_found_blk)
        b = 0;
}

bool BBMgr_GMPF_NFC_IMX27_BBT::TableBlocksMap()
{
    const u32 d = m_dev_blocks;
    bool noneLeft = false;
    char line[100];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blk_map.Table(s) == nullptr || m_bad_blk_table[s] == nullptr)
            continue;
        u32 table[TABLE_COPIES];
        u32 found = 0;
        for (u32 b = d; b-- > d - RESERVE_BLOCKS && found < TABLE_COPIES;)
            if (!IsListedBad(s, b))
                table[found++] = b;
        // A copy without a good block gets no block at all, so that it is
        // written neither on a bad block nor over the other copy.
        for (u32 c = 0; c < TABLE_COPIES; ++c)
            m_blk_map.Set(s, d - 1 - c, c < found ? table[c] : SocketBlockMap::NO_BLOCK);
        const int skt = static_cast<int>(SocketNumChange(s + 1));
        if (found == TABLE_COPIES) {
            std::snprintf(line, sizeof line,
                          "SKT:%d BBT[0] mapped %d --> %d, BBT[1] mapped %d --> %d\n", skt,
                          static_cast<int>(d - 1), static_cast<int>(table[0]),
                          static_cast<int>(d - 2), static_cast<int>(table[1]));
            m_api_p->EvtLogPost(line);
            continue;
        }
        std::snprintf(line, sizeof line,
                      "Too many bad (%d) blocks in BBTs reserved blocks on DUT%d",
                      static_cast<int>(RESERVE_BLOCKS - found), skt);
        m_api_p->EvtLogPost(line);
        if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s),
                                 RESERVE_BLOCKS - found, 0x5555))
            noneLeft = true;
    }
    return noneLeft;
}

int BBMgr_GMPF_NFC_IMX27_BBT::GetPreProgBlock(u32 i, u32* blk)
{
    if (i >= TABLE_COPIES)
        return -1;
    const u32 e = m_dev_blocks - 1 - i;
    BlockNumTranslate(e, blk);
    char line[64];
    std::snprintf(line, sizeof line, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
                  static_cast<int>(e));
    m_api_p->EvtLogPost(line);
    return static_cast<int>(e);
}

void BBMgr_GMPF_NFC_IMX27_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                           u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    ImxNfcBbtMap::PageDataGet(blk, page, mode, data, img);
    const u32 d = m_dev_blocks;
    if (blk < d - TABLE_COPIES)
        return;
    // The table blocks take nothing of the image: page 0 is each socket's
    // table page, the other pages stay erased.
    mode = DATA_MODE_GANG;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = nullptr;
    if (page != 0 || blk > d - 1)
        return;
    mode = DATA_MODE_PER_DUT;
    const char* sig = blk == d - 1 ? FLASH_BBT_MAIN_SIG : FLASH_BBT_MIRROR_SIG;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 phys = m_blk_map.Get(s, blk);
        if (m_page_buf[s] == nullptr || phys >= d || IsListedBad(s, phys))
            continue;
        std::memset(m_page_buf[s], 0xFF, m_page_buf_sz_bytes);
        TablePageBuild(s, sig);
        data[s] = m_page_buf[s];
    }
}

bool BBMgr_GMPF_NFC_IMX27_BBT::HeaderAccepted(u32 s, const u8* at) const
{
    if (at[4] != FLASH_BBT_VERSION || at[5] != 0xFF)
        return false;
    const int sig = FlashBbtSignature(at);
    // The mirror serves a socket only until a table is found for it.
    return sig == 1 || (sig == 2 && m_bbt_found_blk[s] == 0);
}

int BBMgr_GMPF_NFC_IMX27_BBT::BB_TableAnalyzeResult(int i, u16** pages)
{
    if (ImxNfcBbtMap::BB_TableAnalyzeResult(i, pages) == 0)
        return 0;
    // The scan ends once every active socket has its table.
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if ((active & (1u << s)) && m_bbt_found_blk[s] == 0)
            return 1;
    return 0;
}
