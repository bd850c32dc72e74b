// "Skip in Partitions with Table": the device is used in pairs of blocks, a
// pair with a bad block is skipped whole. The first eight blocks of the table
// partition carry table pages: image pages whose fields the scheme fills per
// socket with the physical pairs the logical blocks landed on and with
// bad-block figures, each changed sector with a fresh 13-byte BCH code.
//
// The table layout reaches byte 3291 of a page and codes sectors up to 6, so
// the scheme only exists on pages of 4096 data bytes or more.
#include <cstdio>
#include <cstring>

#include "bbm/BadBlockMgr.h"
#include "bbm/BchEcc.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"

namespace {
const u32 kNoBlock = SocketBlockMap::NO_BLOCK;
const u32 kTableBlocks = 8;

// A sector's 512 data bytes and the first three of its 16 spare bytes.
void TableSectorCode(const u8* in, u32 len, u8* code)
{
    Ecc_13B_BCH(in, code, static_cast<int>(len));
}
}  // namespace

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
    BB_SCHEME(BBMgr_Skip_Partition_Table, BadBlockMgr, 0xB7);

public:
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    SocketBlockMap m_blk_map;
    SocketPageBuffers m_page_buf;
    u32 m_dwDevPartitionSt[2] = {};
    u32 m_dwDevPartitionLen[2] = {};
    u32 m_dwDataStartBlock = 0;
    u32 m_dwFreeBlockNum = 0;
    u32 m_good_blk_cnt[MAX_SOCKET_NUM] = {};
    u32 m_bad_pair_blks[MAX_SOCKET_NUM] = {};
    u32 m_free_pair_cnt[MAX_SOCKET_NUM] = {};

private:
    // Pair index of the free-list page in blocks T + 6 and T + 7; negative
    // or past the block when there is none.
    int FreeListPair() const { return 235 - 3 * static_cast<int>(m_pages_per_blk / 2); }
    u32 MapAt(u32 s, u32 k) const { return m_blk_map.Get(s, k); }
    u32 DataIndexMax() const;
    bool SettingsCheck();
    void RangeError(const char* name, u16 line);
    // The pair walk of one partition from logical = physical = start up to
    // `end`; answers the physical block after the last pair.
    u32 PairWalk(u32 s, u32 start, u32 end, u32 j);
    void TablePageBuild(u32 s, u32 blk, u32 page, const u8* image, u8* out);
};

void BBMgr_Skip_Partition_Table::RangeError(const char* name, u16 line)
{
    char text[96];
    std::snprintf(text, sizeof text, "Parameter out of range: %s", name);
    SchemeError(553, line, text);
}

// Highest map index the table pages read from the data start D.
u32 BBMgr_Skip_Partition_Table::DataIndexMax() const
{
    u32 top = 0;
    for (u32 b = 0; b < kTableBlocks; ++b) {
        const u32 q = (b / 2 * m_pages_per_blk) / 2;
        for (u32 g = 0; g < m_pages_per_blk / 2; ++g) {
            if (b >= 6 && static_cast<int>(g) >= FreeListPair() + 1)
                break;
            const u32 idx = m_dwDataStartBlock + 14 + 16 * (g + q);
            top = idx > top ? idx : top;
        }
    }
    return top;
}

// The table partition and the free area must lie in the device, and every
// field the table pages fill must index the maps and fit the page.
bool BBMgr_Skip_Partition_Table::SettingsCheck()
{
    const u32 main = m_mainarea_sz_bytes;
    if (main < 4096 || m_spare_sz_bytes < 16 * (main / 512) || m_dev_blocks <= 110) {
        SchemeError(552, __LINE__, "Unsupported page geometry");
        return false;
    }
    const u32 T = m_dwDevPartitionSt[1];
    const u32 F = m_dwFreeBlockNum;
    if (F >= m_dev_blocks || 2260 + 4 * (F / 2) > main) {
        RangeError("SPWT:Free Block Numer", __LINE__);
        return false;
    }
    // Summed wide: a start near 2^32 must not wrap round into the device.
    if (static_cast<u64>(T) + kTableBlocks > m_dev_blocks - F) {
        RangeError("SPWT:Table Partition Start Block", __LINE__);
        return false;
    }
    if (m_dwDevPartitionLen[1] > m_dev_blocks - F - T) {
        RangeError("SPWT:Table Partition Block Number", __LINE__);
        return false;
    }
    if (m_dwDataStartBlock >= m_dev_blocks || DataIndexMax() >= m_dev_blocks) {
        RangeError("SPWT:Data Partition Start Block", __LINE__);
        return false;
    }
    return true;
}

