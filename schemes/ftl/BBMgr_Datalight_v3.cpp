// "Datalight FlashFX Pro 3.0": the FlashFX 3.0 layout (BBMgr_Datalight_v3.h)
// with the RBA at 24 blocks per 1024, its map built from the top of the
// device and the block-map pages' spare area left erased.
#include "schemes/ftl/BBMgr_Datalight_v3.h"

#include <cstdio>
#include <functional>

#include "bbm/PageLayout.h"
#include "bbm/RbaLayout.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FlashFxCodecs.h"

BB_SCHEME_SOURCE(BBMgrDatalight_v3, 0x4C);

namespace {
// The signature DB C0 95 77 7A 5C F7 2C as two little-endian words.
const u32 kSignatureLo = 0x7795C0DBu;
const u32 kSignatureHi = 0x2CF75C7Au;

// The mark codes of a 16-bit device: the low bytes of spare words 0 and 2.
const MarkCode kWideMarks[] = {
    {0, BBMARK_LO8_AND}, {1, BBMARK_SKIP}, {2, BBMARK_LO8_AND}, {6, BBMARK_END}};
const u32 kWideMarkEntries = 9;  // 18 bytes

// Fields of the block-map page, in the order of the values BmpPagesWrite
// gives; the map's row count is set per device.
enum BmpField : u32 {
    F_SIG_LO,
    F_SIG_HI,
    F_RBA,
    F_SIZE,
    F_COPY,
    F_RBA2,
    F_SIZE2,
    F_PAGE,
    F_FF1,
    F_COUNT,
    F_COUNT2,
    F_FF2,
    F_MAP,
    F_FIELDS
};
// Each row starts with its byte offset and width: the twelve header fields fill bytes 0 to 31
// without a gap and the map follows at 32, four bytes an entry. Rows must keep the order of
// BmpField, which BmpPagesWrite uses to choose the values.
const PageField kBmpFields[F_FIELDS] = {
    {0, 4, FIELD_LE, 1, 0},  {4, 4, FIELD_LE, 1, 0},  {8, 4, FIELD_LE, 1, 0},
    {12, 2, FIELD_LE, 1, 0}, {14, 2, FIELD_LE, 1, 0}, {16, 4, FIELD_LE, 1, 0},
    {20, 2, FIELD_LE, 1, 0}, {22, 2, FIELD_LE, 1, 0}, {24, 2, FIELD_LE, 1, 0},
    {26, 2, FIELD_LE, 1, 0}, {28, 2, FIELD_LE, 1, 0}, {30, 2, FIELD_LE, 1, 0},
    {32, 4, FIELD_LE, 0, 4}};
}  // namespace

BBMgrDatalight_v3::~BBMgrDatalight_v3()
{
    SchemeDtorLine("BBMgrDatalight_v3");
}

void BBMgrDatalight_v3::Initialize()
{
    // Must be set before LayoutInitialize, which derives the reserve's start and size from it.
    // Multiplying before shifting keeps the fraction: 2048 blocks give 2048 * 24 / 1024 = 48, so
    // the reserve begins at block 2000.
    m_blk_bad_max = (m_dev_blocks * 24u) >> 10;
    LayoutInitialize(__LINE__);
    MarkArrayBuild();
    UserSizePost();
}

