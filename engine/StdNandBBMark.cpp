// Reading the factory bad-block marks of every block on every socket, in
// the engine's own style or the scheme's page-check and table styles, and
// handing the result to the scheme.
#include <cstdio>
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Runtime.h"

// Builds a table with one byte per block, in which bit i means that socket i carries a bad-block
// mark. BadBlockMemUpdate runs the scan: a scheme may judge its own table pages or page checks,
// and if it gives no answer the engine can fall back to its default scan of the mark pages. The
// scans share the compare registers and chip enable, which resets and busy waits change, so both
// are set up again before data is read. ReportBadBlocksToScheme then passes the table on, and
// CheckImageBadBlkmark applies the mark rules to image data.
int StdNand::GetBBMarkPages(int /*blk*/)
{
    // The count is worked out once and kept, so a later change of the flags has no effect while
    // the field is nonzero.
    if (!m_markPageCount) {
        u32 bits = m_devParms_p->ctrl_flags &
                   (CTRL_MARK_LAST_PAGE | CTRL_MARK_PAGE_N2 | CTRL_MARK_FIRST_PAGE);
        int n = 0;
        // Each pass clears the lowest set bit, so n ends as the number of mark-page flags.
        for (u32 b = bits; b; b &= b - 1)
            ++n;
        // With no flag set, the first two pages of the block are checked.
        m_markPageCount = bits ? n : 2;
    }
    return m_markPageCount;
}

// Maps mark index j, from 0 to GetBBMarkPages - 1, to a page. With all three flags and 64 pages
// per block, j = 0, 1, 2 gives pages 0, 62, 63; with only the first and last flags, j = 0, 1 gives
// 0 and 63.
int StdNand::GetRealBBMarkPage(int blk, int j)
{
    u32 flags = m_devParms_p->ctrl_flags;
    if (!(flags & (CTRL_MARK_LAST_PAGE | CTRL_MARK_PAGE_N2 | CTRL_MARK_FIRST_PAGE)))
        return j;
    // The order of the tests matters: the first page claims index 0 and the last page the highest
    // index, which leaves the index between them for the second-to-last page.
    if ((flags & CTRL_MARK_FIRST_PAGE) && j == 0)
        return 0;
    if ((flags & CTRL_MARK_LAST_PAGE) && j == GetBBMarkPages(blk) - 1)
        return static_cast<int>(m_PagesPerBlock) - 1;
    if (flags & CTRL_MARK_PAGE_N2)
        return static_cast<int>(m_PagesPerBlock) - 2;
    return j;
}

// Reads the primary table, where a set bit means bad. A block past the device is reported as a
// failed assertion and answered with false, without touching the table.
bool StdNand::IsBlockBad(u32 dut, u32 blk)
{
    if (blk >= m_DevBlocks) {
        Fail(ERR_ASSERT, __LINE__, "assert failed: nBlockNum<m_DevBlocks");
        return false;
    }
    return (m_PrimaryBadBlockInfo_p[blk] & (1u << dut)) != 0;
}

// Merges the scheme's lists into the socket masks. Bits are only added, so marks already found
// stay; inactive sockets and sockets without a list are left alone.
void StdNand::AddNewBadBlocksToTable(u8* info)
{
    u32 active = ActiveMask();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(active & (1u << i)) || !m_markLists_p[i])
            continue;
        for (s32 k = 0; k < m_markCounts_p[i]; ++k) {
            u32 b = m_markLists_p[i][k];
            // A scheme's list names device blocks; anything else has no entry.
            if (b < m_DevBlocks)
                info[b] |= static_cast<u8>(1u << i);
        }
    }
}

