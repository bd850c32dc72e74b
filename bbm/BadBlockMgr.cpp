/*
 * Keeps a list of bad blocks for each socket and supplies the default behaviour that schemes
 * inherit: image page lookup, block skipping, socket checks, log output and byte reordering.
 * Initialize sizes the lists from m_blk_bad_max and must run before blocks are reported. After
 * that NewDevicesNotify empties the lists, ReportBadBlock fills them, BadBlocksReadNotify judges
 * them, and SkipRuleApply and PostBadBlockInfo read them. The listed count says how many entries
 * are valid, while the found count keeps running once a list is full.
 */
#include "bbm/BadBlockMgr.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"

namespace {

const char* const kFile = "BadBlockMgr";

// The event log takes lines of at most this many characters.
const u32 kLogLineMax = 85;

// Appends a formatted piece to text, never past its capacity.
void text_append(std::vector<char>& text, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Finds the end of the text with strlen on each call, so the buffer must already hold a
// terminator. A piece that does not fit is cut by vsnprintf, which still terminates it; a full
// buffer is left as it is.
void text_append(std::vector<char>& text, const char* format, ...) {
    size_t used = std::strlen(text.data());
    if (used + 1 >= text.size())
        return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text.data() + used, text.size() - used, format, args);
    va_end(args);
}

}  // namespace

const char* const BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* const BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* const BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* const BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* const BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_start =
    "Required good block area: Start block";
const char* const BadBlockMgr::m_spec_func_needed_good_blk_size =
    "Required good block area: Number of blocks";

// Allocates nothing: the lists stay null until Initialize, which leaves a scheme time to change
// m_blk_bad_max first. Sizes arrive in bus words and are also kept in bytes. On a 16-bit bus, 1024
// main and 32 spare words give 2048 and 64 bytes, and a page stride of 2112.
BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                         u32 page_size, u32 spare_size, FlashProgAPI* api_p, u8 bus_width,
                         u64 die_avail_beg, u64 die_img_beg, u64 die_avail_end, u64 die_img_end,
                         u64 dev_avail_size, u32 bbmark_offset)
    : m_dev_blocks(dev_blocks),
      m_img_blocks(img_blocks),
      m_die_avail_beg(die_avail_beg),
      m_die_img_beg(die_img_beg),
      m_dev_avail_size(dev_avail_size),
      m_die_avail_end(die_avail_end),
      m_die_img_end(die_img_end),
      m_pages_per_blk(pages_per_blk),
      m_page_size(page_size),
      m_mainarea_sz_words(page_size),
      m_spare_sz_words(spare_size),
      m_page_sz_words(page_size + spare_size),
      m_mainarea_sz_bytes(page_size * bus_width / 8),
      m_spare_sz_bytes(spare_size * bus_width / 8),
      m_page_buf_sz_bytes((page_size + spare_size) * (bus_width / 8u)),
      m_page_sz_bytes((page_size + spare_size) * (bus_width / 8u)),
      m_dev_word_size(bus_width / 8u),
      m_dev_data_width(bus_width),
      m_spare_area_enabled(0),
      m_blk_bad_max(blk_bad_max),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_bInitialized(false),
      m_api_p(api_p),
      m_bad_blk_table{nullptr, nullptr, nullptr, nullptr},
      m_bad_blk_nums_p(nullptr),
      m_bad_blk_listed{0, 0, 0, 0},
      m_bad_blk_found{0, 0, 0, 0},
      m_bbmark_offset(bbmark_offset),
      m_post_info_cnt(0)
{}

