// "RUX NAND Training": the image covers the whole device; its last two
// blocks are table blocks and below them lies a reserve whose size is the
// bad-block table size. A bad user block is replaced, on its socket, by the
// next good reserved block counting up. The table blocks carry the next
// replacement, a bit mask of the user blocks (0 = bad) and the list of the
// bad user blocks, each in its own page of the image's table blocks, with a
// line-and-column code per 256-byte chunk in the spare on large pages.
#include <cstdio>
#include <cstring>

#include "bbm/HammingCore.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/table/ReservedArea.h"

namespace {
const char* const kBbtSize = "Bad Block Table Size";
const char* const kMaskSize = "Bit Mask Table Size";
const u32 kCounterAt = 12;
const u32 kMaskPage = 3;
const u32 kListPage = 4;
const u32 kChunk = 256;
const u32 kCodedBytes = 2048;  // 8 chunks
const u32 kSpareCodes = 64;    // spare bytes the chunk codes reach

// The codes of two 256-byte chunks: per chunk A (bit i = parity of the bits
// whose bit index has bit i set) and B (bit i clear), 11 bits each, little-
// endian, A first.
void ChunkPairCode(const u8* in, u32, u8* code)
{
    for (u32 c = 0; c < 2; ++c) {
        const HammingSums sums = HammingSumsOf(in + kChunk * c, kChunk);
        const u32 a = HammingBitAddressXor(sums) & 0x7FFu;
        const u32 b = a ^ (HammingTotalParity(sums) ? 0x7FFu : 0u);
        u8* out = code + 4 * c;
        out[0] = static_cast<u8>(a);
        out[1] = static_cast<u8>(a >> 8);
        out[2] = static_cast<u8>(b);
        out[3] = static_cast<u8>(b >> 8);
    }
}
}  // namespace

class BBMgr_MTK_RUX : public BadBlockMgr {
    BB_SCHEME(BBMgr_MTK_RUX, BadBlockMgr, 0x94);

public:
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgr_MTK_RUX::ctor\n");
    }
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;
    u32 NumWordsProgPerPageGet(u32 blk, u32) override
    {
        return m_spare_area_enabled || blk >= m_user_blocks ? m_page_size + m_spare_sz_words
                                                            : m_page_size;
    }
    u32 NumWordsReadPerPageGet(u32, u32) override
    {
        return m_spare_area_enabled == 1 ? m_page_size + m_spare_sz_words : m_page_size;
    }
    void NewImageDataNotify() override {}

    bool CalculateReplacementBlks();

    u32 m_usRBAStart = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_usUBAStartNo = 0;
    u32 m_usBitMaskSize = 0;
    u32 m_usBBTSize = 0;
    u32 m_page_buf_bytes = 0;
    u32 m_next_repl_blk[MAX_SOCKET_NUM] = {};
    u32 m_user_blocks = 0;
    SocketPageBuffers m_bbt_p;
    SocketPageBuffers m_bitmask_p;
    SocketPageBuffers m_out_page_p;
    u32 m_table_blk[MAX_SOCKET_NUM][2] = {};

private:
    u32 ListSlice() const { return m_mainarea_sz_bytes / 2; }
    u32 ListPages() const { return (m_usBBTSize + ListSlice() - 1) / ListSlice(); }
    bool LargePage() const { return m_page_size > 512; }
    bool m_layout_ok = false;
};

void BBMgr_MTK_RUX::Initialize()
{
    m_layout_ok = false;
    if (!RequiredSettingGet(kBbtSize, &m_usBBTSize, __LINE__) ||
        !RequiredSettingGet(kMaskSize, &m_usBitMaskSize, __LINE__))
        return;
    const u32 D = m_dev_blocks;
    // The reserve and the two table blocks must lie inside the device and
    // leave the image some user blocks; a size that wraps is out of range.
    if (static_cast<u64>(m_usBBTSize) + 2 >= D || m_img_blocks <= m_usBBTSize + 2) {
        SettingOutOfRange(kBbtSize, __LINE__);
        return;
    }
    m_usRBABlkAmount = m_usBBTSize + 2;
    m_usRBAStart = D - m_usRBABlkAmount;
    m_usUBAStartNo = 0;
    // The list's pages must fit the block, the mask one page and cover
    // every block below the reserve; both size the per-socket buffers below.
    if (kListPage + static_cast<u64>(ListPages()) > m_pages_per_blk) {
        SettingOutOfRange(kBbtSize, __LINE__);
        return;
    }
    if (m_usBitMaskSize > m_mainarea_sz_bytes ||
        static_cast<u64>(m_usBitMaskSize) * 8 < m_usRBAStart) {
        SettingOutOfRange(kMaskSize, __LINE__);
        return;
    }
    m_page_buf_bytes = m_page_buf_sz_bytes;
    m_blk_bad_max = m_usBBTSize;
    BadBlockMgr::Initialize();
    if (!m_bbt_p.Alloc(*this, m_usBBTSize + 1, __LINE__) ||
        !m_bitmask_p.Alloc(*this, m_usBitMaskSize + 1, __LINE__) ||
        !m_out_page_p.Alloc(*this, m_page_buf_bytes, __LINE__))
        return;
    if (!RbaLayoutCheck(*this, m_usRBAStart, m_usRBABlkAmount, m_usUBAStartNo, RBA_CHECKS_AT_END,
                        __LINE__))
        return;
    // The chunk codes need their spare.
    if (LargePage() && (m_mainarea_sz_bytes < kCodedBytes || m_spare_sz_bytes < kSpareCodes)) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    m_user_blocks = m_usUBAStartNo < m_usRBAStart ? m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount
                                                  : m_img_blocks - m_usUBAStartNo;
    // Blocks from the last user block up to the table blocks get no
    // translation: out of the program map, with the reserve.
    for (u32 b = m_user_blocks; b < D - 2; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectSet(1, D - 2, 1);
    m_api_p->BlockSelectSet(1, D - 1, 1);
    m_api_p->BlockSelectCommit();
    m_layout_ok = true;
}

u32 BBMgr_MTK_RUX::NumBlocksProgGet()
{
    return m_dev_blocks;
}

bool BBMgr_MTK_RUX::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return m_layout_ok && CalculateReplacementBlks();
}