// Judges the spare area word by word against a code array and returns the mask of sockets that
// read bad. The bus must stand at the first spare word covered by the codes, because each GangRead
// moves on by one word.
u16 StdNand::SpecialBBmarkCompare(u16* codes)
{
    FlashProgAPI* api = m_flashApi_p;
    u16 savedMask = CompareMaskGet();
    bool flagMark = false;
    u32 flagType = 0;
    // By default a good word equals the compare value the caller has set. With a flag type set,
    // the scheme's flag value is compared instead, and a match then means bad.
    if (api->SFValueGet("Bad Block Flag Type", &flagType) && flagType) {
        u32 flag = 0;
        if (!api->SFValueGet("Special BB flag", &flag)) {
            Fail(ERR_LAYOUT, __LINE__, "Cannot find Special BB mark");
            return 0;
        }
        CompareDataSet(static_cast<u16>(flag));
        flagMark = true;
    }

    u16 result = 0;
    bool compared = false;
    bool earlyAfterFirst = false;
    bool early = false;
    // One code per spare word plus the end code: an array that lacks its
    // end is not walked past the spare area.
    for (u32 n = 0; n <= m_PageSpareSize; ++n) {
        u16 code = codes[n];
        if (code == BBMARK_END || n == m_PageSpareSize) {
            GangRead();
            break;
        }
        // Codes outside the known range judge nothing, but their word must still be read, or every
        // later code would be compared with the wrong word.
        if (code < BBMARK_W16_AND || code > BBMARK_HI8_OR) {
            GangRead();
            continue;
        }
        // The codes are ordered as full-word, low-byte and high-byte pairs, so two comparisons
        // pick the bits to ignore: none, the high half or the low half.
        u16 mask = code <= BBMARK_W16_OR ? 0x0000 : code <= BBMARK_LO8_OR ? 0xFF00 : 0x00FF;
        CompareMaskSet(mask);
        u16 m = GangRead() & 0xF;
        // In flag mode the mismatch bits are turned round: 0001 means that only socket 0 differs
        // from the flag, so 1110 are the bad ones.
        if (flagMark)
            m = static_cast<u16>(~m & 0xF);
        bool andCode = (code & 1) != 0;
        bool isFirst = !compared;
        if (isFirst) {
            result = m;
            compared = true;
        } else {
            // An odd code keeps a socket bad only if this word is bad too, an even code makes it
            // bad on this word alone. With 0011 so far and 0001 now, an odd code leaves 0001 and
            // an even one 0011.
            result = andCode ? (result & m) : (result | m);
            if (flagMark) {
                u16 on = 0;
                for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                    if (api->SktStateGet(static_cast<u16>(MAX_SOCKET_NUM - i)) == 1)
                        on |= static_cast<u16>(1u << i);
                // The inversion can set bits for sockets that are not on, so these are removed
                // again.
                result &= on;
            }
        }
        // Once an odd code has cleared every socket the answer is good, and the remaining codes
        // are not read.
        if (andCode && result == 0) {
            early = true;
            earlyAfterFirst = isFirst;
            break;
        }
    }
    CompareMaskSet(savedMask);
    if (!(early && earlyAfterFirst))
        CompareDataSet(0xFFFF);
    return early ? 0 : result;
}

// Checks the ID before a block is read, so that a socket with lost contact is not taken for one
// full of bad blocks. Returns false only when no socket is left to work with.
bool StdNand::SafetyIdRead(u32 blk)
{
    if (m_devParms_p->nand_flags & NAND_CE_TOGGLE_ID)
        CePulse();
    ReadIdCommand();
    u16 first, second;
    ReadIdCompare(&first, &second);
    u16 mask = first | second;
    if (!mask)
        return true;
    char text[160];
    std::snprintf(text, sizeof text,
                  "StdNand::BadBlockMemUpdate(): ID read failed at blk=%d on socket(s): ",
                  static_cast<int>(blk));
    SocketListAppend(text, sizeof text, mask);
    EvtLog("%s", text);
    bool left = true;
    if (first)
        left = MisCompare(IDCHECK, static_cast<u8>(first), 0, m_devParms_p->mfr_id);
    // The manufacturer and device bytes are reported separately, each with its expected value; the
    // second report is skipped if the first left no socket.
    if (second && left)
        left = MisCompare(IDCHECK, static_cast<u8>(second), 0, m_devParms_p->dev_id);
    return left;
}

