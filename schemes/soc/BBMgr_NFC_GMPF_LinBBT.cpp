// "Multi-Partition w NFC an BBT": up to 16 partitions skipping their bad
// blocks, for a NAND flash controller of 528-byte sectors (512 data bytes,
// 16 spare bytes) that finds its bad-block table on page 0 of any block
// from the start of the last used partition on. So page 0 of every such
// logical block is the socket's table page: the two-bit table in the data
// of sector 0, "Bbt0" and the version in the sector's spare bytes, and the
// sector's Reed-Solomon code. The pages are built after each bad-block
// reading from the factory marks; the initial bad blocks are zero-filled.
#include <cstdio>
#include <cstring>

#include "platform/Runtime.h"
#include "schemes/multipartition/QmpPartitionMap.h"
#include "schemes/table/FlashBbtCodecs.h"

class BBMgr_NFC_GMPF_LinBBT : public QmpPartitionMap {
    BB_SCHEME(BBMgr_NFC_GMPF_LinBBT, QmpPartitionMap, 0xA0);

public:
    enum : u32 {
        TABLE_BYTES = 512,  // the data of sector 0
        SIG_AT = 512,       // its spare bytes
        SECTOR_BYTES = 528
    };

    void Constructed() override
    {
        QmpPartitionMap::Constructed();
        m_bbt_blk = m_dev_blocks;
        NfcMarkArrayBuild(m_bbmark_codes);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;
    bool FillBadBlocksWithZeros() override { return true; }
    bool HasSpecialBBmark() override { return true; }

    // The first logical block whose page 0 is the table page; D = none.
    u32 m_bbt_blk = 0;
    SocketPageBuffers m_page_buf;

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }

private:
    void TablePageBuild(u32 s);
    bool InAnyPartition(u32 blk) const;
};

void BBMgr_NFC_GMPF_LinBBT::Initialize()
{
    BadBlockMgr::Initialize();
    const u32 d = m_dev_blocks;
    // The table of D blocks must fit the data of sector 0, and the page the
    // sector.
    if (FlashBbtBytes(d) > TABLE_BYTES ||
        (m_page_size + m_spare_sz_words) * m_dev_word_size < SECTOR_BYTES) {
        SchemeError(ERR_GENERAL, __LINE__, "Page Size is not supported");
        return;
    }
    PartitionsRead();
    u32 first = QMP_UNUSED;
    u32 last = QMP_UNUSED;
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const u32 start = m_part_start[p];
        if (start > d) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition Start Address is invalid value.");
            return;
        }
        if (m_part_len[p] > d - start) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition Length is invalid value.");
            return;
        }
        if (first == QMP_UNUSED)
            first = start;
        last = start;
    }
    // Partitions out of order, overlapping or shorter than their image
    // would put two logical blocks on one block or an image block outside
    // the maps.
    PartitionsCheck(true);
    for (u32 b = 0; b < d; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        for (u32 n = 0; IsPartitionUsed(p) && n < m_part_len[p]; ++n)
            m_api_p->BlockSelectSet(1, m_part_start[p] + n, 1);
    m_api_p->BlockSelectCommit();
    // A single partition has no table page.
    if (last != QMP_UNUSED)
        m_bbt_blk = last == first ? d : last;
    MapsAlloc();
    m_page_buf.Alloc(*this, (m_page_size + m_spare_sz_words) * m_dev_word_size, __LINE__,
                     "No Enough memory allocated\n");
}

bool BBMgr_NFC_GMPF_LinBBT::InAnyPartition(u32 blk) const
{
    for (u32 p = 0; p < QMP_PARTITIONS; ++p)
        if (IsPartitionUsed(p) && blk >= m_part_start[p] && blk <= m_part_end[p])
            return true;
    return false;
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    // Blocks outside the partitions cannot be addressed; inside one, a
    // socket short of good blocks gets no block and is left out.
    if (!InAnyPartition(blk)) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    QmpPartitionMap::BlockNumTranslate(blk, phys);
}

void BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                        u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (!PageInRange(blk, page, __LINE__))
        return;
    mode = DATA_MODE_GANG;
    QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
    if (blk < m_bbt_blk || page != 0)
        return;
    dbgprintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(blk),
              static_cast<int>(page));
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_blk_map.Get(s, blk) < m_dev_blocks ? m_page_buf[s] : nullptr;
}

void BBMgr_NFC_GMPF_LinBBT::TablePageBuild(u32 s)
{
    u8* buf = m_page_buf[s];
    if (buf == nullptr || m_bad_blk_table[s] == nullptr)
        return;
    std::memset(buf, 0xFF, m_page_buf.Bytes());
    if (m_dev_word_size == 1) {
        std::memcpy(buf + SIG_AT, FLASH_BBT_MAIN_SIG, 4);
        buf[SIG_AT + 4] = FLASH_BBT_VERSION;
    } else if (m_dev_word_size == 2) {
        // The controller reads the header a 16-bit word at a time; the
        // table bytes are not exchanged.
        const u8 header[6] = {'b', 'B', '0', 't', 0xFF, FLASH_BBT_VERSION};
        std::memcpy(buf + SIG_AT, header, sizeof header);
    } else {
        dbgprintf("Not Supportted !!! \n");
    }
    for (u32 b = 0; b < m_dev_blocks; ++b)
        if (IsListedBad(s, b))
            FlashBbtMarkBad(buf, TABLE_BYTES, b);
    calc_ecc(buf, buf + SIG_AT);
    dbgprintf("\n ECC for Socket# %d: ", static_cast<int>(SocketNumChange(s + 1)));
    for (u32 k = 0; k < RS9_CODE_BYTES; ++k)
        dbgprintf("%02X ", static_cast<unsigned>(buf[RS9_SECTOR_BYTES + k]));
    dbgprintf("\n");
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()
{
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    dbgprintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        TablePageBuild(s);
    dbgprintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    dbgprintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    return MapBlocks();
}
