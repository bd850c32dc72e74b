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

class BBMgr_GMPF_NFC_IMX_ECC_BBT : public ImxNfcBbtMap {
    BB_SCHEME(BBMgr_GMPF_NFC_IMX_ECC_BBT, ImxNfcBbtMap, 0xAD);

public:
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    int GetNumBlocksPreProg() override { return 1; }
    int GetPreProgBlock(u32 i, u32* blk) override
    {
        return TableBlockPreProg(i, blk, "GMPF_NFC_IMX_ECC- PreProgram (BB-table) Block # %d ");
    }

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
    return TableBlockInPlaceMap(s, p, m_part_start[p], m_part_start[p] + m_part_len[p]);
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