// Leaves the page ready to be streamed from column 0. The table argument only selects the debug
// text.
bool StdNand::ReadPageForScheme(u32 blk, u32* dieBlk, u32 page, bool table)
{
    int polls = static_cast<int>(m_read_timeout);
    if (LargePage()) {
        if (BlkAddSet(0x00, false, blk, dieBlk, page, polls, false)) {
            dbgprintf(table ? "BBMARK_TABLE BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                              "checkpageindex, m_read_timeout) != 0\n"
                            : "BlkAddSet(READ_MAIN_ARRAY, false, usBlkCnt, dieblocks, "
                              "checkpageindex, m_read_timeout) != 0\n");
            return false;
        }
        CmdCycle(0x30);
        if (BusyWait(polls, READ, DeviceAddrCompute(blk, page), true)) {
            dbgprintf("BusyWait(m_read_timeout, READ, addr) != 0\n");
            return false;
        }
        // BusyWait left the device putting out status; 0x00 returns it to page data without a new
        // address.
        CmdCycle(0x00);
        IdleLoop(10);
        return true;
    }
    // Small pages need no 0x30, and passing true makes BlkAddSet do the wait and the repeated
    // command itself.
    if (BlkAddSet(0x00, true, blk, dieBlk, page, polls, false)) {
        dbgprintf(table ? "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, checkpage, "
                          "m_read_timeout) != 0\n"
                        : "BlkAddSet(READ_MAIN_ARRAY, true, usBlkCnt, dieblocks, "
                          "checkpageindex, m_read_timeout) != 0\n");
        return false;
    }
    return true;
}

// The initial bad blocks of every socket into info (one socket mask per
// block), in the style the scheme asks for: its table pages, its page
// checks, or the engine's own mark scan. 0 = read; 1 = the scan failed.
int StdNand::BadBlockMemUpdate(u8* info)
{
    FlashProgAPI* api = m_flashApi_p;
    m_byteOrderOpt = api->OptionFlagGet(8) ? 1 : 0;
    api->ScanDoneSet(0);
    IdleLoop(5000);
    if (ResetDevice()) {
        api->ScanDoneSet(1);
        return 1;
    }
    SetChipECC(0);
    m_bb_mgr_p->BB_InitialHandleBBMark();

    // Exits from here on go through this helper, so the default mark mask is back in the compare
    // logic and the scan is flagged as done whatever the result.
    auto finish = [&](int r) {
        CompareMaskSet(m_BBMarkDefMask);
        api->ScanDoneSet(1);
        return r;
    };

    // Stays true unless the scheme delivers its own table, so a device without scheme detection
    // also gets the engine's scan.
    bool defaultScan = true;
    if (m_bbDetection && (m_bbMarkStyle == BBMARK_TABLE || m_bbMarkStyle == BBMARK_PAGECHECK)) {
        // ResetDevice ended with chip enable high, so the device has to be selected again before
        // the scheme's pages are read.
        CeLow();
        if (m_bbMarkStyle == BBMARK_TABLE ? BBMarkTableRead() : BBMarkPageCheck())
            return finish(1);
        if (BBMarkSchemeResult(info, defaultScan))
            return finish(1);
    } else if (m_bbDetection) {
        CeLow();
    }

    int result = defaultScan ? BBMarkDefaultScan(info) : 0;
    // A negative result ends the scan without the closing reset; a result of 1 still passes
    // through it and is returned.
    if (result < 0)
        return finish(1);
    if (ResetDevice())
        result = 1;
    return finish(result);
}

