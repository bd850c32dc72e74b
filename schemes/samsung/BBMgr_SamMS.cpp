// "Samsung Windows CE style": the image written one page lower than its own
// numbering, and in the last good block of each device a bad-block table
// (BBFI) giving, for every block, 0xFFFF or the block that replaces it;
// replacements come from just below the table block, inside a reserve of
// the top m_blk_bad_max + 1 blocks. The image's first page goes to page 0
// of the table block, the table fills its other pages.
#include <cstdio>
#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"

class BBMgr_SamMS : public BadBlockMgr {
    BB_SCHEME_OWN_DTOR(BBMgr_SamMS, BadBlockMgr, 0x10);

public:
    ~BBMgr_SamMS() override
    {
        SchemeDtorLine("BBMgr_SamMS");
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            if (m_table[s] != nullptr)
                m_api_p->Free(m_table[s]);
    }
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    u32 m_table_blk[MAX_SOCKET_NUM] = {};
    u32 m_used[MAX_SOCKET_NUM] = {};
    u8* m_table[MAX_SOCKET_NUM] = {};
    bool m_mapped[MAX_SOCKET_NUM] = {};
    SocketPageBuffers m_pages;  // [0]: the image's first page; [1]: the page after a window
    SocketPageBuffers m_spare_template;
    u32 m_table_bytes = 0;

private:
    u32 TableLogBlock() const { return m_dev_blocks - m_blk_bad_max - 1; }
    // Byte offset of block j's slot in a table.
    u32 SlotOffset(u32 j) const
    {
        const u32 k = j + 1;
        return 2 * (k + m_spare_sz_words * (k / m_page_size));
    }
    u32 Entry(u32 s, u32 j) const
    {
        const u32 at = SlotOffset(j);
        return m_table[s][at] | static_cast<u32>(m_table[s][at + 1]) << 8;
    }
    bool TableBuild(u32 s);
    bool MarkPositionsBlank(u32 s) const;
    void ImagePageFetch(u64 offset, u8* buf);
};

u32 BBMgr_SamMS::NumBlocksProgGet()
{
    const u32 top = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < top ? m_img_blocks : top;
}

void BBMgr_SamMS::Initialize()
{
    BadBlockMgr::Initialize();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        m_mapped[s] = false;
    // The table block is the image's last logical block: the image has to
    // reach it.
    if (m_blk_bad_max + 1 >= m_dev_blocks || m_img_blocks < m_dev_blocks - m_blk_bad_max) {
        SchemeError(ERR_GENERAL, __LINE__, "Image too small for the table block");
        return;
    }
    if (m_pages_per_blk < 2) {
        SchemeError(ERR_GENERAL, __LINE__, "Bad pBFFI");
        return;
    }
    m_table_bytes = (m_pages_per_blk - 1) * m_page_buf_sz_bytes;
    // The last slot, that of block D - 1, lies inside the table.
    if (SlotOffset(m_dev_blocks - 1) + 2 > m_table_bytes) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!m_pages.Alloc(*this, m_page_buf_sz_bytes, __LINE__) ||
        !m_spare_template.Alloc(*this, m_spare_sz_bytes, __LINE__))
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_table[s] == nullptr)
            m_table[s] = static_cast<u8*>(m_api_p->Malloc(m_table_bytes));
        if (m_table[s] == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "No memory for the bad block table");
            return;
        }
    }
    ImagePageFetch(0, m_pages[0]);
    std::memcpy(m_spare_template[0], m_pages[0] + m_mainarea_sz_bytes, m_spare_sz_bytes);
}

void BBMgr_SamMS::ImagePageFetch(u64 offset, u8* buf)
{
    void* p = buf;
    if (offset > 0xFFFFFFFFu || m_api_p->ImageBufGet(static_cast<u32>(offset), &p,
                                                     m_page_buf_sz_bytes) != m_page_buf_sz_bytes)
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
}

