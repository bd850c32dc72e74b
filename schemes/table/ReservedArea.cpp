/*
 * Checks a reserved-area layout, hands out replacement blocks from the top of the reserve, and
 * turns them into block maps and table pages. ReplaceFromTop does the allocation, RbaTableReplace
 * wraps it with the table header, and UserAreaMap builds a socket's map from the result. The
 * bad-block lists are shared state: replacements are written into them and read back for both map
 * and table, so the walk has to run first.
 */
#include "schemes/table/ReservedArea.h"

#include <cstdio>
#include <cstring>

bool RbaInitialize(BadBlockMgr& m, u32 rbaStart, u32 rbaSize, u32 ubaStart, u16 line)
{
    char text[100];
    std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks = %d",
                  static_cast<int>(m.m_dev_blocks), static_cast<int>(rbaSize));
    m.m_api_p->EvtLogPost(text);
    std::snprintf(text, sizeof text, "User Block Start=%d", static_cast<int>(ubaStart));
    m.m_api_p->EvtLogPost(text);
    if (!RbaLayoutCheck(m, rbaStart, rbaSize, ubaStart, RBA_CHECKS_START_FIRST, line))
        return false;
    // Capped before the base Initialize runs, so a socket's list limit does not exceed the
    // reserve. A reserve of 20 blocks cuts a maximum of 40 to 20.
    if (m.m_blk_bad_max > rbaSize)
        m.m_blk_bad_max = rbaSize;
    // The qualified name bypasses virtual dispatch, which would otherwise lead back into the
    // derived Initialize that called here.
    m.BadBlockMgr::Initialize();
    return true;
}

void RbaBlockZeroReport(BadBlockMgr& m, u32 s)
{
    if (!m.IsListedBad(s, 0))
        return;
    char line[60];
    std::snprintf(line, sizeof line, "0 block is bad block on DUT%d \n",
                  static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)));
    m.m_api_p->EvtLogPost(line);
    m.m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1);
}

// Example: top 1023, all three bounds 1000, listed blocks 5, 9 and 1022. Block 5 gets 1023, 1022
// is stepped over, and block 9 gets 1021. The walk stops at entry 1022 with passed 1, assigned 2,
// next 1020 and complete true.
TopDownResult ReplaceFromTop(BadBlockMgr& m, u32 s, const TopDownWalk& w)
{
    BadBlockMgr::BadBlkTable* list = m.m_bad_blk_table[s];
    const u32 n = m.m_bad_blk_listed[s];
    TopDownResult r = {0, 0, w.top, true};
    // Kept wide and signed so that a walk that runs off block 0 ends rather
    // than wrapping round to the top of the device.
    s64 j = w.top;
    u32 k = 0;
    for (; k < n && j >= static_cast<s64>(w.walk_floor); ++k) {
        if (list[k].blk_num >= w.take_below)
            break;  // the list is ascending: no later entry is served either
        while (j >= static_cast<s64>(w.lowest) && m.IsListedBad(s, static_cast<u32>(j))) {
            --j;
            ++r.passed;
        }
        // The walk ran out while looking for a good block, so entry k stays unserved and its
        // replacement field is not written.
        if (j < static_cast<s64>(w.lowest)) {
            r.complete = false;
            break;
        }
        list[k].replace_blk = static_cast<u32>(j);
        ++r.assigned;
        --j;
    }
    // Catches the loop ending at walk_floor with entries still waiting. The list is ascending, so
    // looking at entry k is enough.
    if (k < n && list[k].blk_num < w.take_below)
        r.complete = false;
    r.next = static_cast<u32>(j);
    return r;
}

bool RbaSocketFail(BadBlockMgr& m, u32 s, const char* line, u16 data)
{
    m.m_api_p->EvtLogPost(line);
    return !m.m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, data);
}

bool HostBuffer::Alloc(BadBlockMgr& owner, u32 bytes, u16 line, const char* message, u8 fill)
{
    // A kept buffer is not checked against the new size or refilled.
    if (m_buf != nullptr)
        return true;
    // Kept so that Release can free the buffer without the owner being passed in.
    m_api = owner.m_api_p;
    m_buf = static_cast<u8*>(m_api->Malloc(bytes));
    if (m_buf == nullptr) {
        owner.SchemeError(ERR_GENERAL, line, message);
        return false;
    }
    std::memset(m_buf, fill, bytes);
    return true;
}

void HostBuffer::Release()
{
    if (m_buf != nullptr)
        m_api->Free(m_buf);
    // Clearing the pointer makes a second Release, such as the destructor's, do nothing.
    m_buf = nullptr;
}

