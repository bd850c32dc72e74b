// "Tuvarell NAND": the image's data blocks in place, each bad data block
// replaced by a good block of a reserve at the top of the device, and five
// table blocks counted down from the device's end: the NFI block, two
// copies of a two-bit bad-block table (BBT) and two copies of the
// replacement map (BBM). Every table page carries a 3-byte Hamming code per
// 512 bytes; page 0 of each table block is tagged with its marker.
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"

namespace {
const u32 kTables = 5;
const u32 kEccFrom = 40;
const u32 kMarkEntries = 64;
// Logical blocks L - 5 .. L - 1, the k-th good block down from the top.
const char* const kMarkers[kTables] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
const u32 kMarkerLen = 4;
}  // namespace

class BBMgr_Tuvarell_NAND : public BadBlockMgr {
    BB_SCHEME_OWN_DTOR(BBMgr_Tuvarell_NAND, BadBlockMgr, 0xAE);

public:
    ~BBMgr_Tuvarell_NAND() override;
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        m_dwLastUserBlock = m_dev_blocks - m_blk_bad_max - 1;
    }
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark_p.Codes(); }

    u8* m_BlankPage_p = nullptr;
    u32 m_dwBBTPages = 0;
    u32 m_dwBBMPages = 0;
    u32 m_dwLastUserBlock = 0;
    u8* m_BBT_p[MAX_SOCKET_NUM] = {};
    u8* m_BBM_p[MAX_SOCKET_NUM] = {};
    SpecialMarkArray m_SpecialBBmark_p;
    SocketPageBuffers m_page_out;  // the table page handed out
    // Per socket: the physical table blocks (NFI first), and whether the
    // socket is served.
    u32 m_table_blk[MAX_SOCKET_NUM][kTables] = {};
    bool m_mapped[MAX_SOCKET_NUM] = {};

private:
    u32 FirstTable() const { return m_img_blocks - m_blk_bad_max - kTables; }
    u32 ReserveStart() const { return m_dev_blocks - m_blk_bad_max - kTables; }
    void MarkArrayBuild();
    // Rebuilds both tables and the replacements of socket s; false when
    // the reserve cannot hold the replacements and the table blocks apart.
    bool MapTableGenerate(u32 s);
    void TablePageFinish(u8* page, u32 table, u32 pageNo) const;
};

BBMgr_Tuvarell_NAND::~BBMgr_Tuvarell_NAND()
{
    SchemeDtorLine("BBMgr_Tuvarell_NAND");
    delete[] m_BlankPage_p;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        delete[] m_BBT_p[s];
        delete[] m_BBM_p[s];
    }
}

void BBMgr_Tuvarell_NAND::Initialize()
{
    BadBlockMgr::Initialize();
    const u32 main = m_mainarea_sz_bytes;
    m_dwBBTPages = (m_dev_blocks + 4 * main - 1) / (4 * main);
    m_dwBBMPages = 2 * m_dev_blocks / main;
    if (m_dwBBMPages < 1024 && m_page_size > 512)
        ++m_dwBBMPages;
    // The codes stand at spare byte 40 on, the marker in the last four
    // bytes; a 16-bit bus pairs the codes of two sectors.
    const u32 chunks = main / 512;
    if (chunks == 0 || kEccFrom + 3 * chunks + kMarkerLen > m_spare_sz_bytes ||
        (m_dev_word_size == 2 && chunks % 2 != 0) || m_dwBBMPages > m_pages_per_blk ||
        m_dwBBTPages > m_pages_per_blk) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!m_page_out.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;
    if (m_BlankPage_p == nullptr) {
        m_BlankPage_p = new u8[m_page_buf_sz_bytes];
        std::memset(m_BlankPage_p, 0xFF, m_page_buf_sz_bytes);
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_BBM_p[s] == nullptr)
            m_BBM_p[s] = new u8[m_dwBBMPages * m_page_buf_sz_bytes];
        if (m_BBT_p[s] == nullptr)
            m_BBT_p[s] = new u8[m_dwBBTPages * m_page_buf_sz_bytes];
        m_mapped[s] = false;
    }
    if (m_img_blocks > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "Image blks exceed device blks");
        return;
    }
    // The tables and the reserve need the image to reach them.
    if (m_img_blocks < m_blk_bad_max + kTables || m_dev_blocks < m_blk_bad_max + kTables) {
        SchemeError(ERR_GENERAL, __LINE__, "Image blks exceed device blks");
        return;
    }
    MarkArrayBuild();
}