void BBMgr_Skip_Partition_Table::Initialize()
{
    if (!m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No memory for the block maps") ||
        !m_blk_map.Alloc(*this, m_dev_blocks, __LINE__))
        return;

    m_dwDevPartitionSt[0] = 0;
    m_dwDevPartitionLen[0] = 0;
    m_dwDevPartitionSt[1] = 64;
    m_dwDevPartitionLen[1] = 3776;
    m_dwDataStartBlock = 112;
    m_dwFreeBlockNum = 208;
    m_api_p->SFValueGet("SPWT:Table Partition Start Block", &m_dwDevPartitionSt[1]);
    m_api_p->SFValueGet("SPWT:Table Partition Block Number", &m_dwDevPartitionLen[1]);
    m_api_p->SFValueGet("SPWT:Data Partition Start Block", &m_dwDataStartBlock);
    m_api_p->SFValueGet("SPWT:Free Block Numer", &m_dwFreeBlockNum);

    for (u32 i = 0; i < 2; ++i) {
        char line[160];
        std::snprintf(line, sizeof line,
                      "Partition %d nStart Block = 0x%x, Length = 0x%x, Free Block Num = 0x%X, Data "
                      "Start block = 0x%X\n",
                      static_cast<int>(i), m_dwDevPartitionSt[i], m_dwDevPartitionLen[i],
                      m_dwFreeBlockNum, m_dwDataStartBlock);
        m_api_p->EvtLogPost(line);
    }
    if (!SettingsCheck())
        return;

    for (u32 b = 0; b < m_dwDevPartitionSt[1]; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();

    BadBlockMgr::Initialize();
}

u32 BBMgr_Skip_Partition_Table::NumBlocksProgGet()
{
    const u32 room = m_dev_blocks - m_dwFreeBlockNum;
    return m_img_blocks < room ? m_img_blocks : room;
}

void BBMgr_Skip_Partition_Table::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    m_blk_map.Lookup(blk, phys);
}

u32 BBMgr_Skip_Partition_Table::PairWalk(u32 s, u32 start, u32 end, u32 j)
{
    const BadBlkTable* list = m_bad_blk_table[s];
    const u32 n = m_bad_blk_listed[s];
    u32 e = 0;
    for (u32 k = start; k < end; k += 2) {
        for (; e < n && list[e].blk_num <= j + 1; ++e) {
            if (list[e].blk_num == j || list[e].blk_num == j + 1)
                j += 2;
        }
        m_blk_map.Set(s, k, j);
        m_blk_map.Set(s, k + 1, j + 1);
        j += 2;
    }
    return j;
}

bool BBMgr_Skip_Partition_Table::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;

    bool none_left = false;
    const u32 T = m_dwDevPartitionSt[1];
    const u32 len = m_dwDevPartitionLen[1];
    const u32 end = m_dev_blocks - m_dwFreeBlockNum;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* map = m_blk_map.Table(s);
        if (map == nullptr)
            continue;
        m_blk_map.Clear(s);
        m_free_pair_cnt[s] = 0;
        PairWalk(s, 0, T, 0);
        u32 j = PairWalk(s, T, end, T);

        const bool short_of_blocks = len != 0 && map[T + len - 1] >= m_dev_blocks;
        if (short_of_blocks) {
            dbgprintf("endBlock = %d, m_dev_blocks = %d, map = %d\n", static_cast<int>(T + len - 1),
                      static_cast<int>(m_dev_blocks), static_cast<int>(map[T + len - 1]));
            dbgprintf("m_dwDevPartitionSt[i] + m_dwDevPartitionLen[i] = %d\n", static_cast<int>(T + len));
            char line[64];
            std::snprintf(line, sizeof line, "Not enough blocks in partition %d on DUT%d \n", 1,
                          static_cast<int>(SocketNumChange(s + 1)));
            m_api_p->EvtLogPost(line);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                none_left = true;
        }

        // The free area follows the table partition's last pair, as far as
        // the device reaches.
        const BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = m_bad_blk_listed[s];
        u32 e = 0;
        for (u32 k = end; k < m_dev_blocks && !short_of_blocks; k += 2) {
            for (; e < n && list[e].blk_num <= j + 1; ++e) {
                if (list[e].blk_num == j || list[e].blk_num == j + 1)
                    j += 2;
            }
            if (j >= m_dev_blocks)
                break;
            map[k] = j;
            if (k + 1 < m_dev_blocks)
                map[k + 1] = j + 1 < m_dev_blocks ? j + 1 : kNoBlock;
            j += 2;
            ++m_free_pair_cnt[s];
        }

        u32 pairs = 0;
        for (u32 x = 0; x < n; ++x) {
            const u32 b = list[x].blk_num;
            if (b < T)
                continue;
            if ((b & 1) && x > 0 && list[x - 1].blk_num == b - 1)
                continue;
            ++pairs;
        }
        m_bad_pair_blks[s] = 2 * pairs;
        m_good_blk_cnt[s] = m_dev_blocks - T - m_bad_pair_blks[s];
    }
    return none_left;
}