// Being noexcept, a null from the pool makes the new expression yield null without running the
// constructor, which is what ConstructScheme tests for.
void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) noexcept {
    return LM_Phapi::AlignedBufGet(static_cast<u32>(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept {
    LM_Phapi::AlignedBufFree(p);
}

// The virtual destructor needs a usual operator delete in this class to compile. It frees nothing,
// because the memory belongs to the pool and DeleteObj gives it back.
void BadBlockMgr::operator delete(void*) noexcept {}

// The destructor is called by hand since the memory did not come from the heap. Nothing may touch
// the object's members afterwards; only its address is still used, to release the slot.
void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

// Also right for a scheme that was never initialized, as delete[] on a null list does nothing.
BadBlockMgr::~BadBlockMgr() {
    dbgprintf("BadBlockMgr: dtor\n");
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        delete[] m_bad_blk_table[i];
        m_bad_blk_table[i] = nullptr;
    }
    delete[] m_bad_blk_nums_p;
    m_bad_blk_nums_p = nullptr;
}

void BadBlockMgr::Initialize() {
    // Both results are ignored because the area is optional. With the constructor's size of 0 left
    // in place, no block counts as lying in it.
    m_api_p->SFValueGet(m_spec_func_needed_good_blk_start, &m_needed_good_blk_start);
    m_api_p->SFValueGet(m_spec_func_needed_good_blk_size, &m_needed_good_blk_size);
    // Summed wide: an area that wraps round 32 bits still lies beyond the device.
    if (static_cast<u64>(m_needed_good_blk_start) + m_needed_good_blk_size > m_dev_blocks) {
        m_api_p->ExceptionThrow(553, __LINE__, kFile, "NeededGoodBlock area exceeds device size.");
        return;
    }

    // Set whatever the "Spare area" setting says: the value read below only chooses the log text,
    // so page word counts include the spare area.
    m_spare_area_enabled = 1;

    u32 spare_type = 0;
    if (m_api_p->SFValueGet(m_spec_func_spare_area_type, &spare_type)) {
        static const char* const names[] = {"unused", "enabled", "ecc", "ecc linux",
                                            "update ecc field", "ecc imx31"};
        // Read as signed, so a value of 0x80000000 or more turns negative and takes the fallback
        // text instead of indexing names.
        const s32 v = static_cast<s32>(spare_type);
        const std::string line = std::string("Spare Area settings = ") +
                                 (v >= 0 && v <= 5 ? names[v] : "unkonw option");
        m_api_p->EvtLogPost(line.c_str());
        dbgprintf("Please note spare area will normally programmed even set as DISABLED unless "
                  "BBM has other handling\n");
    }
    dbgprintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // One entry more than the allowance, so that a list can show it was exceeded. With 20 allowed
    // there are 21 entries, and a listed count of 21 is what BadBlocksCheck recognises as too
    // many.
    const u32 entries = m_blk_bad_max + 1;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // Initialize may run again on the same object, so the old list goes first. The new one is
        // sized by the current m_blk_bad_max, which must then stay unchanged, since later code
        // uses it as the capacity.
        delete[] m_bad_blk_table[i];
        m_bad_blk_table[i] = new BadBlkTable[entries]();
        m_bad_blk_listed[i] = 0;
        m_bad_blk_found[i] = 0;
    }
    delete[] m_bad_blk_nums_p;
    m_bad_blk_nums_p = new u32[entries]();

    m_post_info_cnt = 0;
    // Set last: ReportBadBlock and NewDevicesNotify refuse to work until the lists exist.
    m_bInitialized = true;
}

u32 BadBlockMgr::NumWordsProgPerPageGet(u32, u32) {
    return m_spare_area_enabled ? m_page_size + m_spare_sz_words : m_page_size;
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 blk, u32 page) {
    return NumWordsProgPerPageGet(blk, page);
}

// Turns block and page into a byte offset in the image and hands the same page to all sockets. The
// pointers are nulled first, so a refused request leaves none of them stale. The result points
// into the host's window and is not a copy, so a scheme that writes through it changes the
// window's data.
void BadBlockMgr::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                              ImagePageInfo& img) {
    mode = DATA_MODE_GANG;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        data[i] = nullptr;

    // Widened before multiplying, so large images do not wrap at 32 bits. With 64 pages per block
    // and 2112 bytes per page, block 2 page 3 is image page 131 at offset 276672.
    const u64 q = static_cast<u64>(blk) * m_pages_per_blk + page;
    const u64 off = q * m_page_sz_bytes;
    const u64 img_bytes = static_cast<u64>(m_img_blocks) * m_pages_per_blk * m_page_sz_bytes;
    if (off >= img_bytes || (blk > NumBlocksProgGet() && blk > NumBlocksReadGet()) ||
        page > m_pages_per_blk) {
        m_api_p->ExceptionThrow(40, __LINE__, kFile, nullptr);
        return;
    }

    u8* const p = WindowPage(off, img);
    if (p == nullptr) {
        m_api_p->ExceptionThrow(40, __LINE__, kFile, nullptr);
        return;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        data[i] = p;
}

// Returns a pointer into the window, or null when any byte of the page lies outside it. end_data_p
// is the address of the last byte, not one past it.
u8* BadBlockMgr::WindowPage(u64 off, const ImagePageInfo& img) const
{
    // The page must lie wholly inside the host's window. Offsets are compared
    // in full 64 bits and as distances from the window start, so a window
    // that starts after the page, ends inside it or ends before it starts is
    // refused before any pointer leaves the window.
    const u64 win_off = (static_cast<u64>(img.img_offset_hi) << 32) | img.img_offset_lo;
    const std::uintptr_t beg = reinterpret_cast<std::uintptr_t>(img.beg_data_p);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(img.end_data_p);
    // The order of the tests matters: each subtraction is unsigned and holds only because an
    // earlier test ruled out a negative result. For a window starting at offset 4224 and a
    // 2112-byte page at 6336, the distance is 2112, so end minus beg must be at least 4223.
    if (img.beg_data_p == nullptr || end < beg || off < win_off || m_page_sz_bytes == 0 ||
        off - win_off > static_cast<u64>(end - beg) ||
        m_page_sz_bytes - 1 > static_cast<u64>(end - beg) - (off - win_off))
        return nullptr;
    return img.beg_data_p + static_cast<std::size_t>(off - win_off);
}

void BadBlockMgr::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img) {
    DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    // The qualified name bypasses any override, so a read gets the page as it stands in the image
    // even when a scheme alters pages for programming.
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    dst = data[0];
}

