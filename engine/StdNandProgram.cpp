// Program on the plain path: the processor drives every command, address
// and data cycle. Also the routines the other paths share: the socket mask
// of a page, free-page skipping, the data phases and the status checks.
#include <vector>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

bool StdNand::PlainPath() const
{
    return (m_devParms_p->ctrl_flags & CTRL_FORCE_STD_MODE) || !m_hw_p->SpeedUpInstalled();
}

int StdNand::Program(ImagePageInfo& img)
{
    if (!m_bSchemeReady || !m_hw_p) {
        Fail(ERR_GENERAL, __LINE__, "Initialization failed");
        return OP_PROG_FAIL;
    }
    SwitchToDie(0, nullptr);
    bool first = (m_firstCallFlags & 1) != 0;
    if (first && m_blocksToMarkResult == 0)
        WriteNewBadBlocks();
    if (ResetDevice())
        return OP_PROG_FAIL;
    CeLow();
    if (first) {
        u32 fill = 0;
        m_flashApi_p->SFValueGet("Fill bad block with zero", &fill);
        if (m_bb_mgr_p->FillBadBlocksWithZeros())
            fill = 1;
        if (fill == 1)
            FillBadBlock();
        if (m_bb_mgr_p->NeedBadBlockMarkPattern())
            MarkBadBlock();
        int r = PreProgVeriBlocks();
        if (r)
            return r;
    }
    int result = PlainPath() ? Program_Std(img)
                 : (IsSupported(ALG_SUPPORT_FAST_PV, nullptr) && img.data_src == IMG_SRC_MASS_STORAGE)
                     ? PV_VQ(img, PROGRAM)
                     : Program_SM(img);
    if (result == 0) {
        if (m_otpInfo_p)
            result = ProgramOTP(img);
        if (result == 0 && ResetDevice())
            result = OP_PROG_FAIL;
    }
    m_firstCallFlags &= static_cast<u8>(~1u);
    return result;
}

int StdNand::Program_Std(ImagePageInfo& img)
{
    dbgprintf("StdNand::Program() blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(img.beg_blk + img.num_blks - 1));
    u32 end = img.beg_blk + img.num_blks;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    if (n < end)
        end = n;
    int result = ResetDevice() ? OP_PROG_FAIL : 0;
    CeLow();
    m_bProgPassDone = 0;
    m_progPending = false;
    // "Verify After Programming": the state machine compares each page as
    // it programs it; here each block is read back and compared once its
    // last page's status has been read, so the setting never does nothing.
    auto verifyAfterProgram = [&](u32 b, u32* dieBlk) -> int {
        if (!m_bVerifyAfterProg)
            return 0;
        if (m_progPending && ProgStatusCheck())
            return OP_PROG_FAIL;
        return VerifyBlock_Std(img, b, dieBlk);
    };
    for (u32 b = img.beg_blk; b < end && result == 0; ++b) {
        if (m_flashApi_p->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!m_flashApi_p->BlockSelectedGet(1, static_cast<u32>(b + m_SectorOffset)))
            continue;
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        m_outsideDuts = BlocksOutsideDevice(phys, b);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (CheckDieExist(d, die) && SwitchToDie(d, die) &&
                (ProgramBlock_Std(img, b, dieBlk) || verifyAfterProgram(b, dieBlk)))
                result = OP_PROG_FAIL;
        }
        m_outsideDuts = 0;
    }
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = OP_PROG_FAIL;
    if (result == 0)
        m_bProgPassDone = 1;
    return result;
}

