/*
 * Keeps a relocation table for each socket and makes block and page requests follow it. Initialize
 * reads the settings, checks the reserve against the device and the image, and only then allocates
 * the table buffers. Once a bad-block list has been read, BadBlocksReadNotify chooses the
 * replacements, writes the table and marks the socket ready. BlockNumTranslate and PageDataGet
 * test that mark, so a socket without a table gets neither relocated blocks nor a table page. The
 * spare-byte helpers at the end serve the variants' TableSpareCode, which PageDataGet runs on the
 * finished page.
 */
#include "schemes/soc/MonahansReloc.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/PageLayout.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/soc/Monahans_BCH.h"

namespace {
const int kProgramMap = 1;
}  // namespace

void MonahansReloc::Constructed()
{
    BadBlockMgr::Constructed();
    // Default for T, set before SettingsRead runs so that a variant can still lower it.
    m_reserve_top = m_dev_blocks;
}

bool MonahansReloc::ReserveCountRead(const char* name, u16 line)
{
    if (!RequiredSettingGet(name, &m_reserved_blks, line, MISSED_SPECIAL_FEATURE))
        return false;
    if (m_reserved_blks > m_dev_blocks) {
        char text[96];
        std::snprintf(text, sizeof text, "the value of '%s' is over range!", name);
        SchemeError(ERR_GENERAL, line, text);
        return false;
    }
    return true;
}

u32 MonahansReloc::NumBlocksProgGet()
{
    // The test keeps the subtraction from wrapping when R exceeds the device. With 1024 blocks and
    // R = 16, an image of 1020 blocks is cut to 1008.
    const u32 below = m_reserved_blks <= m_dev_blocks ? m_dev_blocks - m_reserved_blks : 0;
    return m_img_blocks < below ? m_img_blocks : below;
}

void MonahansReloc::Initialize()
{
    dbgprintf("%s::Initialize () m_dev_word_size = #%dByte\n", SchemeFile(),
              static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes != 64) {
        SchemeError(ERR_GENERAL, __LINE__, "Only Large page devices supportted by this BBM now");
        return;
    }
    SettingsRead();
    // The table must leave the main area room for the image bytes after it.
    if (4ull * m_reserved_blks + 4 >= m_mainarea_sz_bytes) {
        // With a 2048-byte main area R can be 510 at most: 4 x 510 + 4 = 2044 passes, while 511
        // gives 2048 and ends up here.
        SchemeError(ERR_GENERAL, __LINE__, "No Enough space for the BB table\n");
        return;
    }
    dbgprintf("Number of Reserved blocks=#%d\n", static_cast<int>(m_reserved_blks));
    if (m_update_ecc)
        dbgprintf("Need to Update ECC field\n");
    // The reserve the replacements come from is the one kept free of image
    // data: it may not reach into the blocks the image is programmed to.
    if (m_reserve_top > m_dev_blocks || m_reserve_top < m_reserved_blks) {
        SchemeError(ERR_GENERAL, __LINE__, "The reserved area lies outside the device");
        return;
    }
    // The range check above guarantees that T - R cannot wrap. NumBlocksProgGet is capped at the
    // device size minus R, so this can fail only when T was set below the device's end.
    if (m_reserve_top - m_reserved_blks < NumBlocksProgGet()) {
        SchemeError(ERR_GENERAL, __LINE__, "The reserved area overlaps the image blocks");
        return;
    }
    if (m_update_ecc && !TableSpareFits()) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    for (u32 b = m_reserve_top - m_reserved_blks; b < m_reserve_top; ++b)
        m_api_p->BlockSelectSet(kProgramMap, b, 0);
    m_api_p->BlockSelectCommit();
    // Allocated last, so a failed check above leaves no buffer behind; BadBlocksReadNotify asks
    // Ready() before it builds a table.
    m_table_page.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No Enough memory allocated\n");
}

// The n-th block, counted from the reserve's end the scheme counts from,
// that is not listed bad on socket s.
u32 MonahansReloc::Replacement(u32 s, u32 n) const
{
    const u32 first = m_reserve_top - m_reserved_blks;
    u32 seen = 0;
    // n counts from 1. Neither loop stops at the reserve's far edge, and a bad block below the
    // reserve does not need it to: the list holds at most R blocks, so the reserve has at least as
    // many good blocks as there are bad ones below it. Only ranks of bad blocks inside or above
    // the reserve can run past the edge, and TableBuild writes no replacement for those.
    if (m_reserve_down) {
        for (u32 r = m_reserve_top; r-- > 0;)
            if (!IsListedBad(s, r) && ++seen == n)
                return r;
    } else {
        for (u32 r = first; r < m_dev_blocks; ++r)
            if (!IsListedBad(s, r) && ++seen == n)
                return r;
    }
    return SocketBlockMap::NO_BLOCK;
}