// Adds blk to the list of every socket whose bit is set in dutMask; mask 0x5 means indexes 0 and
// 2. Entries need not arrive in order, but a block should be reported once per socket, because the
// skip rule counts entries.
int BadBlockMgr::ReportBadBlock(u16 dutMask, u32 blk) {
    if (!m_bInitialized) {
        m_api_p->ExceptionThrow(32, __LINE__, kFile, "not intialized");
        return 0;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(dutMask & (1u << i)))
            continue;
        // With 20 allowed, the 21st report still gets an entry and the 22nd only raises the found
        // count. This keeps the write inside the list.
        if (m_bad_blk_listed[i] <= m_blk_bad_max) {
            m_bad_blk_table[i][m_bad_blk_listed[i]].blk_num = blk;
            m_bad_blk_listed[i]++;
        }
        m_bad_blk_found[i]++;
    }
    return 0;
}

int BadBlockMgr::ReportBackBadBlock(u8*) { return 0; }

// Starts afresh for newly inserted devices, keeping the allocated lists. The replacement fields
// are cleared too, so no remapping carries over from the previous devices.
void BadBlockMgr::NewDevicesNotify() {
    if (!m_bInitialized) {
        m_api_p->ExceptionThrow(32, __LINE__, kFile, "not intialized");
        return;
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::memset(m_bad_blk_table[i], 0, sizeof(BadBlkTable) * (m_blk_bad_max + 1));
        m_bad_blk_listed[i] = 0;
        m_bad_blk_found[i] = 0;
    }
}

bool BadBlockMgr::BadBlocksReadNotify()
{
    return BadBlocksCheck(false);
}