// BBMARK_TABLE: the scheme's table pages, each read from all sockets and
// handed to the scheme until it has seen enough. 1 = no memory.
int StdNand::BBMarkTableRead()
{
    FlashProgAPI* api = m_flashApi_p;
    u16* pages[MAX_SOCKET_NUM] = {};
    bool ok = true;
    for (auto& p : pages) {
        // Two bytes per word are reserved whatever the bus width, since each read-back value is
        // stored as a 16-bit word.
        p = static_cast<u16*>(api->Malloc(m_PageWords * 2));
        ok = ok && p;
    }
    if (!ok) {
        // All four allocations were tried before this check, so those that succeeded must be freed
        // here.
        for (auto p : pages)
            if (p)
                api->Free(p);
        Fail(ERR_GENERAL, __LINE__, "No enough memory allocated\n");
        return 1;
    }
    int n = m_bb_mgr_p->BB_TableGetNumPages();
    for (int i = 0; i < n && static_cast<u32>(i) < m_PagesPerBlock * m_DevBlocks; ++i) {
        int blk = 0, page = 0;
        // The scheme chooses block and page, so both are checked against the device before they
        // are used as an address.
        m_bb_mgr_p->BB_TableQueryPage(i, blk, page);
        u32 b = static_cast<u32>(blk);
        if (b >= m_DevBlocks || static_cast<u32>(page) >= m_PagesPerBlock) {
            dbgprintf("BBMARK_TABLE page %d at blk %d page %d is outside the device\n", i, blk,
                      page);
            break;
        }
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        // The null argument skips the manager's remapping: the scheme's number is taken as a
        // device block, the same on every socket, and die[0] therefore stands for all of them.
        BlockNumTranslate(b, nullptr, dieBlk, die);
        SwitchToDie(die[0], nullptr);
        if (!m_bNoSafetyIDCheck && !SafetyIdRead(b))
            break;
        SwitchToDie(die[0], nullptr);
        // A failed read ends the loop but not the function's result; BBMarkSchemeResult finds out
        // afterwards whether the scheme learned enough.
        if (!ReadPageForScheme(b, dieBlk, static_cast<u32>(page), true))
            break;
        for (u32 k = 0; k < m_PageWords; ++k) {
            m_hw_p->SetDataPins(0xFFFF, true);
            // The compare result is not needed here; the read puts the next word on the bus so
            // that GetDutsValue can fetch each socket's own value.
            GangRead();
            u16 v[MAX_SOCKET_NUM];
            GetDutsValue(v);
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                pages[s][k] = v[s];
        }
        // The four buffers are reused for every table page, so the scheme must take what it needs
        // during this call. A return of 0 means it wants no more pages.
        if (m_bb_mgr_p->BB_TableAnalyzeResult(i, pages) == 0)
            break;
    }
    for (auto p : pages)
        api->Free(p);
    return 0;
}