void BBMgr_Tuvarell_NAND::MarkArrayBuild()
{
    if (m_SpecialBBmark_p.Built())
        return;
    u32 valid = 0, offset = 0, masks = 0;
    m_api_p->SFValueGet("Special BB Mark Valid", &valid);
    m_api_p->SFValueGet("Bad Block Marker Offset", &offset);
    m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        SchemeError(ERR_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    // Entry 63 holds the end code.
    if (offset >= kMarkEntries - 1) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"Bad Block Marker Offset\"");
        return;
    }
    MarkCode table[4];
    u32 n = 0;
    if (m_dev_word_size == 1) {
        table[n++] = {0, BBMARK_LO8_AND};
        if (m_mainarea_sz_bytes == 512)
            table[n++] = {5, BBMARK_LO8_AND};
        if (valid != 0)
            table[n++] = {offset, BBMARK_LO8_AND};
    } else {
        u16 code = static_cast<u16>(BBMARK_W16_AND);
        if (valid != 0 && masks == 1)
            code = BBMARK_LO8_AND;
        else if (valid != 0 && masks == 2)
            code = BBMARK_HI8_AND;
        // Without masks the offset's entry takes the word code alone.
        const u16 others =
            valid != 0 && (masks == 1 || masks == 2) ? code : static_cast<u16>(BBMARK_W16_AND);
        table[n++] = {0, others};
        if (m_page_size == 256)
            table[n++] = {5, others};
        if (valid != 0)
            table[n++] = {offset, code};
    }
    m_SpecialBBmark_p.Build(*this, kMarkEntries, table, n, __LINE__);
}

bool BBMgr_Tuvarell_NAND::MapTableGenerate(u32 s)
{
    const u32 main = m_mainarea_sz_bytes;
    const u32 pageBytes = m_page_buf_sz_bytes;
    u8* bbt = m_BBT_p[s];
    u8* bbm = m_BBM_p[s];
    std::memset(bbt, 0xFF, m_dwBBTPages * pageBytes);
    std::memset(bbm, 0xFF, m_dwBBMPages * pageBytes);
    // Byte x of a table's main areas, across its pages.
    auto at = [&](u8* table, u32 x) -> u8& { return table[(x / main) * pageBytes + x % main]; };
    const u32 r0 = ReserveStart();
    // The table blocks, from the top down past the listed ones.
    u32 b = m_dev_blocks;
    for (u32 k = 0; k < kTables; ++k) {
        do {
            --b;
        } while (b >= r0 && IsListedBad(s, b));
        if (b < r0)
            return false;
        m_table_blk[s][k] = b;
    }
    const u32 lowestTable = b;
    u32 c = r0;
    for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
        BadBlkTable& entry = m_bad_blk_table[s][e];
        const u32 blk = entry.blk_num;
        if (blk / 4 >= m_dwBBTPages * main) {
            SchemeError(ERR_GENERAL, __LINE__, "Bad BBT table");
            return false;
        }
        at(bbt, blk / 4) &= static_cast<u8>(~(3u << (2 * (blk % 4))));
        entry.replace_blk = 0;
        if (blk + kTables > m_dwLastUserBlock)
            continue;
        while (c < lowestTable && IsListedBad(s, c))
            ++c;
        // A replacement must not meet the table blocks.
        if (c >= lowestTable)
            return false;
        entry.replace_blk = c;
        const u32 value = c - r0;
        at(bbm, 2 * blk) = static_cast<u8>(value);
        at(bbm, 2 * blk + 1) = static_cast<u8>(value >> 8);
        ++c;
    }
    return true;
}