// Looks for the first reason to fail each socket and reports it to the host. The loop goes on
// after a failure, so every socket gets its own check, and the result is true once MisCompare has
// answered false.
bool BadBlockMgr::BadBlocksCheck(bool block0Allowed)
{
    bool none_left = false;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 n = m_bad_blk_listed[i];
        // Users see the sockets numbered in reverse: index 0 is Skt4 and index 3 is Skt1.
        const int k = static_cast<int>(SocketNumChange(i + 1));
        char text[100];
        // An empty text doubles as the sign that the socket passed.
        text[0] = '\0';
        if (n > m_blk_bad_max) {
            std::snprintf(text, sizeof text, "To many bad blocks on Skt%d, need:%d blocks", k,
                          static_cast<int>(n + 1));
            // Drops the surplus entry, so later readers of the list stay within the allowance. The
            // found count is untouched, which lets PostBadBlockInfo still show the true total.
            m_bad_blk_listed[i] = m_blk_bad_max;
        } else {
            for (u32 e = 0; e < n; ++e) {
                const u32 b = m_bad_blk_table[i][e].blk_num;
                if (b == 0 && block0Allowed)
                    continue;
                if (b == 0) {
                    std::snprintf(text, sizeof text, "Block 0 is bad on Skt%d", k);
                    break;
                }
                // Comparing the distance from the start avoids forming the end of the area. The
                // first test keeps the subtraction from wrapping. Start 10 and size 4 cover blocks
                // 10 to 13, and size 0 covers none.
                if (b >= m_needed_good_blk_start &&
                    b - m_needed_good_blk_start < m_needed_good_blk_size) {
                    std::snprintf(text, sizeof text,
                                  "Bad block in Required good block area on Skt%d", k);
                    break;
                }
            }
        }
        if (text[0] == '\0')
            continue;
        m_api_p->EvtLogPost(text);
        if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1))
            none_left = true;
    }
    return none_left;
}

void BadBlockMgr::NewImageDataNotify() {}

u32 BadBlockMgr::GetBadBlockMarkOffset() { return m_bbmark_offset; }

// Writes one log entry per socket, with its found count and its listed blocks. An inactive socket
// is shown as disabled.
void BadBlockMgr::PostBadBlockInfo() {
    m_post_info_cnt++;

    u32 most = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (m_bad_blk_listed[i] > most)
            most = m_bad_blk_listed[i];
    }
    // Sized from the longest list, with eight characters per entry (a space, up to six digits, a
    // comma) and 60 for the heading. Three entries give 84, which is posted directly; four give
    // 92, which goes through MgrLogMsg to be split. The choice is the same for all sockets.
    const size_t buf_len = 8u * static_cast<size_t>(most) + 60;
    // The fit check below is made against buf_len before each entry; the
    // headroom takes the longest entry (" 4294967295,") that may follow a
    // check that just passed, so no block number can overrun the text.
    std::vector<char> msg(buf_len + 16, '\0');

    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        msg[0] = '\0';
        text_append(msg, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(i + 1)));
        if (active & (1u << i)) {
            text_append(msg, "<%2d>", static_cast<int>(m_bad_blk_found[i]));
            if (m_bad_blk_found[i] > m_bad_blk_listed[i])
                text_append(msg, " found(only %2d listed)", static_cast<int>(m_bad_blk_listed[i]));
        } else {
            text_append(msg, "<disabled> ");
        }
        for (u32 e = 0; e < m_bad_blk_listed[i]; ++e) {
            if (!(std::strlen(msg.data()) + 6 < buf_len)) {
                m_api_p->ExceptionThrow(32, __LINE__, kFile,
                                        "assert failed: strlen(msg)+6 < buf_len");
                return;
            }
            text_append(msg, " %u,", static_cast<unsigned>(m_bad_blk_table[i][e].blk_num));
        }
        if (buf_len > kLogLineMax)
            MgrLogMsg(msg.data(), static_cast<int>(buf_len));
        else
            m_api_p->EvtLogPost(msg.data());
    }
}

