// Program, verify and blank check on the FPGA page state machine. The
// state machine runs one page on every socket while the processor sets up
// the next page in the other address set and page buffer; each run's result
// is collected just before the next run starts. Pages that differ per socket
// are done by the processor between runs.
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Runtime.h"
#include "platform/RegisterBus.h"

namespace {

// Address set `second` for page `page` of each socket's block; a gang page's
// data into the page buffer of the same number.
void PageSetUp(StdNand& engine, NANDHardwareAPI* hw, u32* phys, u32 page, u8* gang, u32 bytes,
               bool second)
{
    u32 addr[5];
    engine.GenerateDevAddr(phys, page, addr);
    hw->SM_SetNandAddr(addr, second);
    if (gang)
        hw->CopyData2BRAM(gang, second, bytes);
}

}  // namespace

void StdNand::ImageBBMarkCheck(u32 words, u8** data, BadBlockMgr::DATA_MODE_E mode, u32 blk,
                               u32 page)
{
    if (!m_bCheckBBMarkInData || m_bProgPassDone)
        return;
    int np = GetBBMarkPages(static_cast<int>(blk));
    for (int j = 0; j < np; ++j) {
        if (static_cast<u32>(GetRealBBMarkPage(static_cast<int>(blk), j)) != page)
            continue;
        u16* pattern = nullptr;
        if (m_bb_mgr_p->HasSpecialBBmark())
            pattern = m_bb_mgr_p->GetSpecialBBmark();
        else if (m_DataWidth == 16 && words < 1024)
            pattern = default_BBmark_16bitsmallpage;
        CheckImageBadBlkmark(words, data, mode, blk, page, pattern);
        return;
    }
}

int StdNand::SmProgramPerDut(u32 blk, u32* phys, u32 page, u8** data, u32 words, int dataInput)
{
    int polls = static_cast<int>(m_devParms_p->prog_polls);
    m_hw_p->SM_ResetSwitchMask();
    int result = 0;
    if (BlkAddSet(0x80, false, blk, phys, page, polls, false)) {
        // No socket is left to take the page.
        result = OP_TIMEOUT;
    } else {
        PageProgramSet(data, words);
        CmdCycle(0x10);
        IdleLoop(10);
        if (BusyWait(polls, PROGRAM, DeviceAddrCompute(blk, page), true)) {
            result = OP_TIMEOUT;
        } else {
            // No state-machine run carries this page's status: read it here.
            m_progPending = true;
            m_progPendingBlk = blk;
            m_progPendingPage = page;
            result = ProgStatusCheck();
        }
        // The state machine would have verified the page while programming
        // it; the processor does the same for a page it programmed itself.
        if (result == 0 && m_bVerifyAfterProg)
            result = SmVerifyPerDut(blk, phys, page, data, words, dataInput);
        if (result == OP_VERIFY_FAIL)
            result = OP_PROG_FAIL;
    }
    m_hw_p->SM_SetSwitchMask(2, dataInput);
    return result;
}

int StdNand::SmVerifyPerDut(u32 blk, u32* phys, u32 page, u8** data, u32 words, int dataInput)
{
    m_hw_p->SM_ResetSwitchMask();
    int result = ReadPageCommand(blk, phys, page);
    if (result == 0)
        result = PageVerifySet(blk, page, data, words);
    m_hw_p->SM_SetSwitchMask(2, dataInput);
    return result;
}

int StdNand::SmVerifyCollect(u32 blk, u32 page, u32 logPage)
{
    u16 failing = m_hw_p->SM_VerData_GetResult();
    if (failing)
        failing = ProcessVerifyBitFail(blk, page, failing, nullptr);
    if (!failing)
        return 0;
    dbgprintf("Verify fail, blk %d, page %d\n", static_cast<int>(blk), static_cast<int>(logPage));
    u16 expected = platform::reg_read16(m_compareAddr);
    return MisCompare(VERIFY, static_cast<u8>(failing & 0xFF), DeviceAddrCompute(blk, page), expected)
               ? 0
               : OP_VERIFY_FAIL;
}

int StdNand::Program_SM(ImagePageInfo& img)
{
    u32 end = img.beg_blk + img.num_blks;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    if (n < end)
        end = n;
    dbgprintf("StdNand::Program_SM() blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(end - 1));
    if (img.beg_blk >= end)
        return 0;
    FlashProgAPI* api = m_flashApi_p;
    int result = ResetDevice() ? OP_PROG_FAIL : 0;
    CeLow();
    if (api->SysEvtChk())
        result = OP_ABORTED;
    GangRead();
    m_hw_p->SM_Clear();
    m_hw_p->SM_SetInterleavedVerify(m_bVerifyAfterProg != 0);
    CompareMaskSet(m_BBMarkDefMask);
    m_progPending = false;
    for (u32 b = img.beg_blk; b < end && result == 0; ++b) {
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!api->BlockSelectedGet(1, b))
            continue;
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        m_outsideDuts = BlocksOutsideDevice(phys, b);
        m_hw_p->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (CheckDieExist(d, die) && SwitchToDie(d, die) && ProgramBlock_SM(img, b, dieBlk))
                result = OP_PROG_FAIL;
        }
        m_outsideDuts = 0;
    }
    m_hw_p->SM_ResetSwitchMask();
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = OP_PROG_FAIL;
    return result;
}