bool BBMgr_SamMS::TableBuild(u32 s)
{
    const u32 D = m_dev_blocks, M = m_blk_bad_max;
    const u32 W = m_page_size;
    u8* table = m_table[s];
    std::memset(table, 0xFF, m_table_bytes);
    u32 used = 0;
    u32 t = D - 1;
    while (IsListedBad(s, t) && t > D - M - 2) {
        ++used;
        --t;
    }
    m_table_blk[s] = t;
    m_used[s] = used;
    if (used >= M)
        return false;
    u32 c = t - 1;
    for (u32 j = 0; j < D; ++j) {
        u32 entry = 0xFFFF;
        if (IsListedBad(s, j)) {
            ++used;
            while (IsListedBad(s, c) && used <= M) {
                ++used;
                --c;
            }
            // A replacement stays inside the reserve, on a good block.
            if (c < D - M - 1 || IsListedBad(s, c))
                return false;
            entry = c--;
        }
        const u32 at = SlotOffset(j);
        table[at] = static_cast<u8>(entry);
        table[at + 1] = static_cast<u8>(entry >> 8);
    }
    m_used[s] = used;
    table[0] = static_cast<u8>(used);
    table[1] = static_cast<u8>(used >> 8);
    // Each table page whose main area the slots fill (entries W - 2,
    // 2W - 2, ...) gets the image's spare bytes and the code of its first
    // 512 bytes, taken once the count stands in slot 0.
    for (u32 q = 0; (q + 1) * W - 2 < D; ++q) {
        u8* page = table + q * m_page_buf_sz_bytes;
        if (page + m_page_buf_sz_bytes > table + m_table_bytes)
            break;
        u8* spare = page + m_mainarea_sz_bytes;
        std::memcpy(spare, m_spare_template[0], m_spare_sz_bytes);
        make_ecc_512(page);
        for (u32 k = 0; k < 3 && 8 + k < m_spare_sz_bytes; ++k)
            spare[8 + k] = ecc_gen[k];
    }
    return used < M;
}

// The bad-block mark of every table page stays 0xFF: spare byte 0 (and 1 on
// a 16-bit bus) of large pages, spare byte 5 of 512-byte pages.
bool BBMgr_SamMS::MarkPositionsBlank(u32 s) const
{
    const u32 first = m_mainarea_sz_bytes <= 512 ? 5 : 0;
    for (u32 p = 0; p + 1 < m_pages_per_blk; ++p) {
        const u8* spare = m_table[s] + p * m_page_buf_sz_bytes + m_mainarea_sz_bytes;
        for (u32 k = first; k < first + m_dev_word_size && k < m_spare_sz_bytes; ++k)
            if (spare[k] != 0xFF)
                return false;
    }
    return true;
}

bool BBMgr_SamMS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    // A socket the base checks failed gets no table.
    const u16 live = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_mapped[s] = false;
        if (!(live & (1u << s)))
            continue;
        const char* format = nullptr;
        if (!TableBuild(s))
            format = "Number of bad blocks exceeds maximum on dut%d";
        else if (!MarkPositionsBlank(s))
            format = "Bad block table would write a bad block mark on dut%d";
        if (format == nullptr) {
            m_mapped[s] = true;
            continue;
        }
        char text[80];
        std::snprintf(text, sizeof text, format, static_cast<int>(SocketNumChange(s + 1)));
        if (SocketFailReport(s, text))
            noneLeft = true;
    }
    return noneLeft;
}

void BBMgr_SamMS::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_mapped[s] || blk >= m_dev_blocks) {
            phys[s] = SocketBlockMap::NO_BLOCK;
        } else if (blk == TableLogBlock()) {
            phys[s] = m_table_blk[s];
        } else {
            const u32 e = Entry(s, blk);
            phys[s] = e == 0xFFFF ? blk : e;
        }
    }
}

void BBMgr_SamMS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                              ImagePageInfo& img)
{
    if (blk == TableLogBlock()) {
        // A socket without a table gets no page: its table may hold a mark
        // value where the target reads one.
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = !m_mapped[s] ? nullptr
                      : page == 0  ? m_pages[0]
                                   : m_table[s] + (page - 1) * m_page_buf_sz_bytes;
        return;
    }
    if (page + 1 < m_pages_per_blk) {
        BadBlockMgr::PageDataGet(blk, page + 1, mode, data, img);
        return;
    }
    // The last page holds the next block's first page, which lies past the
    // window when blk is the window's last block.
    if (blk + 1 == img.beg_blk + img.num_blks) {
        ImagePageFetch(static_cast<u64>(blk + 1) * m_pages_per_blk * m_page_sz_bytes, m_pages[1]);
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_pages[1];
        return;
    }
    BadBlockMgr::PageDataGet(blk + 1, 0, mode, data, img);
}