// The defaults from here to GetPreProgBlock request no special handling, so a scheme overrides
// just what it needs. A scheme that returns a count from GetNumBlocksPreProg must also override
// GetPreProgBlock.
int BadBlockMgr::GetBlocksToMarkBad(int*, u32**, u8*, int*) { return 2; }
void BadBlockMgr::CleanUpGetBlocksToMarkBad(int*, u32**) {}
bool BadBlockMgr::FillBadBlocksWithZeros() { return false; }
bool BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return false; }
bool BadBlockMgr::HasSpecialBBmark() { return false; }
u16* BadBlockMgr::GetSpecialBBmark() { return nullptr; }
int BadBlockMgr::GetNumBlocksPreProg() { return 0; }
int BadBlockMgr::GetPreProgBlock(u32, u32*) { return -1; }

// Pushes the candidate c forward by the bad blocks in the range lo to c, then repeats for the
// newly covered range until it holds none. For start 0, block 5 and bad blocks 3 and 6: range 0-5
// holds one, so c is 6; range 6-6 holds one, so c is 7; range 7-7 is clear, and the result is 7.
void BadBlockMgr::SkipRuleApply(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) const {
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_table[s];
        // Without a list, as before Initialize, nothing is skipped and blk comes back unchanged.
        const u32 count = list ? m_bad_blk_listed[s] : 0;
        // Counted wide so that a walk past the last 32-bit block number ends
        // beyond the device instead of wrapping back into it.
        u64 lo = start;
        u64 c = blk;
        for (;;) {
            u32 n = 0;
            for (u32 e = 0; e < count; ++e) {
                const u64 b = list[e].blk_num;
                if (lo <= b && b <= c)
                    ++n;
            }
            if (n == 0)
                break;
            // The next range starts just past the old one, so no entry is counted twice. That ends
            // the loop after at most one round per entry plus one, and lets the list be unsorted.
            lo = c + 1;
            c += n;
        }
        // Saturates instead of truncating, so a caller's comparison with the device size still
        // sees a block out of range.
        phys[s] = c > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(c);
    }
}

// All of phys is filled before the check. An inactive socket may therefore be left with a block
// beyond the device, and callers must not use that value.
void BadBlockMgr::BlockNumTranslate_Skip(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) {
    SkipRuleApply(blk, phys, start);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) && phys[s] >= m_dev_blocks) {
            m_api_p->ExceptionThrow(40, __LINE__, kFile, nullptr);
            return;
        }
    }
}

// Reverses the bytes within each unit: 01 02 03 04 becomes 02 01 04 03 at width 16 and 04 03 02 01
// at width 32. If one pointer is null the other buffer is swapped in place. Zero for width means
// the bus width, and zero for n means a whole page with its spare area; n counts bytes.
void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 n, u8* dst, u8 width) {
    if (src == nullptr && dst == nullptr) {
        m_api_p->ExceptionThrow(553, __LINE__, kFile, "wrong parameters 1\n");
        return;
    }
    if (dst == nullptr)
        dst = src;
    if (src == nullptr)
        src = dst;
    if (width == 0)
        width = static_cast<u8>(m_dev_word_size * 8);
    if (n == 0)
        n = m_page_sz_bytes;

    switch (width) {
    case 8:
        if (dst != src)
            std::memmove(dst, src, n);
        return;
    case 16:
    case 32: {
        const u32 unit = width / 8u;
        // Checked before the first write, so a length that ends inside a unit leaves dst
        // untouched.
        if (n % unit != 0) {
            m_api_p->ExceptionThrow(553, __LINE__, kFile, "wrong parameters A\n");
            return;
        }
        for (u32 at = 0; at < n; at += unit) {
            // The unit is collected here first; writing straight to dst would overwrite bytes
            // still to be read when dst and src are the same buffer.
            u8 tmp[4];
            for (u32 b = 0; b < unit; ++b)
                tmp[b] = src[at + unit - 1 - b];
            for (u32 b = 0; b < unit; ++b)
                dst[at + b] = tmp[b];
        }
        return;
    }
    default:
        m_api_p->ExceptionThrow(553, __LINE__, kFile, "wrong parameters 2\n");
        return;
    }
}

