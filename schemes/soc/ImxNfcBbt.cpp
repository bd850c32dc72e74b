#include "schemes/soc/ImxNfcBbt.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/HammingCore.h"
#include "schemes/skip/SmpPartitionSkip.h"
#include "schemes/table/FlashBbtCodecs.h"

namespace {

// Column parities CP0..CP5 as bit positions of a byte.
const u8 kColumns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};

// Every parity is stored inverted: a block of zeros codes as all ones.
u32 Inverted(u32 parity)
{
    return (parity & 1u) ^ 1u;
}

u32 ColumnBits(const HammingSums& s, u32 first)
{
    u32 v = 0;
    for (u32 j = 0; j < 6; ++j)
        v |= Inverted(HammingColumnParity(s, kColumns[j])) << (first + j);
    return v;
}

}  // namespace

void parity_code(u8 c, u8 bits[9])
{
    bits[8] = 0;
    for (u32 k = 0; k < 8; ++k) {
        bits[k] = static_cast<u8>((c >> k) & 1u);
        bits[8] ^= bits[k];
    }
}

u32 make_ecc_512byte(const u8* data)
{
    const HammingSums s = HammingSumsOf(data, 512);
    u32 v = 0;
    for (u32 t = 1; t <= 8; ++t) {
        v |= Inverted(HammingLineParity(s, t, 0)) << (2 * (t - 1));
        v |= Inverted(HammingLineParity(s, t, 1)) << (2 * (t - 1) + 1);
    }
    v |= ColumnBits(s, 16);
    v |= Inverted(HammingLineParity(s, 0, 0)) << 22;
    v |= Inverted(HammingLineParity(s, 0, 1)) << 23;
    return v;
}

u32 make_ecc_3byte(const u8* data)
{
    const HammingSums s = HammingSumsOf(data, 3);
    u32 v = Inverted(HammingLineParity(s, 1, 0));
    v |= Inverted(HammingLineParity(s, 1, 1)) << 1;
    v |= ColumnBits(s, 2);
    v |= Inverted(HammingLineParity(s, 0, 0)) << 8;
    v |= Inverted(HammingLineParity(s, 0, 1)) << 9;
    return v;
}

void ImxSectorCodeWrite(const u8* data, const u8* cover, u8 code[5])
{
    const u32 e = make_ecc_512byte(data);
    const u32 h = make_ecc_3byte(cover);
    for (u32 k = 0; k < 3; ++k)
        code[k] = static_cast<u8>(e >> (8 * k));
    code[3] = static_cast<u8>(h);
    code[4] = static_cast<u8>(h >> 8);
}

void ImxNfcBbtMap::Initialize()
{
    char line[96];
    std::snprintf(line, sizeof line, BannerFormat(), __DATE__, __TIME__);
    m_api_p->EvtLogPost(line);
    BadBlockMgr::Initialize();
    // The table gives each block two bits of its first T bytes, before
    // the header.
    if (m_dev_blocks > 4 * TableBytes() || TableBytes() + 11 > m_mainarea_sz_bytes ||
        m_mainarea_sz_bytes < 512) {
        SchemeError(ERR_LAYOUT, __LINE__, "Page Size is not supported");
        return;
    }
    m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__);
    if (m_bad_map == nullptr) {
        m_bad_map.reset(new (std::nothrow) u8[m_dev_blocks]());
        if (m_bad_map == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "Malloc is not successful.");
            return;
        }
    }
    StrictMapSetUp();
}