int StdNand::ProgramBlock_Std(ImagePageInfo& img, u32 blk, u32* phys)
{
    CheckBlockFreePages(img, blk);
    int result = 0;
    int polls = static_cast<int>(m_devParms_p->prog_polls);
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        if (SkipPageAsFree(blk, p))
            continue;
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
        u8 m = PageDataFetch(img, blk, p, mode, data, words);
        if (!m)
            continue;

        ImageBBMarkCheck(words, data, mode, blk, p);

        // The previous page's status is read on every socket that took it,
        // before this page narrows the socket set.
        result = GetProgResult(blk, phys, p);
        if (result)
            break;
        if (m != 0xF)
            SetDutsState(m);
        if (BlkAddSet(0x80, false, blk, phys, p, polls, false)) {
            if (m != 0xF)
                SetDutsState(0xFF);
            return OP_TIMEOUT;
        }
        if (mode == BadBlockMgr::DATA_MODE_GANG)
            PageProgramGang(data[0], words);
        else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
            PageProgramSet(data, words);
        CmdCycle(0x10);
        IdleLoop(10);
        m_progPending = true;
        m_progPendingBlk = blk;
        m_progPendingPage = p;
        if (m_devParms_p->nand_flags & NAND_STATUS_PER_PAGE)
            result = GetProgResult(blk, phys, p);
        if (m != 0xF)
            SetDutsState(0xFF);
    }
    return result;
}

u16 StdNand::ProgStatusPoll(bool delayFirst)
{
    u16 expect = static_cast<u16>(m_readyBit | 0x80);
    CompareDataSet(expect);
    CompareMaskSet(static_cast<u16>(~(m_readyBit | 0x81)));
    if (delayFirst && m_uSdelayBusyPoll > 0)
        IdleLoop(m_uSdelayBusyPoll * 10);
    CmdCycle(0x70);
    int polls = static_cast<int>(m_devParms_p->prog_polls);
    if (polls <= 0)
        return 0;
    u16 mask = 0;
    for (int k = 0; k < polls; ++k) {
        mask = GangRead() & 0xF;
        if (!mask)
            return 0;
        if (m_devParms_p->ctrl_flags & CTRL_REPEAT_CMD)
            CmdCycle(0x70);
        IdleLoop(10);
    }
    return mask;
}

int StdNand::GetProgResult(u32 blk, u32* /*phys*/, u32 page)
{
    u16 mask = PlainPath() ? ProgStatusPoll(true) : m_hw_p->SM_ProgData_GetResult();
    // A failure belongs to the page programmed last, not to the one about
    // to be programmed.
    u32 fb = m_progPending ? m_progPendingBlk : blk;
    u32 fp = m_progPending ? m_progPendingPage : page;
    m_progPending = false;
    if (!mask)
        return 0;
    dbgprintf("Program fail, log_blk %d, page %d\n", static_cast<int>(fb), static_cast<int>(fp));
    bool left = MisCompare(PROGRAM, static_cast<u8>(mask & 0xFF), DeviceAddrCompute(fb, fp),
                           static_cast<u16>(m_readyBit | 0x80));
    return left ? 0 : OP_PROG_FAIL;
}

int StdNand::ProgStatusCheck()
{
    u16 mask = ProgStatusPoll(false);
    u32 addr = m_progPending ? DeviceAddrCompute(m_progPendingBlk, m_progPendingPage) : 0;
    m_progPending = false;
    if (!mask)
        return 0;
    bool left = MisCompare(PROGRAM, static_cast<u8>(mask & 0xFF), addr,
                           static_cast<u16>(m_readyBit | 0x80));
    return left ? 0 : OP_PROG_FAIL;
}

u8 StdNand::PageDataFetch(ImagePageInfo& img, u32 blk, u32 page, BadBlockMgr::DATA_MODE_E& mode,
                          u8** data, u32& words)
{
    words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, page);
    mode = BadBlockMgr::DATA_MODE_GANG;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        data[i] = nullptr;
    m_bb_mgr_p->PageDataGet(blk, page, mode, data, img);
    u8 m = CheckDutlife(mode, data) & 0xF;
    if (m && m_outsideDuts)
        m = static_cast<u8>((m == 0xF ? ActiveMask() : m) & ~m_outsideDuts & 0xF);
    return m;
}