bool BadBlockMgr::BBMDisturbBlankCheck() { return false; }

// Here n counts units, not bytes: src must hold 2 * n bytes at either width, while dst receives 2
// * n bytes at width 16 and n at width 8. Zero for n means a page with its spare area, and zero
// for width means the bus width.
void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 n, u8 width) {
    if (n == 0)
        n = m_page_size + m_spare_sz_words;
    if (width == 0)
        width = static_cast<u8>(m_dev_word_size * 8);
    if (width == 16) {
        std::memmove(dst, src, static_cast<std::size_t>(n) * 2);
    } else if (width == 8) {
        // A table read as 16-bit units on an 8-bit bus: each byte is the low
        // half of its unit (the unit's second byte on the big-endian
        // target), whatever the byte order of the processor.
        for (u32 k = 0; k < n; ++k) {
            u16 unit;
            // Copied out because src need not be aligned for 16-bit access. A unit of 0x12F0
            // yields the byte F0. Reading stays ahead of writing, so dst may be src itself.
            std::memcpy(&unit, src + 2 * static_cast<std::size_t>(k), sizeof unit);
            dst[k] = static_cast<u8>(unit & 0xFF);
        }
    } else {
        m_api_p->ExceptionThrow(553, __LINE__, kFile, "BBTable_Flexmemcpy Error\n");
    }
}

// With this style the engine reads the marks itself, so the page and table queries below answer
// with zero pages. A scheme that returns another style must override the queries belonging to it.
int BadBlockMgr::BB_QueryStyle() { return BBMARK_DEFAULT; }
int BadBlockMgr::BB_InitialHandleBBMark() { return 1; }
int BadBlockMgr::BB_MarkQueryPage(int, int, int&, u16*, u16*) { return 0; }
u16 BadBlockMgr::BB_MarkAnalyzePageResult(int, int, u16*) { return 0xFF00; }
int BadBlockMgr::BB_MarkGetNumPages(int) { return 0; }
int BadBlockMgr::BB_TableQueryPage(int, int&, int&) { return 0; }
int BadBlockMgr::BB_TableAnalyzeResult(int, u16**)
{
    return 0;
}
int BadBlockMgr::BB_TableGetNumPages()
{
    return 0;
}
bool BadBlockMgr::BB_GetBadBlockInfo(u8*) { return false; }
int BadBlockMgr::GetPIValue(u32*, u32) { return 0; }
int BadBlockMgr::QueryExpOnChipECCState(int) { return 0; }
bool BadBlockMgr::NeedBBMStyleErase() { return false; }

bool BadBlockMgr::NeedBadBlockMarkPattern()
{
    return false;
}
int BadBlockMgr::ErrorBitsAllowedPerSector(int) { return -1; }
int BadBlockMgr::TotallyErrorBitsAllowedInBlock(int) { return -1; }

// Splits long text into log lines, each cut after the last comma that fits. With a positive len
// the text is read up to its terminator or len characters, whichever comes first; with len zero or
// less it must be terminated and is posted unsplit.
void BadBlockMgr::MgrLogMsg(const char* text, int len) {
    if (len <= 0 || text[0] == '\0') {
        m_api_p->EvtLogPost(text);
        return;
    }
    const void* nul = std::memchr(text, '\0', static_cast<size_t>(len));
    const u32 n = nul ? static_cast<u32>(static_cast<const char*>(nul) - text) : static_cast<u32>(len);
    if (n <= kLogLineMax) {
        // The text may run on past len without a terminator; post only its n characters.
        const std::string line(text, n);
        m_api_p->EvtLogPost(line.c_str());
        return;
    }
    u32 p = 0;
    while (p < n) {
        u32 take;
        if (n - p <= kLogLineMax) {
            take = n - p;
        } else {
            take = kLogLineMax;  // a stretch with no comma is cut at the line length
            // Searches backwards for the last comma in reach. If 100 characters have that comma at
            // index 80, the first line takes 81 and the second the other 19. Stopping before p
            // loses nothing, and take is always at least 1, so the outer loop advances.
            for (u32 q = p + kLogLineMax - 1; q > p; --q) {
                if (text[q] == ',') {
                    take = q - p + 1;
                    break;
                }
            }
        }
        const std::string line(text + p, take);
        m_api_p->EvtLogPost(line.c_str());
        p += take;
    }
}