bool BBMgr_MTK_RUX::CalculateReplacementBlks()
{
    const u32 D = m_dev_blocks;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = m_bad_blk_listed[s];
        u8* mask = m_bitmask_p[s];
        std::memset(mask, 0xFF, m_usBitMaskSize);

        s64 j = D - 1;
        while (j > 0 && IsListedBad(s, static_cast<u32>(j)))
            --j;
        m_table_blk[s][0] = static_cast<u32>(j);
        --j;
        while (j > 0 && IsListedBad(s, static_cast<u32>(j)))
            --j;
        m_table_blk[s][1] = static_cast<u32>(j);

        u32 next = m_usRBAStart;
        u32 users = 0;
        for (u32 e = 0; e < n; ++e) {
            const u32 b = list[e].blk_num;
            if (b >= m_usRBAStart) {
                list[e].replace_blk = b;
                continue;
            }
            while (next < D && IsListedBad(s, next))
                ++next;
            mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
            list[e].replace_blk = next;
            ++next;
            ++users;
        }
        m_next_repl_blk[s] = next;
        // The replacements must stay below the table copies, and the list
        // holds two bytes per bad user block.
        if (next - 1 < m_table_blk[s][1] && 2 * static_cast<u64>(users) <= m_usBBTSize) {
            u8* bbt = m_bbt_p[s];
            std::memset(bbt, 0xFF, m_usBBTSize);
            for (u32 e = 0; e < users; ++e) {
                bbt[2 * e] = static_cast<u8>(list[e].blk_num);
                bbt[2 * e + 1] = static_cast<u8>(list[e].blk_num >> 8);
            }
            continue;
        }
        char line[80];
        std::snprintf(line, sizeof line, "Bad block Table overflow : %d bad blocks on DUT%d \n",
                      static_cast<int>(n), static_cast<int>(s + 1));
        if (RbaSocketFail(*this, s, line))
            none_left = true;
    }
    return none_left;
}

void BBMgr_MTK_RUX::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const u32 D = m_dev_blocks;
    if (blk >= D) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = SocketBlockMap::NO_BLOCK;
    if (blk == D - 1 || blk == D - 2) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_table_blk[s][blk == D - 1 ? 0 : 1];
        return;
    }
    if (blk >= m_user_blocks)
        return;
    u32 p = blk + m_usUBAStartNo;
    if (m_usUBAStartNo < m_usRBAStart && p >= m_usRBAStart)
        p += m_usRBABlkAmount;
    if (p >= D) {
        SchemeError(ERR_GENERAL, __LINE__, "effective block number exceeds device size");
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = p;
        for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
            if (m_bad_blk_table[s][e].blk_num == p) {
                phys[s] = m_bad_blk_table[s][e].replace_blk;
                break;
            }
        }
    }
}

void BBMgr_MTK_RUX::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img)
{
    if (!PageInRange(blk, page, __LINE__))
        return;
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (blk < m_dev_blocks - 2 || data[0] == nullptr)
        return;
    const bool list = page >= kListPage && page < kListPage + ListPages();
    if (page != 0 && page != kMaskPage && !list)
        return;

    const u32 slice = list ? page - kListPage : 0;
    const u32 from = slice * ListSlice();
    const u32 len =
        list ? (m_usBBTSize - from < ListSlice() ? m_usBBTSize - from : ListSlice()) : 0;
    const PageField fields[] = {
        {kCounterAt, 2, FIELD_LE, page == 0 ? 1u : 0u, 0},
        {0, 1, FIELD_LE, page == kMaskPage ? m_usBitMaskSize : 0u, 1},
        {0, 1, FIELD_LE, len, 1},
    };
    const SectorEccFill fill = {kCodedBytes / 512,       0,  512, 512,          0, 0, 0,
                                m_mainarea_sz_bytes + 8, 16, 8,   ChunkPairCode};
    const PageLayout layout = {fields, 3, LargePage() ? &fill : nullptr, PAGE_SWAP_AROUND};
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* out = m_out_page_p[s];
        std::memset(out, 0xFF, m_page_buf_bytes);
        std::memcpy(out, image,
                    m_page_sz_bytes < m_page_buf_bytes ? m_page_sz_bytes : m_page_buf_bytes);
        const u8* mask = m_bitmask_p[s];
        const u8* bbt = m_bbt_p[s];
        const u32 next = m_next_repl_blk[s];
        PageLayoutWrite(
            layout, out, m_page_buf_bytes, m_dev_word_size,
            [&](u32 f, u32 e) -> u32 {
                if (f == 0)
                    return next & 0xFFFFu;
                return f == 1 ? mask[e] : bbt[from + e];
            },
            PAGE_ALL_SECTORS);
        data[s] = out;
    }
}
