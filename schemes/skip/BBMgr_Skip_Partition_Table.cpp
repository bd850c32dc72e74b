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
#include "platform/Runtime.h"

namespace {
const char* const kFile = "BBMgr_Skip_Partition_Table";
const u32 kNoBlock = 0xFFFFFFFFu;
const u32 kTableBlocks = 8;

void UpdateInfo(u8* p, u32 v)
{
    p[0] = static_cast<u8>(v & 0xFF);
    p[1] = static_cast<u8>((v >> 8) & 0xFF);
    p[2] = 0;
    p[3] = 0;
}
}  // namespace

class BBMgr_Skip_Partition_Table : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        BBMgr_Skip_Partition_Table* s = static_cast<BBMgr_Skip_Partition_Table*>(
            ConstructScheme<BBMgr_Skip_Partition_Table>(p));
        if (s != nullptr)
            s->m_bus_width = p->bus_width;
        return s;
    }

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    void PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img) override
    {
        BadBlockMgr::PageDataGetRead(blk, page, dst, img);
    }
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_Partition_Table() override;

    u32* m_blk_map[MAX_SOCKET_NUM] = {};
    u32 m_bus_width = 0;
    u8* m_page_buf[MAX_SOCKET_NUM] = {};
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
    u32 MapAt(u32 s, u32 k) const { return k < m_dev_blocks ? m_blk_map[s][k] : kNoBlock; }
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
    m_api_p->ExceptionThrow(553, line, kFile, text);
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
        m_api_p->ExceptionThrow(552, __LINE__, kFile, "Unsupported page geometry");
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
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_page_buf[s] == nullptr)
            m_page_buf[s] = static_cast<u8*>(m_api_p->Malloc(m_page_buf_sz_bytes));
        if (m_blk_map[s] == nullptr) {
            m_blk_map[s] = static_cast<u32*>(m_api_p->Malloc(4 * m_dev_blocks));
            if (m_blk_map[s] != nullptr)
                std::memset(m_blk_map[s], 0xFF, 4 * m_dev_blocks);
        }
        if (m_page_buf[s] == nullptr || m_blk_map[s] == nullptr) {
            m_api_p->ExceptionThrow(553, __LINE__, kFile, "No memory for the block maps");
            return;
        }
    }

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
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = m_blk_map[s] != nullptr ? MapAt(s, blk) : kNoBlock;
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
        m_blk_map[s][k] = j;
        if (k + 1 < m_dev_blocks)
            m_blk_map[s][k + 1] = j + 1;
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
        u32* map = m_blk_map[s];
        std::memset(map, 0xFF, 4 * m_dev_blocks);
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
    const u32 D = m_dwDataStartBlock;
    const u32 main = m_mainarea_sz_bytes;
    u8* spare = out + main;
    std::memcpy(out, image, m_page_buf_sz_bytes);

    bool code[64] = {};
    if (page % 2 == 0) {
        for (u32 m = 0; m < 24; ++m)
            UpdateInfo(out + 12 + 4 * m, MapAt(s, 64 + 2 * m));
        for (u32 m = 0; m < 8; ++m)
            UpdateInfo(out + 1208 + 4 * m, MapAt(s, D + 2 * m + 16 * (g + q)));
        UpdateInfo(out + 1804, MapAt(s, blk & ~1u));
        UpdateInfo(out + 3284, m_good_blk_cnt[s]);
        UpdateInfo(out + 3288, m_bad_pair_blks[s]);
        code[0] = code[2] = code[3] = code[6] = true;
        if (blk >= T + 6 && static_cast<int>(g) == FreeListPair()) {
            UpdateInfo(out + 2256, m_free_pair_cnt[s]);
            for (u32 j = 0; j < m_free_pair_cnt[s]; ++j)
                UpdateInfo(out + 2260 + 4 * j, MapAt(s, m_dev_blocks - m_dwFreeBlockNum + 2 * j));
            for (bool& c : code)
                c = true;
        }
    } else {
        for (u32 m = 0; m < 8; ++m)
            UpdateInfo(out + 16 + 4 * m, MapAt(s, D + 2 * m + 16 * (g + q)));
        code[0] = true;
    }

    for (u32 k = 0; k < main / 512 && k < 64; ++k) {
        if (!code[k])
            continue;
        u8 in[515];
        std::memcpy(in, out + 512 * k, 512);
        std::memcpy(in + 512, spare + 16 * k, 3);
        Ecc_13B_BCH(in, spare + 16 * k + 3, 515);
    }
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

BBMgr_Skip_Partition_Table::~BBMgr_Skip_Partition_Table()
{
    dbgprintf("BBMgr_Skip_Partition_Table: dtor\n");
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blk_map[s] != nullptr)
            m_api_p->Free(m_blk_map[s]);
        if (m_page_buf[s] != nullptr)
            m_api_p->Free(m_page_buf[s]);
        m_blk_map[s] = nullptr;
        m_page_buf[s] = nullptr;
    }
}

BB_SCHEME_REGISTRATION("Skip in Partitions with Table", kFile, 0xB7,
                       BBMgr_Skip_Partition_Table::Construct)