u32 BadBlockMgr::UserDataSizeCheck(u32 maxSize) {
    const char* s = m_api_p->JobInfoStringGet(18);
    // The die and device limits may lie beyond 4 GiB, so sizes are compared
    // in 64 bits.
    const u64 size = s ? static_cast<u64>(std::strtoull(s, nullptr, 10)) : 0;

    const char* failure = nullptr;
    u64 provided = 0;
    u64 max = 0;
    // Zero means the device size was not given, so the die limits are not consulted and maxSize
    // alone applies.
    if (m_dev_avail_size == 0) {
        if (size > maxSize) {
            failure = "User data image size exceeds maximum available size";
            provided = size;
            max = maxSize;
        }
    } else {
        // Unsigned differences: each end must not lie below its beginning, or the span would wrap
        // to a huge value.
        const u64 a = m_die_img_end - m_die_img_beg;
        const u64 b = m_die_avail_end - m_die_avail_beg;
        if (size > m_dev_avail_size) {
            failure = "Whole user data image size exceeds whole maximum available size on the devic";
            provided = size;
            max = m_dev_avail_size;
        } else if (a > b) {
            failure = "User data image size for the Die exceeds maximum available size on the Die";
            provided = a;
            max = b;
        } else if (b > maxSize) {
            failure =
                "User data image size exceeds maximum available size on the Die for the "
                "requirement of the BadBlockScheme";
            provided = b;
            max = maxSize;
        }
    }
    if (failure) {
        char text[200];
        std::snprintf(text, sizeof text, "%s (%llu bytes provided, %llu bytes max)", failure,
                      static_cast<unsigned long long>(provided),
                      static_cast<unsigned long long>(max));
        m_api_p->ExceptionThrow(41, __LINE__, kFile, text);
    }
    return static_cast<u32>(size);
}

// Copies the block numbers of one socket into a buffer shared by all sockets. The next call
// overwrites it, so callers must use or copy the result first, and must not free it.
u32 BadBlockMgr::GetBadBlockTable(u32 socket, u32** out) {
    if (out == nullptr) {
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: pBBTable != NULL");
        return 0;
    }
    if (socket >= MAX_SOCKET_NUM) {
        ExcErrorMsg(32, __LINE__, kFile, "assert failed: nDUT < MAX_SOCKET_NUM");
        return 0;
    }
    if (m_bad_blk_nums_p == nullptr || m_bad_blk_table[socket] == nullptr) {
        *out = nullptr;
        return 0;
    }
    // Clears what the previous call left, so entries past the returned count read as 0. Since 0 is
    // also a valid block number, callers must go by the count.
    std::memset(m_bad_blk_nums_p, 0, sizeof(u32) * (m_blk_bad_max + 1));
    const u32 n = m_bad_blk_listed[socket];
    for (u32 e = 0; e < n; ++e)
        m_bad_blk_nums_p[e] = m_bad_blk_table[socket][e].blk_num;
    *out = m_bad_blk_nums_p;
    return n;
}

// The caller passes its own line and file so that the report points to the scheme and not to this
// helper. Returns 1 when the setting exists; after a 0 the value must not be used.
int BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    if (m_api_p->SFValueGet(name, value))
        return 1;
    const std::string text = std::string("Missing parameter: ") + name;
    m_api_p->ExceptionThrow(553, line, file, text.c_str());
    return 0;
}