// BBMARK_PAGECHECK: the pages the scheme names for each block, compared
// with its data and masks in the FPGA, the per-word results judged by the
// scheme. 1 = no memory.
int StdNand::BBMarkPageCheck()
{
    FlashProgAPI* api = m_flashApi_p;
    u16* data = static_cast<u16*>(api->Malloc(m_PageWords * 2));
    if (!data) {
        Fail(ERR_GENERAL, __LINE__, "NO enough memory for pcompdata\n");
        return 1;
    }
    u16* masks = static_cast<u16*>(api->Malloc(m_PageWords * 2));
    if (!masks) {
        api->Free(data);
        Fail(ERR_GENERAL, __LINE__, "NO enough memory for pcompmask\n");
        return 1;
    }
    u16* results = static_cast<u16*>(api->Malloc(m_PageWords * 2));
    if (!results) {
        api->Free(data);
        api->Free(masks);
        Fail(ERR_GENERAL, __LINE__, "NO enough memory for pcompresult\n");
        return 1;
    }
    bool done = false;
    bool prevBad = false;
    for (u32 die = 0; die < m_dieCount && !done; ++die) {
        SwitchToDie(die, nullptr);
        for (u32 b = m_dieInfo_p[die].die_first_blk;
             b <= m_dieInfo_p[die].die_last_blk && b < m_DevBlocks && !done; ++b) {
            // On devices with this flag the ID check is left out directly after a bad block.
            bool skipId = (m_devParms_p->ctrl_flags & CTRL_REPEAT_CMD) && prevBad;
            if (!m_bNoSafetyIDCheck && !skipId && !SafetyIdRead(b))
                break;
            prevBad = false;
            u32 dieBlk[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            int np = m_bb_mgr_p->BB_MarkGetNumPages(static_cast<int>(b));
            for (int j = 0; j < np && static_cast<u32>(j) < m_PagesPerBlock; ++j) {
                int page = 0;
                // Fills in the page together with the expected data and ignore mask for each of
                // its words, so both arrays are valid for this page only.
                m_bb_mgr_p->BB_MarkQueryPage(j, static_cast<int>(b), page, data, masks);
                if (!ReadPageForScheme(b, dieBlk, static_cast<u32>(page), false)) {
                    done = true;
                    break;
                }
                for (u32 k = 0; k < m_PageWords; ++k) {
                    // The comparison takes place during the bus read, so mask and data for word k
                    // must be in place before GangRead.
                    CompareMaskSet(masks[k]);
                    CompareDataSet(data[k]);
                    m_hw_p->SetDataPins(0xFFFF, true);
                    results[k] = GangRead();
                }
                u16 r = m_bb_mgr_p->BB_MarkAnalyzePageResult(j, static_cast<int>(b), results);
                // The result has two halves: a nonzero low byte marks the block as bad, and the
                // high byte ends the whole scan if it names an active socket. With 0x0201 the
                // block is bad, and the scan stops if socket 1 is active.
                if (r & 0xFF)
                    prevBad = true;
                if ((r >> 8) & ActiveMask()) {
                    done = true;
                    break;
                }
            }
        }
    }
    api->Free(data);
    api->Free(masks);
    api->Free(results);
    return 0;
}

// After a table read or page checks: the scheme's bad-block information,
// or the engine's own scan when the detection setting allows it. 1 = the
// power-up ends here.
int StdNand::BBMarkSchemeResult(u8* info, bool& defaultScan)
{
    // Failed reads may have dropped the last socket, and then neither a table nor a fallback scan
    // makes sense.
    if (!ActiveMask()) {
        dbgprintf("No active sockets left!\n");
        return 1;
    }
    // A true return means info now holds the scheme's table, and the default scan must not write
    // over it.
    if (m_bb_mgr_p->BB_GetBadBlockInfo(info)) {
        dbgprintf("m_bb_mgr_p->BB_GetBadBlockInfo(BadBlockInfo_p) return TRUE\n");
        defaultScan = false;
        return 0;
    }
    // Detection settings below 2 do not allow a fallback, so every active socket is failed. From 2
    // upwards defaultScan stays true, and a reset clears what the scheme's reads left behind.
    if (m_bbDetection < 2) {
        EvtLog("BB mark style As error met\n");
        MisCompare(BBDETECT, static_cast<u8>(ActiveMask()), 0, 0);
        return 1;
    }
    EvtLog("Use BBMARK_DEFAULT BB mark style As error met\n");
    return ResetDevice() ? 1 : 0;
}

// BBMARK_DEFAULT: the mark word of each mark page of every block, judged by
// the scheme's special mark array, the 16-bit small-page pattern or a plain
// compare with 0xFF. 1 = a busy wait failed; -1 = the scan stops at once
// (an ID check or the reset before a read failed).
int StdNand::BBMarkDefaultScan(u8* info)
{
    CeLow();
    bool special = m_bb_mgr_p->HasSpecialBBmark();
    u16* codes = special ? m_bb_mgr_p->GetSpecialBBmark() : nullptr;
    bool smallPage16 = m_DataWidth == 16 && m_PageMainSize < 1024;
    // Special codes count from the first spare word, so no mark offset is added for them. Large
    // pages count columns from the page start: a main size of 2048 with offset 0 gives column
    // 2048. Small pages reach the spare area through command 0x50 and count from there.
    u32 column = (special ? 0 : m_BadBlkmarkOffset) + (LargePage() ? m_PageMainSize : 0);
    u16 readMask = m_BBMarkCompMask;
    // Only the byte holding the mark is compared; the set mask bits hide the other half.
    // CheckImageBadBlkmark picks the same byte from the image, so the two must change together.
    if (m_DataWidth == 16 && m_bUse8BitBadBlockMarking)
        readMask = m_byteOrderOpt ? 0xFF00 : 0x00FF;
    // The scheme's codes come first, then the built-in small-page pattern; null means a single
    // word compared with 0xFFFF.
    u16* judge = special && codes ? codes : smallPage16 ? default_BBmark_16bitsmallpage : nullptr;
    int result = 0;
    bool prevBad = false;
    for (u32 die = 0; die < m_dieCount; ++die) {
        SwitchToDie(die, nullptr);
        for (u32 b = m_dieInfo_p[die].die_first_blk;
             b <= m_dieInfo_p[die].die_last_blk && b < m_DevBlocks; ++b) {
            bool skipId = (m_devParms_p->ctrl_flags & CTRL_REPEAT_CMD) && prevBad;
            if (!m_bNoSafetyIDCheck && !skipId && !SafetyIdRead(b))
                return -1;
            u32 dieBlk[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            u16 badSet = 0;
            int np = GetBBMarkPages(static_cast<int>(b));
            for (int j = 0; j < np; ++j) {
                u32 page = static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), j));
                u16 bad = 0;
                int r = BBMarkPageRead(b, dieBlk, page, column, readMask, judge, bad);
                if (r < 0)
                    return -1;
                // A failed wait gives up the remaining mark pages of this block only. The scan
                // goes on, and the failure is remembered in the result.
                if (r > 0) {
                    result = 1;
                    break;
                }
                // One marked page is enough: bits from all mark pages are joined, so socket 0 bad
                // on the first and socket 2 on the second give 0101.
                badSet |= bad;
            }
            if (m_bFill00ToInitialBB && badSet)
                BBMarkZeroFill(b, badSet, np);
            info[b] = static_cast<u8>(badSet);
            prevBad = badSet != 0;
        }
        SetDutsState(0xFF);
    }
    return result;
}