void BBMgrDatalight_v3::LayoutInitialize(u16 line, bool select)
{
    BadBlockMgr::Initialize();
    // No socket counts as mapped until PagesBuild has finished its pages; until then
    // BlockNumTranslate answers NO_BLOCK for it.
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_bad_blk_listed[s] = 0;
        m_mapped[s] = false;
    }
    // The map and its header must fit one page's main area.
    if (m_mainarea_sz_bytes < HEADER_BYTES + 8) {
        SchemeError(ERR_LAYOUT, line, "Page size note supported yet!\n");
        return;
    }
    m_bmp_buf_bytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
    for (SocketPageBuffers& copy : m_bmp_buf)
        if (!copy.Alloc(*this, m_bmp_buf_bytes, line))
            return;
    if (!m_ff_page.Alloc(*this, m_bmp_buf_bytes, line))
        return;
    // This unsigned difference wraps if the reserve is larger than the device. The first test of
    // the condition below catches that, and its short circuit keeps the wrapped start from
    // reaching RbaLayoutCheck.
    m_usRBAStartNo = m_dev_blocks - m_blk_bad_max;
    m_usRBABlkAmount = m_blk_bad_max;
    m_usUBAStartNo = 0;
    if (m_blk_bad_max > m_dev_blocks || !RbaLayoutCheck(*this, m_usRBAStartNo, m_usRBABlkAmount,
                                                        m_usUBAStartNo, RBA_CHECKS_PLAIN, line))
        return;
    // The pair and a replacement need at least three reserve blocks, and the
    // two block-map blocks follow the image below the reserve.
    if (m_usRBABlkAmount < 3 || m_img_blocks < m_usRBABlkAmount) {
        SchemeError(ERR_GENERAL, line, "RBA area exceeds device size.");
        return;
    }
    // The check above keeps this from going below zero. With 1000 image blocks and a reserve of
    // 48, user data takes logical blocks 0 to 951 and the two map copies are 952 and 953.
    m_bmp_log_blk = m_img_blocks - m_usRBABlkAmount;
    if (select)
        BmpBlocksSelect();
}

void BBMgrDatalight_v3::BmpBlocksSelect()
{
    m_api_p->BlockSelectSet(1, m_bmp_log_blk, 1);
    m_api_p->BlockSelectSet(1, m_bmp_log_blk + 1, 1);
    m_api_p->BlockSelectCommit();
}

void BBMgrDatalight_v3::MarkArrayBuild()
{
    if (m_dev_word_size == 2)
        m_special_bbmark.Build(*this, kWideMarkEntries, kWideMarks,
                               sizeof kWideMarks / sizeof kWideMarks[0], __LINE__);
}

void BBMgrDatalight_v3::UserSizePost()
{
    // Held in 64 bits so that the whole product is computed in 64 bits. Only blocks below
    // m_bmp_log_blk count as user data: 1024 words of 2 bytes, 64 pages and 952 blocks give
    // 124780544 bytes.
    const u64 words = m_spare_area_enabled ? m_page_size + m_spare_sz_words : m_page_size;
    const u64 bytes = words * m_dev_word_size * m_bmp_log_blk * m_pages_per_blk;
    char text[64];
    std::snprintf(text, sizeof text, "Max user data size = %llu bytes",
                  static_cast<unsigned long long>(bytes));
    m_api_p->EvtLogPost(text);
}

u32 BBMgrDatalight_v3::NumWordsProgPerPageGet(u32 blk, u32)
{
    // Block-map blocks are programmed with their spare area even when the spare option is off;
    // user blocks follow the option. The read size below follows the option for both.
    return m_spare_area_enabled || blk >= m_bmp_log_blk ? m_page_size + m_spare_sz_words
                                                        : m_page_size;
}

u32 BBMgrDatalight_v3::NumWordsReadPerPageGet(u32, u32)
{
    return m_spare_area_enabled ? m_page_size + m_spare_sz_words : m_page_size;
}

// Three cases per socket: an unmapped one gets NO_BLOCK, the two logical map blocks go to the
// physical pair found by PagesBuild, and the rest goes through the bad block list. The pair is
// adjacent and ascending, so copy 0 lies in the lower block and copy 1 in the upper one.
void BBMgrDatalight_v3::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!m_mapped[s])
            phys[s] = SocketBlockMap::NO_BLOCK;
        else if (blk >= m_bmp_log_blk && blk - m_bmp_log_blk < 2)
            phys[s] = m_bmp_phys_blk[s] + (blk - m_bmp_log_blk);
        else
            phys[s] = ListedReplacement(s, blk);
    }
}

// User blocks are left to the base class. In a block-map block only page 0 differs between
// sockets, since each has its own bad blocks, so it alone is handed out per DUT; the other pages
// share one buffer and can be programmed as a gang.
void BBMgrDatalight_v3::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& img)
{
    if (blk < m_bmp_log_blk) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return;
    }
    mode = DATA_MODE_GANG;
    if (page != 0) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_ff_page[0];
        return;
    }
    const u32 copy = blk - m_bmp_log_blk;
    if (copy >= 2) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = nullptr;
        SchemeError(ERR_ASSERT, __LINE__, "assert failed: bmp_copy<2 && bmp_copy>=0");
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A socket that failed mapping gets a null pointer, so a map left in its buffer by an
        // earlier run is not handed out.
        data[s] = m_mapped[s] ? m_bmp_buf[copy][s] : nullptr;
        if (data[s] != nullptr)
            BmpSpareWrite(data[s]);
    }
}