bool ImxNfcBbtMap::TableBlockInPlaceMap(u32 s, u32 p, u32 imageFirst, u32 imageEnd)
{
    const u32 d = m_dev_blocks;
    if (m_part_bad_cnt[s][p] > m_part_span[p] - m_part_len[p] &&
        PartitionShortReport(s, p, DUT_SHORT_TEXT))
        m_none_left = true;
    // The table block: the highest good block above Start, at or below
    // End. It must not be a block the partition's image is written to.
    const u32 NO_TABLE = SocketBlockMap::NO_BLOCK;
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
    if (table == NO_TABLE || (table != d - 1 && table >= imageFirst && table < imageEnd)) {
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

bool ImxNfcBbtMap::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_alg_debug);
    bool noneLeft = StrictMapBlocks();
    if (TableBlocksMap())
        noneLeft = true;
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_alg_debug);
    if (m_alg_debug != 0)
        MapReport();
    return noneLeft;
}

void ImxNfcBbtMap::TablePageBuild(u32 s, const char* sig)
{
    u8* buf = m_page_buf[s];
    const u32 t = TableBytes();
    std::memset(buf, 0xFF, t);
    std::memcpy(buf + t, sig, 4);
    buf[t + 4] = FLASH_BBT_VERSION;
    buf[t + 5] = 0xFF;
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max + 1;
    for (u32 e = 0; e < n; ++e)
        FlashBbtMarkBad(buf, t, m_bad_blk_table[s][e].blk_num);
    if (m_dev_word_size == 2)
        BBMgr_SwapEndian(buf, m_page_buf_sz_bytes, buf, 16);
    ImxSectorCodeWrite(buf, buf + t, buf + t + 6);
}

void ImxNfcBbtMap::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& img)
{
    QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
    // A block written in place is left out where it is bad.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 phys = m_blk_map.Get(s, blk);
        if (phys < m_dev_blocks && IsListedBad(s, phys))
            SocketPageDrop(s, mode, data);
    }
}

int ImxNfcBbtMap::BB_InitialHandleBBMark()
{
    m_bbt_found_idx = -1;
    // A new scan starts with no table found on any socket: a fresh device
    // where a programmed one was is then seen as fresh.
    for (u32& b : m_bbt_found_blk)
        b = 0;
    if (m_bad_map != nullptr)
        std::memset(m_bad_map.get(), 0, m_dev_blocks);
    return 1;
}

int ImxNfcBbtMap::BB_TableQueryPage(int i, int& blk, int& page)
{
    if (i < 0 || i >= 4)
        return 0;
    blk = static_cast<int>(m_dev_blocks - 4 + static_cast<u32>(i));
    page = 0;
    return 1;
}

bool ImxNfcBbtMap::HeaderAccepted(u32, const u8* at) const
{
    return FlashBbtSignature(at) == 1 && at[4] == FLASH_BBT_VERSION && at[5] == 0xFF;
}

int ImxNfcBbtMap::BB_TableAnalyzeResult(int i, u16** pages)
{
    TableScanStep(i);
    if (i < 0 || i >= 4 || m_bad_map == nullptr)
        return 0;
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    const u32 blk = m_dev_blocks - 4 + static_cast<u32>(i);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || !TablePageRead(s, pages[s]))
            continue;
        PageReadLog(s, blk, i, active);
        TableTake(s, blk, i);
    }
    return 1;
}

void ImxNfcBbtMap::TableScanStep(int i)
{
    if (i == 0) {
        char line[80];
        std::snprintf(line, sizeof line, "GMPF_NFC_IMX_ECC- Searching BBTABLE pageindex:#%d %x", i,
                      static_cast<unsigned>(m_page_size));
        m_api_p->EvtLogPost(line);
    }
    m_api_p->SFValueGet("Debug Messages in Eventlog", &m_alg_debug);
}

bool ImxNfcBbtMap::TablePageRead(u32 s, const u16* words)
{
    u8* buf = m_page_buf[s];
    if (words == nullptr || buf == nullptr)
        return false;
    // The bus words as bytes: on x8 the low byte of each; on x16 the word's
    // two bytes, first byte in the low half.
    const u32 n = m_page_size + m_spare_sz_words;
    for (u32 k = 0; k < n; ++k) {
        if (m_dev_word_size == 1) {
            buf[k] = static_cast<u8>(words[k]);
        } else {
            buf[2 * k] = static_cast<u8>(words[k]);
            buf[2 * k + 1] = static_cast<u8>(words[k] >> 8);
        }
    }
    return true;
}