bool BBMgr_Tuvarell_NAND::BadBlocksReadNotify()
{
    const bool noneLeft = BadBlockMgr::BadBlocksReadNotify();
    bool result = noneLeft;
    if (!noneLeft) {
        for (u32 k = 0; k < kTables; ++k)
            m_api_p->BlockSelectSet(1, FirstTable() + k, 1);
        for (u32 b = m_dwLastUserBlock + 1; b < m_dev_blocks; ++b) {
            m_api_p->BlockSelectSet(0, b, 1);
            m_api_p->BlockSelectSet(1, b, 0);
        }
        if (m_dev_blocks > 8192) {
            SchemeError(ERR_GENERAL, __LINE__, "BBM table is larger than one block");
            return true;
        }
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_mapped[s] = MapTableGenerate(s);
            if (m_mapped[s])
                continue;
            char text[64];
            std::snprintf(text, sizeof text, "Not enough reserve blocks on DUT%d",
                          static_cast<int>(SocketNumChange(s + 1)));
            if (SocketFailReport(s, text))
                result = true;
        }
    }
    m_api_p->BlockSelectCommit();
    return result;
}

u32 BBMgr_Tuvarell_NAND::NumBlocksProgGet()
{
    const u32 top = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < top ? m_img_blocks : top;
}

void BBMgr_Tuvarell_NAND::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const u32 first = FirstTable();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_mapped[s] || blk >= first + kTables) {
            phys[s] = SocketBlockMap::NO_BLOCK;
        } else if (blk >= first) {
            phys[s] = m_table_blk[s][blk - first];
        } else {
            phys[s] = blk;
            for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
                if (m_bad_blk_table[s][e].blk_num == blk) {
                    phys[s] = m_bad_blk_table[s][e].replace_blk;
                    break;
                }
            }
        }
    }
}

// The codes of the main area into the spare (in memory order, the bus's
// byte pairs exchanged on a 16-bit bus), then on page 0 the marker.
void BBMgr_Tuvarell_NAND::TablePageFinish(u8* page, u32 table, u32 pageNo) const
{
    const u32 main = m_mainarea_sz_bytes;
    u8* const spare = page + main;
    for (u32 k = 0; k < main / 512; ++k)
        ECC_Hamming_3BYTE(page + 512 * k, spare + kEccFrom + 3 * k, 1);
    PageSwap16(page, main, m_dev_word_size);
    PageSwap16(spare + kEccFrom, 3 * (main / 512), m_dev_word_size);
    if (pageNo != 0)
        return;
    spare[1] = 0x00;
    std::memcpy(spare + m_spare_sz_bytes - kMarkerLen, kMarkers[table], kMarkerLen);
}

void BBMgr_Tuvarell_NAND::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                      u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    const u32 first = FirstTable();
    if (blk < first || blk >= first + kTables) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return;
    }
    const u32 table = blk - first;
    const bool isBbm = table >= 3;
    const u32 pages = isBbm ? m_dwBBMPages : m_dwBBTPages;
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = nullptr;
        if (!m_mapped[s])
            continue;
        if (page >= pages) {
            data[s] = m_BlankPage_p;
            continue;
        }
        // Built afresh from the table each time: the copies differ only in
        // their markers.
        u8* src = (isBbm ? m_BBM_p[s] : m_BBT_p[s]) + page * m_page_buf_sz_bytes;
        u8* out = m_page_out[s];
        std::memcpy(out, src, m_page_buf_sz_bytes);
        TablePageFinish(out, table, page);
        data[s] = out;
    }
}