// The mark word of one page on every socket: `bad` gets the active sockets
// whose mark disagrees. 0 = read; 1 = the busy wait failed; -1 = the reset
// before the read failed.
int StdNand::BBMarkPageRead(u32 b, u32 dieBlk[MAX_SOCKET_NUM], u32 page, u32 column, u16 readMask,
                            u16* judge, u16& bad)
{
    // The address names block and page only: the column would spill into
    // the page field.
    u32 reportAddr = DeviceAddrCompute(b, page);
    if (m_devParms_p->reset_flags & RESET_BEFORE_MARK_READ) {
        CePulse();
        CmdCycle(0xFF);
        if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true))
            return -1;
    }
    CmdCycle(LargePage() ? 0x00 : 0x50);
    if (m_devParms_p->nand_flags & NAND_CE_TOGGLE_CMD)
        CePulse();
    AddrCyclesWrite(dieBlk, page, column, false);
    if (LargePage())
        CmdCycle(0x30);
    // Sockets that time out are reported, and reading goes on while others remain. The wait also
    // overwrites the compare registers, which is why they are set only after it.
    if (BusyWait(static_cast<int>(m_read_timeout), READ, reportAddr, true))
        return 1;
    IdleLoop(10);
    if (LargePage()) {
        // Takes the device from status back to data, here with 0x00 and for small pages with 0x50,
        // which keeps it in the spare area.
        CmdCycle(0x00);
        if (m_devParms_p->nand_flags & NAND_BURST_NOINT)
            CmdCycle(0x30);
    } else {
        CmdCycle(0x50);
    }
    CompareMaskSet(readMask);
    CompareDataSet(0xFFFF);
    m_hw_p->SetDataPins(0xFFFF, true);
    bad = judge ? SpecialBBmarkCompare(judge) : GangRead();
    // Dropped sockets may still show as mismatching, so only active ones can be called bad.
    bad &= static_cast<u16>(ActiveMask());
    CompareMaskSet(m_BBMarkDefMask);
    if (bad) {
        u16 v[MAX_SOCKET_NUM];
        // The compare result says only which sockets differ; the values for the log come from the
        // read-back registers, which still hold the last word read.
        GetDutsValue(v);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            u16 shown = m_DataWidth == 8 ? (v[i] & 0xFF) : v[i];
            if ((bad & (1u << i)) && shown)
                dbgprintf(
                    "StdNand::BadBlockMemUpdate(): read 0x%X on blk %d, "
                    "page %d on DUT%d\n",
                    static_cast<unsigned>(shown), static_cast<int>(b), static_cast<int>(page),
                    i + 1);
        }
    }
    return 0;
}