void MonahansReloc::TableBuild(u32 s)
{
    BadBlkTable* list = m_bad_blk_table[s];
    const u32 n = m_bad_blk_listed[s];
    // A block's rank is the number of listed blocks not above it, itself included, so the list
    // needs no sorting. With T = 1024, R = 16, counting down and 5, 700 and 1023 bad, the ranks
    // are 1, 2 and 3: 5 goes to 1022 and 700 to 1021, as 1023 is skipped.
    for (u32 j = 0; j < n; ++j) {
        u32 below = 0;
        for (u32 k = 0; k < n; ++k)
            below += list[k].blk_num <= list[j].blk_num ? 1 : 0;
        list[j].replace_blk = Replacement(s, below);
    }

    u8* page = m_table_page[s];
    // Pairs beyond the count stay 0xFF, up to the end of the table's 4R + 4 bytes.
    std::memset(page, 0xFF, m_page_buf_sz_bytes);
    // Pair e puts the bad block at 4 + 4e and its replacement at 6 + 4e, so pair 2 takes bytes 12
    // to 15.
    const PageField fields[] = {{0, 2, FIELD_LE, 1, 0},
                                {2, 2, FIELD_LE, 1, 0},
                                {4, 2, FIELD_LE, n, 4},
                                {6, 2, FIELD_LE, n, 4}};
    const PageLayout layout = {fields, 4, nullptr, PAGE_SWAP_AFTER};
    const u32 first = m_reserve_top - m_reserved_blks;
    PageLayoutWrite(layout, page, m_page_buf_sz_bytes, m_dev_word_size, [&](u32 f, u32 e) -> u32 {
        switch (f) {
        case 0:
            return TABLE_MAGIC;
        case 1:
            return n;
        case 2:
            return list[e].blk_num & 0xFFFF;
        default:
            // No image data is placed at or above the reserve's start, so a bad block there is
            // listed without a replacement.
            return list[e].blk_num >= first ? NO_REPLACEMENT : list[e].replace_blk & 0xFFFF;
        }
    });
}

bool MonahansReloc::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Cleared before any check, so a table from an earlier read is not used for a socket that
        // now fails.
        m_table_ready[s] = false;
        const u32 n = m_bad_blk_listed[s];
        if (n > m_reserved_blks) {
            char line[96];
            std::snprintf(line, sizeof line,
                          "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(n), static_cast<int>(SocketNumChange(s + 1)),
                          static_cast<int>(m_reserved_blks));
            if (SocketFailReport(s, line))
                none_left = true;
            // The remaining sockets still get their tables; only a true result from
            // SocketFailReport makes the whole call return true.
            continue;
        }
        if (m_dev_word_size != 1 && m_dev_word_size != 2) {
            if (OddWidthIsError()) {
                SchemeError(ERR_GENERAL, __LINE__, "Not Supportted A\n");
                return true;
            }
            dbgprintf("Not Supportted A\n");
            continue;
        }
        if (!m_table_page.Ready())
            continue;
        TableBuild(s);
        m_table_ready[s] = true;
    }
    return none_left;
}

void MonahansReloc::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // A block keeps its own number unless this socket's table is ready and lists it, so one
        // logical block can lie in different places on different sockets.
        phys[s] = blk;
        if (m_table_ready[s]) {
            for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
                if (m_bad_blk_table[s][j].blk_num == blk) {
                    phys[s] = m_bad_blk_table[s][j].replace_blk;
                    break;
                }
            }
        }
        if (phys[s] >= m_dev_blocks) {
            SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
            return;
        }
    }
}

void MonahansReloc::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img)
{
    if (!PageInRange(blk, page, __LINE__))
        return;
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (blk != 0)
        return;
    if (page + 1 == m_pages_per_blk) {
        // The table page: the socket's table, then the image's bytes.
        const u32 from = 4 * m_reserved_blks + 4;
        // Saved first, because the loop overwrites data[0] on its first pass while later sockets
        // still need the image.
        const u8* image = data[0];
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            data[s] = nullptr;
            if (!m_table_ready[s] || image == nullptr)
                continue;
            u8* t = m_table_page[s];
            // Only the first 4R + 4 bytes belong to the table; the rest of the main area and the
            // spare come from the image. The copy must precede TableSpareCode, which would
            // otherwise code stale bytes and then be overwritten.
            std::memcpy(t + from, image + from, m_page_buf_sz_bytes - from);
            if (m_update_ecc)
                TableSpareCode(t);
            data[s] = t;
        }
        return;
    }
    // With 64 pages per block this covers pages 40 to 62, since page 63 has already returned as
    // the table page.
    if (m_force_ff && page + 24 >= m_pages_per_blk) {
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = nullptr;
    }
}

void MonahansReloc::SixByteSpare(u8* page, void (*code)(const u8* sector, u8* ecc),
                                 bool keepOrder) const
{
    for (u32 j = 0; j < Sectors(); ++j) {
        // On a 2048-byte page the last sector's code takes spare bytes 58 to 63, the very end of a
        // 64-byte spare.
        u8* e = page + m_mainarea_sz_bytes + 40 + 6 * j;
        code(page + 512 * j, e);
        if (m_dev_word_size == 2 && !keepOrder)
            PageSwap16(e, 6, 2);
    }
}

void MonahansReloc::InternalEccSpare(u8* page) const
{
    for (u32 j = 0; j < Sectors(); ++j)
        std::memset(page + m_mainarea_sz_bytes + 16 * j + 8, 0xFF, 8);
}

void MonahansReloc::BootRomSpare(u8* page, bool swapInput)
{
    u8 c[BOOT_ROM_ECC_BYTES];
    if (swapInput && m_dev_word_size == 2) {
        // The exchange is done on a copy because the page itself must keep its byte order for
        // programming.
        std::vector<u8> copy(page, page + BOOT_ROM_ECC_DATA_BYTES);
        PageSwap16(copy.data(), BOOT_ROM_ECC_DATA_BYTES, 2);
        CalBootRomEcc(copy.data(), c);
    } else {
        CalBootRomEcc(page, c);
    }
    u8* spare = page + m_mainarea_sz_bytes;
    // c[29] lands in spare byte 32 and c[0] in byte 61. On a 16-bit bus the exchange below then
    // makes byte 32 hold c[28] and byte 33 c[29].
    for (u32 k = 0; k < BOOT_ROM_ECC_BYTES; ++k)
        spare[32 + k] = c[BOOT_ROM_ECC_BYTES - 1 - k];
    if (m_dev_word_size == 2)
        PageSwap16(spare + 32, BOOT_ROM_ECC_BYTES, 2);
}
