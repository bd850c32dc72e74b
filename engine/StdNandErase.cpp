// Erase (the whole device, or the scheme's blocks) and the blank check.
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

int StdNand::Erase()
{
    if (!m_bSchemeReady || !m_hw_p) {
        Fail(ERR_GENERAL, __LINE__, "Initialization failed");
        return OP_ERASE_FAIL;
    }
    SwitchToDie(0, nullptr);
    if ((m_devParms_p->ctrl_flags & CTRL_ERASE_BY_SCHEME) || m_bb_mgr_p->NeedBBMStyleErase())
        return EraseUsingBBM();
    return EraseFullDevice();
}

int StdNand::EraseFullDevice()
{
    dbgprintf("StdNand::EraseFullDevice()\n");
    FlashProgAPI* api = m_flashApi_p;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    bool protect = m_bbHandlingType != 0;
    CeHigh();
    int result = 0;
    for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
        SwitchToDie(d, nullptr);
        for (u32 b = m_dieInfo_p[d].die_first_blk;
             b <= m_dieInfo_p[d].die_last_blk && b < m_DevBlocks && result == 0; ++b) {
            if (b < n && !api->BlockSelectedGet(0, static_cast<u32>(b + m_SectorOffset)))
                continue;
            if (api->SysEvtChk()) {
                result = OP_ABORTED;
                break;
            }
            bool off[MAX_SOCKET_NUM] = {false, false, false, false};
            if (protect) {
                for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
                    int socket = MAX_SOCKET_NUM - i;
                    if (IsBlockBad(static_cast<u32>(i), b) &&
                        api->SktStateGet(static_cast<u16>(socket)) == 1) {
                        api->SktStateSet(4, socket);
                        off[i] = true;
                    }
                }
            }
            u32 dieBlk[MAX_SOCKET_NUM];
            BlockNumTranslate(b, nullptr, dieBlk, nullptr);
            u32 same[MAX_SOCKET_NUM] = {b, b, b, b};
            // A failure here means no socket is left (or a time-out): it
            // stands even when a bad block's socket sat the block out.
            if (EraseBlock(b, dieBlk, same))
                result = OP_ERASE_FAIL;
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                if (off[i])
                    api->SktStateSet(1, MAX_SOCKET_NUM - i);
        }
    }
    if ((m_devParms_p->reset_flags & RESET_ERASE_MODE) && ResetDevice())
        result = OP_ERASE_FAIL;
    SwitchToDie(0, nullptr);
    return result;
}

int StdNand::EraseUsingBBM()
{
    dbgprintf("StdNand::EraseUsingBBM()\n");
    FlashProgAPI* api = m_flashApi_p;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    CeLow();
    int result = 0;
    for (u32 b = 0; b < n && result == 0; ++b) {
        if (!api->BlockSelectedGet(0, static_cast<u32>(b + m_SectorOffset)))
            continue;
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        u8 outside = BlocksOutsideDevice(phys, b);
        if (outside && !SetDutsState(~outside & 0xF)) {
            SetDutsState(0xFF);
            continue;
        }
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (CheckDieExist(d, die) && SwitchToDie(d, die) && EraseBlock(b, dieBlk, die))
                result = OP_ERASE_FAIL;
        }
        if (outside)
            SetDutsState(0xFF);
    }
    if ((m_devParms_p->reset_flags & RESET_ERASE_MODE) && ResetDevice())
        result = OP_ERASE_FAIL;
    return result;
}

int StdNand::EraseBlock(u32 blk, u32* phys, u32* /*die*/)
{
    CePulse();
    if (BlkAddSet(0x60, false, blk, phys, 0, static_cast<int>(m_read_timeout), true))
        return OP_ERASE_FAIL;
    CmdCycle(0xD0);
    IdleLoop(10);
    CmdCycle(0x70);
    u16 expect = static_cast<u16>(m_readyBit | 0x80);
    CompareDataSet(expect);
    CompareMaskSet(static_cast<u16>(~(m_readyBit | 0x81)));
    u32 polls = m_devParms_p->erase_polls ? m_devParms_p->erase_polls : 1;
    u16 mask = 0;
    for (u32 k = 0; k < polls; ++k) {
        mask = GangRead() & 0xF;
        if (!mask)
            break;
        IdleLoop(100);
    }
    if (mask) {
        dbgprintf("StdNand::EraseBlock(): Erase fail on logblock = #%d, die blocks num: DUT1=#%d, "
                  "DUT2=#%d, DUT3=#%d, DUT4=#%d\n",
                  static_cast<int>(blk), static_cast<int>(phys[0]), static_cast<int>(phys[1]),
                  static_cast<int>(phys[2]), static_cast<int>(phys[3]));
        if (!MisCompare(ERASE, static_cast<u8>(mask & 0xFF), blk << 12, expect))
            return OP_ERASE_FAIL;
    }
    if (!(m_devParms_p->reset_flags & RESET_ERASE_MODE) && ResetDie())
        return OP_ERASE_FAIL;
    return 0;
}

