// "Generic MPF NFC_IMX_ECC & BBT": the strict partition map for the i.MX
// NFC software. Every partition but the last skips its bad blocks; the last
// is written in place and its highest good block takes logical block D - 1,
// the table block, programmed before the image: page 0 becomes each
// socket's table page over the image's page (which must carry the header).
// A programmed device gives its bad blocks back from its table.
#include <cstdio>
#include <cstring>

#include "schemes/soc/ImxNfcBbt.h"
#include "schemes/table/FlashBbtCodecs.h"

namespace {
const u32 NO_TABLE = 0xFFFFFFFF;
}  // namespace

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public ImxNfcBbtMap {
    BB_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, ImxNfcBbtMap, 0xAD);

public:
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    int GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(u32 i, u32* blk) override;

protected:
    const char* BannerFormat() const override
    {
        return "BBMgr_GMPF_NFC_IMX_ECC_BBT was built on %s %s";
    }
    const char* BuildLineFormat() const override { return BannerFormat(); }
    bool InPlace(u32 p) const override { return p + 1 == m_part_used; }
    bool InPlaceMap(u32 s, u32 p) override;
};

bool BBMgr_GMPF_NFC_IMX_ECC_BBT::InPlaceMap(u32 s, u32 p)
{
    const u32 d = m_dev_blocks;
    if (m_part_bad_cnt[s][p] > m_part_span[p] - m_part_len[p] &&
        PartitionShortReport(s, p, DUT_SHORT_TEXT))
        m_none_left = true;
    // The table block: the highest good block above Start, at or below
    // End. It must not be a block the partition's image is written to.
    u32 table = NO_TABLE;
    for (u32 b = m_part_end[p] < d - 1 ? m_part_end[p] : d - 1; b > m_part_start[p]; --b) {
        if (!IsListedBad(s, b)) {
            table = b;
            break;
        }
    }
    char line[96];
    const int skt = static_cast<int>(SocketNumChange(s + 1));
    // Logical block D - 1 moves to the table block; where that block is
    // one the partition's image is written to, the socket cannot take both.
    if (table == NO_TABLE || (table != d - 1 && table - m_part_start[p] < m_part_len[p])) {
        std::snprintf(line, sizeof line, "Too many bad (%d) blocks in partition %d on DUT%d",
                      static_cast<int>(m_part_bad_cnt[s][p]), static_cast<int>(p), skt);
        m_api_p->EvtLogPost(line);
        if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s),
                                 m_part_bad_cnt[s][p], 0x4444))
            m_none_left = true;
        return true;
    }
    m_blk_map.Set(s, d - 1, table);
    if (table != d - 1) {
        std::snprintf(line, sizeof line, "Mapped socket: %d  BB/PP-table blocks to: %d ", skt,
                      static_cast<int>(table));
        m_api_p->EvtLogPost(line);
    }
    return true;
}

int BBMgr_GMPF_NFC_IMX_ECC_BBT::GetPreProgBlock(u32 i, u32* blk)
{
    if (i != 0)
        return -1;
    const u32 d = m_dev_blocks;
    BlockNumTranslate(d - 1, blk);
    char line[64];
    std::snprintf(line, sizeof line, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ",
                  static_cast<int>(d - 1));
    m_api_p->EvtLogPost(line);
    return static_cast<int>(d - 1);
}

void BBMgr_GMPF_NFC_IMX_ECC_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                             u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    ImxNfcBbtMap::PageDataGet(blk, page, mode, data, img);
    if (blk < m_dev_blocks - 1 || page != 0)
        return;
    const u8* image = nullptr;
    for (u32 s = 0; s < MAX_SOCKET_NUM && image == nullptr; ++s)
        image = data[s];
    if (image == nullptr)
        return;
    if (FlashBbtSignature(image) != 1 || image[4] != FLASH_BBT_VERSION || image[5] != 0xFF) {
        char line[48];
        std::snprintf(line, sizeof line, "BB-TABLE not found in image.bin - %d",
                      static_cast<int>(page));
        m_api_p->EvtLogPost(line);
        SchemeError(ERR_LAYOUT, __LINE__, "Bbt0 Signature not found in image.bin");
        return;
    }
    const bool perSocket = mode == DATA_MODE_PER_DUT;
    u8* from[MAX_SOCKET_NUM];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        from[s] = perSocket ? data[s] : data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A socket that does not program the block gets no table either.
        if (from[s] == nullptr || m_page_buf[s] == nullptr) {
            data[s] = nullptr;
            continue;
        }
        const u32 n = m_page_sz_bytes < m_page_buf_sz_bytes ? m_page_sz_bytes : m_page_buf_sz_bytes;
        std::memset(m_page_buf[s], 0xFF, m_page_buf_sz_bytes);
        std::memcpy(m_page_buf[s], from[s], n);
        TablePageBuild(s, FLASH_BBT_MAIN_SIG);
        data[s] = m_page_buf[s];
    }
}
