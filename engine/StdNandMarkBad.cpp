// Writing into bad blocks: the blocks a scheme wants marked bad, zero fills
// of initial bad blocks, and the fixed mark pattern. Each page goes to the
// sockets where the block is bad only; the others are switched off around it.
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Runtime.h"

void StdNand::WriteNewBadBlocks()
{
    dbgprintf("StdNand::WriteNewBadBlocks(): Marking New Bad Blocks:");
    if (ResetDevice())
        return Fail(ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
    FlashProgAPI* api = m_flashApi_p;
    int polls = static_cast<int>(m_devParms_p->prog_polls);
    // A scheme's page count beyond the block would address the next block.
    u32 pages = m_markPages < 0 ? 0 : static_cast<u32>(m_markPages);
    if (pages > m_PagesPerBlock)
        pages = m_PagesPerBlock;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u32 bit = 1u << i;
        if (!(ActiveMask() & bit) || !m_markLists_p[i])
            continue;
        for (s32 k = 0; k < m_markCounts_p[i]; ++k) {
            u32 b = m_markLists_p[i][k];
            if (b >= m_DevBlocks)
                continue;
            if (m_savedBadBlockInfo_p && (m_savedBadBlockInfo_p[b] & bit))
                continue;
            dbgprintf("DUT%d-%d, ", i, static_cast<int>(b));
            u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlk, die);
            for (u32 d = 0; d < m_dieCount; ++d) {
                if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                    continue;
                for (u32 l = 0; l < pages; ++l) {
                    bool off[MAX_SOCKET_NUM];
                    CeHigh();
                    DisableAllDutsExcept(i, off);
                    CeLow();
                    if (!BlkAddSet(0x80, false, b, dieBlk, l, polls, false)) {
                        PageProgramGang(m_ffPage_p, m_PageWords);
                        CmdCycle(0x10);
                        IdleLoop(10);
                        BusyWait(polls, PROGRAM, DeviceAddrCompute(b, l), true);
                    }
                    CeHigh();
                    for (int j = 0; j < MAX_SOCKET_NUM; ++j) {
                        if (j == i)
                            continue;
                        int socket = MAX_SOCKET_NUM - j;
                        api->SktStateGet(static_cast<u16>(socket));
                        if (off[j])
                            api->SktStateSet(1, socket);
                    }
                    CeLow();
                }
            }
        }
    }
    dbgprintf("\n");
    if (ResetDevice())
        Fail(ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
}

void StdNand::FillBadBlock()
{
    FlashProgAPI* api = m_flashApi_p;
    u8* zeros = static_cast<u8*>(api->Malloc(m_PageBytes));
    if (!zeros)
        return Fail(ERR_GENERAL, __LINE__, "No enough memory for FillBadBlock");
    std::memset(zeros, 0, m_PageBytes);
    bool eraseFirst = m_bb_mgr_p->EraseBadBlockBeforeFillWithZeros();
    for (u32 die = 0; die < m_dieCount; ++die) {
        SwitchToDie(die, nullptr);
        for (u32 b = m_dieInfo_p[die].die_first_blk;
             b <= m_dieInfo_p[die].die_last_blk && b < m_DevBlocks; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b])
                continue;
            u32 dieBlk[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            if (eraseFirst) {
                // Not checked: the block is bad already. It is waited for,
                // though, without a report: the page programs below would
                // otherwise find their socket still busy and fail it.
                BlkAddSet(0x60, false, b, dieBlk, 0, static_cast<int>(m_read_timeout), true);
                CmdCycle(0xD0);
                IdleLoop(100);
                BusyWait(static_cast<int>(m_devParms_p->erase_polls), ERASE,
                         DeviceAddrCompute(b, 0), false);
            }
            for (int j = 0; j < MAX_SOCKET_NUM; ++j) {
                if (!IsBlockBad(static_cast<u32>(j), b))
                    continue;
                for (u32 page = 0; page < 2 && page < m_PagesPerBlock; ++page) {
                    PageProgramDut(j, b, dieBlk, page, zeros, m_PageWords);
                    CePulse();
                }
            }
        }
    }
    api->Free(zeros);
}

void StdNand::MarkBadBlock()
{
    if (m_PageMainSize != 2048)
        return Fail(ERR_LAYOUT, __LINE__, "MarkBadBlock() can only run with large page device!");
    FlashProgAPI* api = m_flashApi_p;
    u8* pattern = static_cast<u8*>(api->Malloc(m_PageBytes));
    if (!pattern)
        return Fail(ERR_GENERAL, __LINE__, "No enough memory for MarkBadBlock");
    std::memset(pattern, 0xFF, m_PageBytes);
    // Byte 5 of each 16-byte quarter of the spare area.
    for (u32 at = 2048 + 5; at < 2048 + 64 && at < m_PageBytes; at += 16)
        pattern[at] = 0x00;
    for (u32 die = 0; die < m_dieCount; ++die) {
        SwitchToDie(die, nullptr);
        for (u32 b = m_dieInfo_p[die].die_first_blk;
             b <= m_dieInfo_p[die].die_last_blk && b < m_DevBlocks; ++b) {
            if (!m_PrimaryBadBlockInfo_p[b])
                continue;
            u32 dieBlk[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            for (int j = 0; j < MAX_SOCKET_NUM; ++j) {
                if (!IsBlockBad(static_cast<u32>(j), b))
                    continue;
                for (u32 page = 0; page < m_PagesPerBlock; ++page)
                    PageProgramDut(j, b, dieBlk, page, pattern, m_PageWords);
                CeLow();
            }
        }
    }
    api->Free(pattern);
    ResetDevice();
    CeLow();
}

void StdNand::SetBadBlockMarks()
{
    if (BadBlockMemUpdate(m_PrimaryBadBlockInfo_p))
        return Fail(ERR_GENERAL, __LINE__, "Unknown error calling BadBlockMemUpdate");
    ReportBadBlocksToScheme(false);
    Erase();
    CeLow();
    if (ResetDevice())
        Fail(ERR_GENERAL, __LINE__, "Unknown error calling ResetDie");
}