void BBMgrDatalight_v3::BmpSpareWrite(u8*) const
{}

bool BBMgrDatalight_v3::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

// Takes one socket out of the run. noneLeft is only ever raised here, never cleared, so a caller
// can pass the same flag for socket after socket and test it at the end.
void BBMgrDatalight_v3::SocketFail(u32 s, const char* line, bool& noneLeft)
{
    m_mapped[s] = false;
    if (SocketFailReport(s, line))
        noneLeft = true;
}

bool BBMgrDatalight_v3::LimitsCheck(u32 s, bool& noneLeft)
{
    const u32 n = m_bad_blk_listed[s];
    char text[96];
    bool failed = false;
    // Each listed bad block is counted as needing one reserve block, and the map pair takes two
    // more. A reserve of 48 therefore accepts 46 bad blocks and refuses 47.
    if (n > m_blk_bad_max || n + 2 > m_usRBABlkAmount) {
        std::snprintf(text, sizeof text,
                      "Reserved block array too small, need:%d blocks on DUT%d \n",
                      static_cast<int>(n), static_cast<int>(s + 1));
        SocketFail(s, text, noneLeft);
        failed = true;
    }
    // The limits leave 40 bytes of the page for other use: (512 - 40) / 4 = 118, (2048 - 40) / 4 =
    // 502 and (4096 - 40) / 4 = 1014. Other page sizes get 0, which turns this check off.
    const u32 cap = m_mainarea_sz_bytes == 512    ? 118
                    : m_mainarea_sz_bytes == 2048 ? 502
                    : m_mainarea_sz_bytes == 4096 ? 1014
                                                  : 0;
    if (cap != 0 && n > cap) {
        std::snprintf(text, sizeof text, "Map table is too small for %d blocks on DUT%d \n",
                      static_cast<int>(n), static_cast<int>(s + 1));
        SocketFail(s, text, noneLeft);
        failed = true;
    }
    return failed;
}

// A block size that is a power of two from 2^15 to 2^21 is stored as its exponent: 2048 bytes
// times 64 pages is 131072, or 2^17, so the field starts as 17 before InsertParityBit.
u32 BBMgrDatalight_v3::BlockSizeField() const
{
    const u32 bytes = m_mainarea_sz_bytes * m_pages_per_blk;
    u32 field = bytes;
    for (u32 code = 15; code <= 21; ++code)
        if (bytes == 1u << code)
            field = code;
    InsertParityBit(field, 1, 15);
    return field & 0xFFFFu;
}

void BBMgrDatalight_v3::BmpPagesWrite(u32 s, u32 rbaStart, u32 blockSize, u32 rbaCount,
                                      const u32* map)
{
    const u32 pageSize = m_mainarea_sz_bytes <= 512 ? 512 : 2048;
    // Both copies carry the same map and header except for F_COPY, which is 0 in the first and
    // 0xFFFF in the second.
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* page = m_bmp_buf[copy][s];
        const auto value = [&](u32 f, u32 e) -> u32 {
            switch (f) {
            case F_SIG_LO:
                return kSignatureLo;
            case F_SIG_HI:
                return kSignatureHi;
            case F_RBA:
            case F_RBA2:
                return rbaStart;
            case F_SIZE:
            case F_SIZE2:
                return blockSize;
            case F_COPY:
                return copy == 0 ? 0x0000u : 0xFFFFu;
            case F_PAGE:
                return pageSize;
            case F_COUNT:
            case F_COUNT2:
                return rbaCount;
            case F_MAP:
                return map[e];
            default:
                return 0xFFFFu;
            }
        };
        PageRowLayoutWrite(kBmpFields, F_MAP, MapEntries(), PAGE_SWAP_AFTER, page, m_bmp_buf_bytes,
                           m_dev_word_size, value);
    }
}