int StdNand::ProgramBlock_SM(ImagePageInfo& img, u32 blk, u32* phys)
{
    CheckBlockFreePages(img, blk);
    m_hw_p->SM_SetSwitchMask(2, 1);
    bool second = false;
    bool runPending = false;
    u32 bytesPerWord = m_DataWidth / 8u;
    int result = 0;
    // The program run of the page before: its status, and its compare when
    // the runs verify as they program.
    auto collect = [&](u32 page) {
        int r = GetProgResult(blk, phys, page);
        if (r == 0 && m_bVerifyAfterProg && SmVerifyCollect(m_progPendingBlk, m_progPendingPage, page))
            r = OP_PROG_FAIL;
        return r;
    };
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        if (SkipPageAsFree(blk, p))
            continue;
        u32 words;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[MAX_SOCKET_NUM];
        u8 m = PageDataFetch(img, blk, p, mode, data, words);
        if (!m)
            continue;
        ImageBBMarkCheck(words, data, mode, blk, p);

        PageSetUp(*this, m_hw_p, phys, p, mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : nullptr,
                  words * bytesPerWord, second);
        // The run before ends here, on the sockets that took it.
        if (runPending) {
            result = collect(p);
            runPending = false;
        }
        if (result)
            break;
        if (m != 0xF)
            SetDutsState(m);
        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            m_hw_p->SM_DataWriteBuff8(words, second);
            runPending = true;
            m_progPending = true;
            m_progPendingBlk = blk;
            m_progPendingPage = p;
        } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
            result = SmProgramPerDut(blk, phys, p, data, words, 1);
        }
        second = !second;
        if (m != 0xF)
            SetDutsState(0xFF);
    }
    if (result == 0 && runPending)
        result = collect(m_PagesPerBlock);
    m_hw_p->SM_ResetSwitchMask();
    return result;
}

int StdNand::Verify_SM(ImagePageInfo& img)
{
    u32 checked = m_PagesPerBlock / m_verifyStep;
    u32 end = img.beg_blk + img.num_blks;
    int* op = m_flashApi_p->CurrentOpGet();
    u32 n = (op && *op == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    if (n < end)
        end = n;
    dbgprintf("StdNand::Verify_SM() blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(end - 1));
    if (checked < m_PagesPerBlock)
        dbgprintf("StdNand::Verify_SM() - Verifying %d device pages per device block\n",
                  static_cast<int>(checked));
    if (img.beg_blk >= end)
        return 0;
    if (m_bVerifyAfterProg && op && *op == 10) {
        dbgprintf("%s - Skip separate Verify\n", "Verify After Programming");
        return 0;
    }
    FlashProgAPI* api = m_flashApi_p;
    int result = ResetDevice() ? OP_VERIFY_FAIL : 0;
    if (api->SysEvtChk())
        result = OP_ABORTED;
    GangRead();
    CeLow();
    m_hw_p->SM_Clear();
    m_hw_p->SM_SetSwitchMask(2, 1);
    CompareMaskSet(m_BBMarkDefMask);
    for (u32 b = img.beg_blk; b < end && result == 0; ++b) {
        if (!api->BlockSelectedGet(1, b))
            continue;
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        m_outsideDuts = BlocksOutsideDevice(phys, b);
        m_hw_p->SM_ResetSwitchMask();
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        m_hw_p->SM_SetSwitchMask(2, 1);
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (CheckDieExist(d, die) && SwitchToDie(d, die) && VerifyBlock_SM(img, b, dieBlk))
                result = OP_VERIFY_FAIL;
        }
        m_outsideDuts = 0;
    }
    m_hw_p->SM_ResetSwitchMask();
    if (ResetDevice())
        result = OP_VERIFY_FAIL;
    return result;
}

int StdNand::VerifyBlock_SM(ImagePageInfo& img, u32 blk, u32* phys)
{
    u32 perSector = static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk)));
    m_errBitsInForce = perSector <= m_errBitsPerPage ? perSector : m_errBitsPerPage;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        m_blkErrBudget[i] =
            static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk)));
    u32 notCompared = QueryExpOnChipECCState(static_cast<int>(blk)) ? m_PageSpareSize : 0;
    u32 checked = m_PagesPerBlock / m_verifyStep;
    u32 bytesPerWord = m_DataWidth / 8u;
    bool second = false;
    // The page whose compare run is in progress; only a started run has a
    // result to collect.
    bool runPending = false;
    u32 runPage = 0;
    int result = 0;
    for (u32 p = 0; p < checked && result == 0; ++p) {
        u32 words;
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[MAX_SOCKET_NUM];
        u8 m = PageDataFetch(img, blk, p, mode, data, words);
        if (!m)
            continue;
        u32 count = words > notCompared ? words - notCompared : 0;
        PageSetUp(*this, m_hw_p, phys, p, mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : nullptr,
                  words * bytesPerWord, second);
        if (runPending) {
            result = SmVerifyCollect(blk, runPage, p);
            runPending = false;
            if (result)
                break;
        }
        if (m != 0xF)
            SetDutsState(m);
        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            m_hw_p->SM_DataCompareBuff8(count, second, true);
            runPending = true;
            runPage = p;
        } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
            result = SmVerifyPerDut(blk, phys, p, data, count, 1);
        }
        second = !second;
        if (m != 0xF)
            SetDutsState(0xFF);
    }
    if (result == 0 && runPending)
        result = SmVerifyCollect(blk, runPage, checked);
    return result;
}