bool ImxNfcBbtMap::TableTake(u32 s, u32 blk, int i)
{
    const u8* buf = m_page_buf[s];
    if (buf == nullptr || HeaderOffset() + 6 > m_page_buf_sz_bytes ||
        !HeaderAccepted(s, buf + HeaderOffset()))
        return false;
    TableFoundLog(s, blk, i);
    for (u32 j = 0; j < m_mainarea_sz_bytes && j < m_dev_blocks / 4; ++j) {
        const u32 at = TableByteOffset(j);
        if (at >= m_page_buf_sz_bytes)
            break;
        if (buf[at] == 0xFF)
            continue;
        for (u32 k = 0; k < 4; ++k) {
            const u32 b = 4 * j + k;
            if (!FlashBbtBlockBad(buf + at, k))
                continue;
            if (b != blk)
                m_bad_map[b] |= static_cast<u8>(1u << s);
            else
                OwnBlockMarked(s, blk, i, j);
        }
    }
    m_bbt_found_blk[s] = blk;
    m_bbt_found_idx = i;
    return true;
}

void ImxNfcBbtMap::TableFoundLog(u32 s, u32 blk, int i)
{
    if (m_alg_debug <= 1)
        return;
    char line[80];
    std::snprintf(line, sizeof line, "BB-Signature found in device: %d  block: %d  index: %d",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(blk), i);
    m_api_p->EvtLogPost(line);
}

void ImxNfcBbtMap::OwnBlockMarked(u32 s, u32 blk, int i, u32)
{
    OwnBlockSelect(m_alg_debug, s, blk, i, "");
}

void ImxNfcBbtMap::OwnBlockSelect(u32 debug, u32 s, u32 blk, int i, const char* where)
{
    if (debug == 0)
        return;
    const bool enable = debug > 1;
    char line[128];
    std::snprintf(line, sizeof line,
                  "BBmark found: s:%d b:%d i:%d%s, %s Erase & Program for BBTABLE block.",
                  static_cast<int>(SocketNumChange(s + 1)), static_cast<int>(blk), i, where,
                  enable ? "Enabling" : "Disabling");
    TableBlockSelect(enable, line);
}

void ImxNfcBbtMap::TableBlockSelect(bool enable, const char* line)
{
    m_api_p->EvtLogPost(line);
    m_api_p->BlockSelectSet(0, m_dev_blocks - 1, enable ? 1 : 0);
    m_api_p->BlockSelectSet(1, m_dev_blocks - 1, enable ? 1 : 0);
    m_api_p->BlockSelectCommit();
}

int ImxNfcBbtMap::TableBlockPreProg(u32 i, u32* blk, const char* format)
{
    if (i != 0)
        return -1;
    const u32 d = m_dev_blocks;
    BlockNumTranslate(d - 1, blk);
    char line[80];
    std::snprintf(line, sizeof line, format, static_cast<int>(d - 1));
    m_api_p->EvtLogPost(line);
    return static_cast<int>(d - 1);
}

bool ImxNfcBbtMap::BB_GetBadBlockInfo(u8* info)
{
    if (info == nullptr || m_bbt_found_idx == -1 || m_bad_map == nullptr)
        return false;
    if (!LM_Phapi::m_initialized)
        LM_Phapi::Initialize();
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    char line[64];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)) || m_bbt_found_blk[s] != 0)
            continue;
        std::snprintf(line, sizeof line, "Fresh and Reprogram devices are mixed %x",
                      static_cast<unsigned>(m_bbt_found_idx));
        m_api_p->EvtLogPost(line);
        m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0x4242, 1);
    }
    std::memcpy(info, m_bad_map.get(), m_dev_blocks);
    return true;
}