// Builds a map indexed by position: entry k describes block last - k, so entry 0 is the top of the
// device. Bad reserve blocks are marked first, then the pair is claimed, then replacements are
// handed out downwards; each step relies on the marks of the earlier ones. Returns the pair's
// upper block, or 0 on failure, which no valid pair can yield.
u32 BBMgrDatalight_v3::BlockMapGenerate(int socket, u32* map, bool from_top)
{
    const u32 s = static_cast<u32>(socket);
    const u32 entries = MapEntries();
    MapStart(s, map);
    const u32 n = m_bad_blk_listed[s];
    BadBlkTable* list = m_bad_blk_table[s];
    const u32 last = m_dev_blocks - 1;
    char text[96];
    // Walks the list from its end and stops at the first block below the reserve, so the list must
    // be in ascending order.
    for (u32 e = n; e-- > 0 && list[e].blk_num >= m_usRBAStartNo;) {
        const u32 k = last - list[e].blk_num;
        if (k < entries)
            map[k] = ENTRY_BAD;
        std::snprintf(text, sizeof text, "RBA area bad blocks - Skt:%X Index:%X",
                      static_cast<unsigned>(s), static_cast<unsigned>(k));
        m_api_p->EvtLogPost(text);
    }
    u32 upper = 0;
    // Takes the highest two free neighbours. With last = 2047 and block 2046 bad, entry 1 is
    // ENTRY_BAD, so entries 2 and 3 are claimed and upper is 2045. The bound keeps the lowest
    // reserve block out of the pair.
    for (u32 i = 0; i + 2 < m_usRBABlkAmount && i + 1 < entries; ++i) {
        if (map[i] == ENTRY_FREE && map[i + 1] == ENTRY_FREE) {
            map[i] = map[i + 1] = ENTRY_BMP;
            upper = last - i;
            break;
        }
    }
    if (upper == 0) {
        std::snprintf(text, sizeof text, "No free block pair for the block map on DUT%d \n",
                      static_cast<int>(s + 1));
        m_api_p->EvtLogPost(text);
        return 0;
    }
    // Signed: the walk may step below block 0 of a small device.
    s64 c = from_top ? static_cast<s64>(last) : static_cast<s64>(upper) - 2;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = list[e].blk_num;
        // A bad block inside the reserve is already marked in the map and holds no user data, so
        // it gets no replacement.
        if (b >= m_usRBAStartNo)
            continue;
        while (c >= m_usRBAStartNo && map[last - c] != ENTRY_FREE)
            --c;
        if (c < m_usRBAStartNo) {
            m_api_p->EvtLogPost("BlockMapGenerate found too many blocks!\n");
            return 0;
        }
        list[e].replace_blk = static_cast<u32>(c);
        map[last - c] = ENTRY_REPLACES | b;
        --c;
    }
    return upper;
}

bool BBMgrDatalight_v3::BMPBufferGenerate()
{
    u32 rba = m_usRBAStartNo;
    InsertParityBit(rba, 1, 31);
    u16 count = static_cast<u16>(m_usRBABlkAmount);
    InsertParityBit(count, 1, 15);
    return PagesBuild(rba, count, nullptr, [this](u32 s, u32* map) {
        return BlockMapGenerate(static_cast<int>(s), map, true);
    });
}

// Runs the checks, the map builder and the page writer for each socket. One map buffer serves them
// in turn, so mapBuild must reset it, as MapStart does. A failing socket is dropped and the others
// go on; the result is true when the allocation fails or SocketFailReport has returned true for a
// socket.
bool BBMgrDatalight_v3::PagesBuild(u32 rbaField, u32 countField, const bool* skip,
                                   const std::function<u32(u32, u32*)>& mapBuild)
{
    u32* map = static_cast<u32*>(m_api_p->Malloc(MapEntries() * 4));
    if (map == nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, "Malloc is not successful.");
        return true;
    }
    bool noneLeft = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_mapped[s] = false;
        if ((skip != nullptr && skip[s]) || LimitsCheck(s, noneLeft))
            continue;
        const u32 upper = mapBuild(s, map);
        if (upper == 0) {
            SocketFail(s, nullptr, noneLeft);
            continue;
        }
        // mapBuild returns the upper block of the pair, while BlockNumTranslate counts up from the
        // lower one.
        m_bmp_phys_blk[s] = upper - 1;
        BmpPagesWrite(s, rbaField, BlockSizeField(), countField, map);
        m_mapped[s] = true;
    }
    m_api_p->Free(map);
    return noneLeft;
}