int StdNand::BlankCheck_SM()
{
    dbgprintf("StdNand::BlankCheck_SM()\n");
    FlashProgAPI* api = m_flashApi_p;
    u32 n = m_bb_mgr_p->NumBlocksProgGet();
    ImagePageInfo window;
    u8* buffer;
    if (!BlankCheckWindowInit(window, &buffer))
        return OP_BLANK_FAIL;
    bool disturb = buffer != nullptr;
    u32 checked = m_PagesPerBlock / m_verifyStep;
    if (checked < m_PagesPerBlock)
        dbgprintf("StdNand::BlankCheck_SM() - Checking %d device pages per device block\n",
                  static_cast<int>(checked));
    u32 bytesPerWord = m_DataWidth / 8u;
    int result = ResetDevice() ? OP_BLANK_FAIL : 0;
    if (result == 0 && api->SysEvtChk())
        result = OP_ABORTED;
    if (result == 0) {
        GangRead();
        CeLow();
        m_hw_p->SM_Clear();
        m_hw_p->SM_SetSwitchMask(2, 1);
        CompareMaskSet(m_BBMarkDefMask);
        u32 bytes = m_PageWords * bytesPerWord;
        u8* erased = static_cast<u8*>(api->Malloc(bytes + 10));
        if (!erased) {
            if (buffer)
                api->Free(buffer);
            Fail(ERR_GENERAL, __LINE__, "No Enough Memory!");
            return OP_BLANK_FAIL;
        }
        std::memset(erased, 0xFF, bytes + 10);
        m_hw_p->CopyData2BRAM(erased, false, bytes);
        api->Free(erased);
        GangRead();
        CeLow();
        m_hw_p->SM_Clear();
        m_hw_p->SM_SetSwitchMask(2, 1);
        CompareMaskSet(m_BBMarkDefMask);
    }
    for (u32 b = 0; b < n && result == 0; ++b) {
        if (!api->BlockSelectedGet(1, b))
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
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        u8 outside = BlocksOutsideDevice(phys, b);
        if (outside)
            m = static_cast<u8>((m == 0xF ? ActiveMask() : m) & ~outside & 0xF);
        if (!m)
            continue;
        if (m != 0xF && !SetDutsState(m)) {
            SetDutsState(0xFF);
            continue;
        }
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            for (u32 p = 0; p < checked; ++p) {
                u32 addr[5];
                GenerateDevAddr(dieBlk, p, addr);
                m_hw_p->SM_SetNandAddr(addr, false);
                m_hw_p->SM_DataCompareBuff8(m_PageWords, false, true);
                u16 failing = m_hw_p->SM_VerData_GetResult();
                if (!failing)
                    continue;
                dbgprintf("BlankCheck fail, blk %d, page %d\n", static_cast<int>(b),
                          static_cast<int>(p));
                if (!MisCompare(BLANKCHECK, static_cast<u8>(failing & 0xFF), DeviceAddrCompute(b, p),
                                0xFFFF)) {
                    result = OP_BLANK_FAIL;
                    break;
                }
            }
        }
        if (m != 0xF)
            SetDutsState(0xFF);
    }
    m_hw_p->SM_ResetSwitchMask();
    if (ResetDevice())
        result = OP_BLANK_FAIL;
    if (buffer)
        api->Free(buffer);
    return result;
}