int StdNand::BlankCheck()
{
    if (!m_bSchemeReady || !m_hw_p) {
        Fail(ERR_GENERAL, __LINE__, "Initialization failed");
        return OP_BLANK_FAIL;
    }
    SwitchToDie(0, nullptr);
    int result = PlainPath() ? BlankCheck_Std() : BlankCheck_SM();
    if (result == 0 && m_otpInfo_p)
        result = BlankCheckOTP();
    if (result == 0 && ResetDevice())
        result = OP_BLANK_FAIL;
    return result;
}

bool StdNand::BlankCheckWindowInit(ImagePageInfo& window, u8** buffer)
{
    std::memset(&window, 0, sizeof window);
    window.stream_offset = ~0ull;
    window.num_blks = 1;
    *buffer = nullptr;
    if (!m_bb_mgr_p->BBMDisturbBlankCheck())
        return true;
    *buffer = static_cast<u8*>(m_flashApi_p->Malloc(2 * m_PageBytes));
    if (!*buffer) {
        Fail(ERR_GENERAL, __LINE__, "No Enough Memory!");
        return false;
    }
    // The window ends with the buffer: it holds two pages, not a block, so
    // a scheme that asks for a later page gets no pointer past the buffer.
    window.beg_data_p = *buffer;
    window.end_data_p = *buffer + 2 * m_PageBytes - 1;
    return true;
}

u8 StdNand::BlankCheckBlockLife(ImagePageInfo& window, u32 b)
{
    window.img_offset_lo = b * m_PagesPerBlock * m_PageBytes;
    window.beg_blk = b;
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    m_bb_mgr_p->PageDataGet(b, 0, mode, data, window);
    return CheckDutlife(mode, data) & 0xF;
}

int StdNand::BlankCheck_Std()
{
    dbgprintf("StdNand::BlankCheck_Std()\n");
    FlashProgAPI* api = m_flashApi_p;
    ImagePageInfo window;
    u8* buffer = nullptr;
    if (!BlankCheckWindowInit(window, &buffer))
        return OP_BLANK_FAIL;
    bool disturb = buffer != nullptr;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    SwitchToDie(0, nullptr);
    CeLow();
    int result = 0;
    for (u32 b = 0; b < n && result == 0; ++b) {
        if (!api->BlockSelectedGet(1, static_cast<u32>(b + m_SectorOffset)))
            continue;
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        u8 m = 0xF;
        if (disturb) {
            m = BlankCheckBlockLife(window, b);
            if (!m)
                continue;
            if (m != 0xF && !SetDutsState(m)) {
                SetDutsState(0xFF);
                continue;
            }
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        u8 outside = BlocksOutsideDevice(phys, b);
        bool narrowed = m != 0xF;
        if (outside) {
            u8 take = static_cast<u8>((m == 0xF ? ActiveMask() : m) & ~outside & 0xF);
            if (!take || !SetDutsState(take)) {
                SetDutsState(0xFF);
                continue;
            }
            narrowed = true;
        }
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
                if (ReadPageCommand(b, dieBlk, p)) {
                    result = OP_BLANK_FAIL;
                    break;
                }
                CompareMaskSet(m_BBMarkDefMask);
                CompareDataSet(0xFFFF);
                for (u32 j = 0; j < m_PageWords; ++j) {
                    u16 mask = GangRead() & 0xF;
                    // The address names the page; the word index would
                    // spill into the page field.
                    if (mask && !MisCompare(BLANKCHECK, static_cast<u8>(mask), DeviceAddrCompute(b, p),
                                            0xFFFF)) {
                        result = OP_BLANK_FAIL;
                        break;
                    }
                }
            }
        }
        if (narrowed)
            SetDutsState(0xFF);
    }
    if (ResetDevice())
        result = OP_READ_FAIL;
    if (buffer)
        api->Free(buffer);
    return result;
}