// "Fill00 to Initial BB": the mark pages of block b filled with zeros on
// the sockets where it reads bad.
void StdNand::BBMarkZeroFill(u32 b, u16 badSet, int np)
{
    u8* zeros = static_cast<u8*>(m_flashApi_p->Malloc(m_PageBytes));
    // Without memory the fill is skipped, and the block still goes into the table as bad.
    if (!zeros)
        return;
    std::memset(zeros, 0, m_PageBytes);
    u32 same[MAX_SOCKET_NUM] = {b, b, b, b};
    // Sockets are handled one at a time because a block that is bad on one may be good on another,
    // where it must not be overwritten.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (!(badSet & (1u << i)))
            continue;
        for (int j = 0; j < np; ++j)
            PageProgramDut(i, b, same, static_cast<u32>(GetRealBBMarkPage(static_cast<int>(b), j)),
                           zeros, m_PageWords);
    }
    m_flashApi_p->Free(zeros);
}

// Passes the finished table to the scheme in a fixed order: new devices, each bad block, the whole
// table, then the closing checks. With withMarkList set, blocks the scheme wants marked are merged
// in first, so they are reported like factory ones.
void StdNand::ReportBadBlocksToScheme(bool withMarkList)
{
    u8* info = m_PrimaryBadBlockInfo_p;
    if (withMarkList) {
        int r = m_bb_mgr_p->GetBlocksToMarkBad(m_markCounts_p, m_markLists_p, m_ffPage_p,
                                               &m_markPages);
        m_blocksToMarkResult = r;
        // On a result of 2 nothing is copied or merged and the table stays as it was scanned.
        if (r != 2) {
            if (m_savedBadBlockInfo_p)
                return Fail(ERR_GENERAL, __LINE__, "Memory Leak Detected");
            // The copy must be taken before the merge, as it is the only record of which blocks
            // were bad before the scheme added its own. It stays allocated on return, and a second
            // call that finds it still there is refused.
            m_savedBadBlockInfo_p = new u8[m_DevBlocks];
            std::memcpy(m_savedBadBlockInfo_p, info, m_DevBlocks);
            AddNewBadBlocksToTable(info);
        }
    }
    m_bb_mgr_p->NewDevicesNotify();
    for (u32 b = 0; b < m_DevBlocks; ++b) {
        if (info[b] && m_bb_mgr_p->ReportBadBlock(info[b], b))
            return Fail(ERR_GENERAL, __LINE__, "Unknown error calling ReportBadBlock");
    }
    m_bb_mgr_p->ReportBackBadBlock(info);
    m_bb_mgr_p->PostBadBlockInfo();
    if (m_bb_mgr_p->BadBlocksReadNotify())
        Fail(ERR_GENERAL, __LINE__, "unexpected number or position of bad blocks see eventlog");
}