u8 StdNand::CheckDutlife(BadBlockMgr::DATA_MODE_E mode, u8** data)
{
    if (mode == BadBlockMgr::DATA_MODE_GANG)
        return data[0] ? 0xFF : 0;
    int present = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (data[i])
            ++present;
    if (present == MAX_SOCKET_NUM)
        return 0xFF;
    if (present == 0)
        return 0;
    u8 active = static_cast<u8>(ActiveMask());
    u8 m = active;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if ((active & (1u << i)) && !data[i])
            m &= static_cast<u8>(~(1u << i));
    return m == active ? 0xFF : m;
}

int StdNand::CheckBlockFreePages(ImagePageInfo& img, u32 blk)
{
    if (s_lastCheckedBlk > blk) {
        ++s_lastCheckedBlk;
        return 1;
    }
    s_lastCheckedBlk = blk;
    // The tables have one entry per image block.
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || blk >= m_UserBlocks ||
        !m_pPageFreeStatus || !m_pBlockLastFreeSpaceBgnPage)
        return 1;
    for (u32 p = 0; p < m_PagesPerBlock; ++p) {
        u32 words = m_bb_mgr_p->NumWordsProgPerPageGet(blk, p);
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->PageDataGet(blk, p, mode, data, img);
        if (mode == BadBlockMgr::DATA_MODE_GANG && data[0])
            CheckPageFree(data[0], blk, p, static_cast<u16>(words));
    }
    if (m_bSkipLastFreeSpace) {
        for (u32 p = m_PagesPerBlock; p-- > 0;) {
            u32 n = blk * m_PagesPerBlock + p;
            if (!(m_pPageFreeStatus[n / 8] & (1u << (n % 8))))
                break;
            m_pBlockLastFreeSpaceBgnPage[blk] = static_cast<u16>(p);
        }
    }
    return 1;
}

int StdNand::CheckPageFree(u8* data, u32 blk, u32 page, u16 words)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || blk >= m_UserBlocks || !m_pPageFreeStatus)
        return 1;
    u16 count = static_cast<u16>(words * (m_DataWidth / 8));
    for (u32 k = 0; k < count; ++k)
        if (data[k] != 0xFF)
            return 1;
    u32 n = blk * m_PagesPerBlock + page;
    m_pPageFreeStatus[n / 8] |= static_cast<u8>(1u << (n % 8));
    return 1;
}

bool StdNand::SkipPageAsFree(u32 blk, u32 page)
{
    if ((!m_bSkipFreePages && !m_bSkipLastFreeSpace) || blk >= m_UserBlocks || !m_pPageFreeStatus ||
        !m_pBlockLastFreeSpaceBgnPage)
        return false;
    if (m_bSkipFreePages) {
        u32 n = blk * m_PagesPerBlock + page;
        return (m_pPageFreeStatus[n / 8] & (1u << (n % 8))) != 0;
    }
    return page >= m_pBlockLastFreeSpaceBgnPage[blk];
}

void StdNand::PageProgramSet(u8** data, u32 words)
{
    bool wide = m_DataWidth == 16;
    for (u32 j = 0; j < words; ++j) {
        for (int k = 0; k < MAX_SOCKET_NUM; ++k) {
            u16 v = 0;
            if (data[k])
                v = wide ? static_cast<u16>(data[k][2 * j] << 8 | data[k][2 * j + 1]) : data[k][j];
            platform::reg_write16(m_sktDataReg[k], v);
        }
        u16 enable = platform::reg_read16(m_sktEnableReg);
        platform::reg_write16(m_sktEnableReg, 0xFFFF);
        GangWrite(0);
        platform::reg_write16(m_sktEnableReg, enable);
        for (int k = 0; k < MAX_SOCKET_NUM; ++k)
            platform::reg_write16(m_sktDataReg[k], 0);
    }
}