TopDownResult RbaTableReplace(BadBlockMgr& m, u32 s, u32 rbaStart, u32 signature, RBABBTHeader& h)
{
    h.dwSignature = signature;
    RbaBlockZeroReport(m, s);
    BadBlockMgr::BadBlkTable* list = m.m_bad_blk_table[s];
    // The walk leaves unserved entries and those inside the reserve untouched, so old replacements
    // must be cleared first.
    for (u32 e = 0; e < m.m_bad_blk_listed[s]; ++e)
        list[e].replace_blk = 0;
    const TopDownResult r =
        ReplaceFromTop(m, s, {m.m_dev_blocks - 1, rbaStart, rbaStart, rbaStart});
    h.dwReDirectBlkIdx = r.next;
    return r;
}

u32 RbaTableWord(const RBABBTHeader& h, const BadBlockMgr::BadBlkTable* list, u32 i)
{
    switch (i) {
    case 0:
        return h.dwSignature;
    case 1:
        return h.dwBadBlkCnt;
    case 2:
        return h.dwReDirectBlkIdx;
    default:
        // Words 3 and 4 belong to entry 0, and words 7 and 8 to entry 2. The caller keeps i below
        // RbaTableWords(n), since the list is not bounds-checked here.
        return (i - 3) % 2 == 0 ? list[(i - 3) / 2].blk_num : list[(i - 3) / 2].replace_blk;
    }
}

bool RbaTableScheme::BadBlocksReadNotify()
{
    const bool none_left = ReadChecks();
    if (!none_left && m_layout_ok) {
        MapBlocks();
        BMPBufferGenerate();
    }
    return none_left;
}

bool RbaTableScheme::TableBuffersAlloc(u32 headerBytes, u32 entryBytes, u32 room, u8 fill, u16 line)
{
    // A 2048-byte room with a 12-byte header and 8-byte entries holds at most 254 entries. The
    // 64-bit product keeps a large maximum from wrapping past the check.
    if (headerBytes + static_cast<u64>(entryBytes) * m_blk_bad_max > room) {
        SchemeError(ERR_GENERAL, line, "Bad block table exceeds the table page.");
        return false;
    }
    return dwBlockMap.Alloc(*this, m_dev_blocks, line) &&
           m_bbt_page_p.Alloc(*this, m_page_buf_sz_bytes, line,
                              "No memory for the bad block table pages", fill);
}

void RbaFixedTableScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                      u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    // The base fills in its answer first, and a table block then overrides mode and data.
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (!TableBlock(blk))
        return;
    if (page == 0) {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_bbt_page_p[s];
        return;
    }
    mode = DATA_MODE_GANG;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_PBankpage.Data();
}

bool RbaFixedTableScheme::FixedBuffersAlloc(u32 room, const char* bankMessage, u16 line)
{
    if (!TableBuffersAlloc(RBA_TABLE_HEADER_BYTES, RBA_TABLE_ENTRY_BYTES, room, 0x00, line))
        return false;
    // A finished bank page is left alone, because BankPageMake expects a buffer of 0x00 bytes.
    if (m_PBankpage.Ready())
        return true;
    if (!m_PBankpage.Alloc(*this, m_page_buf_sz_bytes, line, bankMessage, 0x00))
        return false;
    BankPageMake(m_PBankpage.Data());
    return true;
}

void RbaFixedTableScheme::UserAreaMap(u32 s, u32 signature, u32 countLast)
{
    const u32 n = m_bad_blk_listed[s];
    const BadBlkTable* list = m_bad_blk_table[s];
    const TopDownResult r = RbaTableReplace(*this, s, m_usRBAStart, signature, m_stBadBlkInfo[s]);
    m_stBadBlkInfo[s].dwBadBlkCnt = ListedBadCount(s, 0, countLast) + r.passed;

    const u32 u = m_usUBAStartNo;
    // Every block starts out shifted by u, and the last u logical blocks have no place.
    for (u32 b = 0; b < m_dev_blocks; ++b)
        dwBlockMap.Set(s, b, b + u < m_dev_blocks ? b + u : SocketBlockMap::NO_BLOCK);
    // An entry the walk left unserved (never met while the list is no longer
    // than the reserve) is kept from landing anywhere all the same.
    for (u32 e = 0; e < n && list[e].blk_num < m_usRBAStart; ++e) {
        const u32 b = list[e].blk_num;
        // Blocks below u have no logical number, and b - u would wrap. With u = 10, bad block 25
        // redirects logical block 15. Entries are served in list order, so e < r.assigned tells
        // whether this one has a replacement.
        if (b >= u)
            dwBlockMap.Set(s, b - u,
                           e < r.assigned ? list[e].replace_blk : SocketBlockMap::NO_BLOCK);
    }
    if (!r.complete)
        RbaSocketFail(*this, s, "Too many bad blocks in the reserved area");
}