// Checks that the spare data about to be programmed would not make a good block read as bad.
// Nothing is checked after the first programming pass or when the data has no spare area. The
// first wrong mark found ends the check with an error.
void StdNand::CheckImageBadBlkmark(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 blk,
                                   u32 page, u16* codes)
{
    if (m_bProgPassDone || words <= m_PageMainSize)
        return;
    const u32 wordSize = m_DataWidth / 8;
    const u32 spareWords = words - m_PageMainSize;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        bool gang = mode == BadBlockMgr::DATA_MODE_GANG;
        // In gang mode the scheme fills all four entries alike.
        if (gang && s != 3)
            continue;
        const u8* buf = data[s];
        if (!buf)
            continue;
        // The page size counts words, so it is scaled to bytes: 1024 words on a 16-bit device put
        // the spare area at byte 2048.
        const u8* spare = buf + m_PageMainSize * wordSize;
        if (codes) {
            bool goodFound = false, evenSeen = false, badFound = false;
            u32 i = 0;
            for (; i < spareWords; ++i) {
                u16 c = codes[i];
                if (c == BBMARK_END)
                    break;
                // The first byte is the high half, as in PageProgramGang. Bytes FF 00 make 0xFF00,
                // which is good for a high-byte code and bad for a low-byte or full-word code.
                u32 word = wordSize == 2 ? (spare[2 * i] << 8 | spare[2 * i + 1]) : spare[i];
                u32 ones = wordSize == 2 ? 0xFFFF : 0xFF;
                u8 lowByte = wordSize == 2 ? spare[2 * i + 1] : spare[i];
                u8 firstByte = wordSize == 2 ? spare[2 * i] : spare[i];
                bool good;
                if (c == BBMARK_W16_AND || c == BBMARK_W16_OR)
                    good = word == ones;
                else if (c == BBMARK_LO8_AND || c == BBMARK_LO8_OR)
                    good = lowByte == 0xFF;
                else if (c == BBMARK_HI8_AND || c == BBMARK_HI8_OR)
                    good = firstByte == 0xFF;
                else
                    continue;
                // A good word settles the matter on an odd code, a bad word on an even code; any
                // other outcome moves on to the next code.
                if (c & 1) {
                    if (good) {
                        goodFound = true;
                        break;
                    }
                } else {
                    evenSeen = true;
                    if (!good) {
                        badFound = true;
                        break;
                    }
                }
            }
            // The mark passes if an odd code found a good word, or if even codes were present and
            // none found a bad one.
            if (goodFound || (evenSeen && !badFound))
                continue;
            char text[160];
            if (gang)
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d BBmark != NULL "
                              "i =  %d\n",
                              static_cast<int>(blk), static_cast<int>(page), static_cast<int>(i));
            else
                std::snprintf(text, sizeof text,
                              "Datafile has invalid bad block mark: blk=%d, page=%d skt=%d BBmark "
                              "!= NULL i =  %d\n",
                              static_cast<int>(blk), static_cast<int>(page), s, static_cast<int>(i));
            EvtLog("%s", text);
            return Fail(ERR_GENERAL, __LINE__, text);
        }

        u32 offset = m_BadBlkmarkOffset;
        u32 adjusted = offset;
        bool good;
        if (wordSize == 1) {
            // A mark position beyond the supplied spare data is never written from this image, so
            // it counts as good; the 16-bit cases follow the same rule.
            good = offset >= spareWords || spare[offset] == 0xFF;
        } else if (!m_bUse8BitBadBlockMarking) {
            adjusted = 2 * offset;
            u16 v = offset >= spareWords ? 0xFFFF
                                         : static_cast<u16>(spare[adjusted] << 8 | spare[adjusted + 1]);
            // Setting the ignored bits first leaves only compared bits able to fail: 0xFF12 with
            // mask 0x00FF becomes 0xFFFF and passes.
            good = static_cast<u16>(v | m_BBMarkCompMask) == 0xFFFF;
        } else {
            // The offset counts words, so it is doubled, and the byte order option picks the
            // second byte. Offset 0 means byte 0 without the option and byte 1 with it.
            adjusted = 2 * offset + (m_byteOrderOpt ? 1 : 0);
            good = adjusted >= spareWords * 2 || spare[adjusted] == 0xFF;
        }
        if (good)
            continue;
        EvtLog("Datafile has invalid bad block mark: blk=%d, page=%d\n", static_cast<int>(blk),
               static_cast<int>(page));
        char text[160];
        std::snprintf(text, sizeof text,
                      "m_DataWidth = %d, m_bUse8BitBadBlockMarking = %d, adjustedBBMarkOffset = %d, "
                      "m_BadBlkmarkOffset = %d\n",
                      m_DataWidth, m_bUse8BitBadBlockMarking, static_cast<int>(adjusted),
                      static_cast<int>(m_BadBlkmarkOffset));
        EvtLog("%s", text);
        return Fail(ERR_GENERAL, __LINE__, text);
    }
}