void BBMgrDatalight_v3::MapStart(u32 s, u32* map)
{
    for (u32 k = 0; k < MapEntries(); ++k)
        map[k] = ENTRY_FREE;
    // Clears replacements from an earlier build, so a block that gets none this time does not keep
    // an old one.
    for (u32 e = 0; e < m_bad_blk_listed[s]; ++e)
        m_bad_blk_table[s][e].replace_blk = 0;
}

// Builds the map as a sequence of entries from the top of the device downwards: bad blocks, the
// pair, then replacements mixed with the bad reserve blocks passed over. The bad block list must
// be ascending. Returns the pair's upper block, or 0 on failure.
u32 BBMgrDatalight_v3::SequentialMapBuild(u32 s, u32* map, u32 fsStart, bool fsRelative)
{
    const u32 entries = MapEntries();
    MapStart(s, map);
    const u32 n = m_bad_blk_listed[s];
    BadBlkTable* list = m_bad_blk_table[s];
    u32 appended = 0;
    auto append = [&](u32 v) {
        if (appended < entries)
            map[appended] = v;
        // Counts entries that no longer fit too, because the count also serves as a distance from
        // the top of the device.
        ++appended;
    };
    const s64 last = static_cast<s64>(m_dev_blocks) - 1;
    const s64 rbaStart = m_usRBAStartNo;
    char text[96];
    // Top phase: the pair needs two neighbouring good blocks.
    s64 t = last;
    for (u32 e = n; e-- > 0;) {
        const s64 b = list[e].blk_num;
        if (b == t) {
            append(ENTRY_BAD);
            t -= 1;
        } else if (b == t - 1) {
            append(ENTRY_BAD);
            append(ENTRY_BAD);
            t -= 2;
        } else {
            break;
        }
    }
    if (t - 1 < rbaStart) {
        std::snprintf(text, sizeof text, "No free block pair for the block map on DUT%d \n",
                      static_cast<int>(s + 1));
        m_api_p->EvtLogPost(text);
        return 0;
    }
    append(ENTRY_BMP);
    append(ENTRY_BMP);
    const s64 pairEntries = appended;
    // Replacement phase: one block per bad block of the area, in ascending
    // order, below the pair, passing over bad reserve blocks. A bad block at
    // the RBA start takes its turn too: the bad reserve blocks its candidate
    // passes over are described as such, though the block itself, being part
    // of the reserve, gets no replacement entry.
    s64 l = 0, bad = 0;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = list[e].blk_num;
        if (b < fsStart)
            continue;
        if (b > m_usRBAStartNo)
            break;
        // Everything used so far lies above the candidate. In the same example pairEntries is 4,
        // so the first candidate is 2047 - 4 = 2043, right below the pair, and the next is 2042.
        s64 c = last - pairEntries - l - bad;
        // Going from the highest listed block down lets one pass step over a run of adjacent bad
        // blocks, as c falls along with the list.
        for (u32 k = n; k-- > 0;) {
            if (list[k].blk_num == c) {
                append(ENTRY_BAD);
                ++bad;
                --c;
            }
        }
        if (b == m_usRBAStartNo) {
            if (c >= rbaStart)
                list[e].replace_blk = static_cast<u32>(c);
            ++l;
            continue;
        }
        if (c < rbaStart) {
            m_api_p->EvtLogPost("BlockMapGenerate found too many blocks!\n");
            return 0;
        }
        list[e].replace_blk = static_cast<u32>(c);
        u32 entry = ENTRY_REPLACES | b;
        // In this form the entry holds the block's distance from fsStart in place of the
        // ENTRY_REPLACES mark: block 100 with fsStart 10 is entered as 90, then passed to
        // InsertParityBit.
        if (fsRelative) {
            entry = b - fsStart;
            InsertParityBit(entry, 1, 31);
        }
        append(entry);
        ++l;
    }
    return static_cast<u32>(t);
}