void BBMgr_Skip_Partition_Table::TablePageBuild(u32 s, u32 blk, u32 page, const u8* image, u8* out)
{
    const u32 T = m_dwDevPartitionSt[1];
    const u32 P = m_pages_per_blk;
    const u32 g = page / 2;
    const u32 q = ((blk - T) / 2 * P) / 2;
    const u32 row = m_dwDataStartBlock + 16 * (g + q);
    const u32 main = m_mainarea_sz_bytes;
    const u32 freeStart = m_dev_blocks - m_dwFreeBlockNum;
    const bool freeList = page % 2 == 0 && blk >= T + 6 && static_cast<int>(g) == FreeListPair();
    std::memcpy(out, image, m_page_buf_sz_bytes);

    // Every field is a pair's first block, or a count, in the low half of a
    // little-endian word whose high half is 0.
    const PageField even[] = {
        {12, 4, FIELD_LE, 24, 4},                    // logical blocks 64, 66, ...
        {1208, 4, FIELD_LE, 8, 4},                   // this page's row of data pairs
        {1804, 4, FIELD_LE, 1, 0},                   // the table block's own pair
        {3284, 4, FIELD_LE, 1, 0},                   // good blocks
        {3288, 4, FIELD_LE, 1, 0},                   // blocks of bad pairs
        {2256, 4, FIELD_LE, 1, 0},                   // free pairs (free-list page only)
        {2260, 4, FIELD_LE, m_free_pair_cnt[s], 4},  // the free pairs
    };
    const PageField odd[] = {{16, 4, FIELD_LE, 8, 4}};  // this page's row of data pairs
    // Only the sectors a field changed get a fresh code; the free-list page
    // recodes them all.
    const u32 sectors = main / 512 < 64 ? main / 512 : 64;
    const SectorEccFill ecc = {sectors, 0,        512, 512, main,           16,
                               3,       main + 3, 16,  13,  TableSectorCode};
    const PageLayout layout = page % 2 == 0
                                  ? PageLayout{even, freeList ? 7u : 5u, &ecc, PAGE_SWAP_NONE}
                                  : PageLayout{odd, 1, &ecc, PAGE_SWAP_NONE};
    auto value = [&](u32 f, u32 e) -> u32 {
        u32 v = 0;
        if (page % 2 != 0)
            v = MapAt(s, row + 2 * e);
        else if (f == 0)
            v = MapAt(s, 64 + 2 * e);
        else if (f == 1)
            v = MapAt(s, row + 2 * e);
        else if (f == 2)
            v = MapAt(s, blk & ~1u);
        else if (f == 3)
            v = m_good_blk_cnt[s];
        else if (f == 4)
            v = m_bad_pair_blks[s];
        else if (f == 5)
            v = m_free_pair_cnt[s];
        else
            v = MapAt(s, freeStart + 2 * e);
        return v & 0xFFFF;
    };
    PageLayoutWrite(layout, out, m_page_buf_sz_bytes, m_dev_word_size, value,
                    freeList ? PAGE_ALL_SECTORS : 0);
}

void BBMgr_Skip_Partition_Table::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                             u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    const u32 T = m_dwDevPartitionSt[1];
    const bool table = blk >= T && blk < T + kTableBlocks &&
                       !(blk >= T + 6 && static_cast<int>(page / 2) >= FreeListPair() + 1);
    u32 phys[MAX_SOCKET_NUM];
    BlockNumTranslate(blk, phys);
    bool outside = false;
    for (u32 p : phys)
        outside = outside || p >= m_dev_blocks;
    if (!table && !outside)
        return;

    // A socket whose block lies beyond its device gets no page.
    mode = DATA_MODE_PER_DUT;
    const u8* image = data[0];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            data[s] = nullptr;
        } else if (table) {
            TablePageBuild(s, blk, page, image, m_page_buf[s]);
            data[s] = m_page_buf[s];
        }
    }
}
