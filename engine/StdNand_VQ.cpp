// The fast combined program-and-verify path: the image streams from the
// host's mass storage into the FPGA page RAM and the page state machine
// programs or compares each page on every socket, while the engine supplies
// the address sets, collects the failing sockets and keeps the stream and
// the pages in step.
#include <cstdint>
#include <cstring>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Runtime.h"

namespace {

const char* const kFile = "stdnand_vq";

// Bytes from the stream position that the host has in the page RAM before a
// pass starts.
constexpr int PRIMED_BYTES = 0x2000;
constexpr int SECTOR_BYTES = 512;

// The page-RAM counters of one pass, in the page RAM's (unwrapped) address
// space.
struct VqStream {
    NANDHardwareAPI* hw;
    int loadedUpTo;
    int neededUpTo;
    int sectors;  // 512-byte sectors loaded in this pass
    u32 pageAddr;

    // Makes the page RAM hold everything up to neededUpTo + bytes.
    void need(u32 bytes, const char* assertText)
    {
        neededUpTo += static_cast<int>(bytes);
        if (loadedUpTo >= neededUpTo)
            return;
        int n = (neededUpTo - loadedUpTo + SECTOR_BYTES - 1) / SECTOR_BYTES;
        if (n <= 0) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, assertText);
            return;
        }
        hw->SD_MassStorageWaitDone();
        hw->SD_MassStorageLoad(n);
        loadedUpTo += n * SECTOR_BYTES;
        sectors += n;
    }

    // Lets one block of the stream pass through the page RAM without a run,
    // so the pages after it stay in step (the copies feed the FPGA's
    // running counts on a first pass).
    void pass(u32 pagesPerBlock, u32 pageBytes, u8* scratch, bool counts)
    {
        const char* text = "assert failed: nNumPages_MS>0";
        need(pageBytes, text);
        for (u32 p = 0; p < pagesPerBlock; ++p) {
            if (p + 1 < pagesPerBlock)
                need(pageBytes, text);
            hw->VQ_CopyBRAMBuffer(scratch, pageBytes, pageAddr, counts);
            pageAddr += pageBytes;
        }
    }
};

}  // namespace

int StdNand::VQ_Seek(u64 pos, int& loadedUpTo, int& neededUpTo, int& spare, u32& pageAddr)
{
    m_hw_p->SD_MassStorageWaitDone();
    u32 status[2] = {0xFFFFFFFFu, 0xFFFFFFFFu};
    u64 where = 0, extra = 0;
    m_flashApi_p->MassStorageCtl(1, status, &where, &extra);
    if (status[0] != 0 || status[1] != 1) {
        Fail(ERR_LAYOUT, __LINE__, nullptr);
        return 1;
    }
    if (where != pos) {
        dbgprintf("StdNand::PV_VQ: runnning Seek\n");
        u32 args[2] = {0, 1};
        u64 to = pos, none = 0;
        if (!m_flashApi_p->MassStorageCtl(3, args, &to, &none)) {
            Fail(ERR_STREAM_SEEK, __LINE__, nullptr);
            return 1;
        }
    }
    loadedUpTo = PRIMED_BYTES;
    neededUpTo = 0;
    pageAddr = 0;
    spare = 0;
    if (m_hw_p->VQ_MassStorageGetCurrentBRAMBuffer() == 1) {
        loadedUpTo += PRIMED_BYTES;
        neededUpTo += PRIMED_BYTES;
        pageAddr += PRIMED_BYTES;
    }
    m_hw_p->SD_MassStorageWaitDone();
    m_hw_p->VQ_MassStorageSetAddrWrapMode(1);
    m_hw_p->VQ_MassStorageSetBRAMAddr(static_cast<u32>(loadedUpTo));
    return 1;
}

int StdNand::CreatePseudoImagePageInfo(ImagePageInfo& w, int blk, int page)
{
    u8* buf = static_cast<u8*>(m_flashApi_p->Malloc(m_PageBytes));
    if (!buf) {
        Fail(ERR_ASSERT, __LINE__, "assert failed: impi.beg_data_p != NULL");
        return 0;
    }
    std::memset(buf, 0xDE, m_PageBytes);
    u64 off = static_cast<u64>(m_PageBytes) *
              (static_cast<u64>(blk) * m_PagesPerBlock + static_cast<u64>(page));
    dbgprintf("blk_idx = #%d page_idx = #%d i = 0x%X\n", blk, page, static_cast<u32>(off));
    w.beg_data_p = buf;
    w.end_data_p = buf + m_PageBytes - 1;
    w.img_offset_lo = static_cast<u32>(off);
    w.img_offset_hi = static_cast<u32>(off >> 32);
    w.stream_offset = off;
    w.beg_blk = static_cast<u32>(blk);
    w.num_blks = 1;
    w.data_src = 1;
    w.host_flag0 = 0;
    w.host_flag1 = 1;
    w.host_flag2 = 1;
    w.host_flag3 = 1;
    w.host_flag4 = 0;
    return 1;
}

void StdNand::DestroyPseudoImagePageInfo(ImagePageInfo& w)
{
    if (!w.beg_data_p)
        return;
    u32 head = 0, tail = 0;
    while (head < m_PageBytes && w.beg_data_p[head] == 0xDE)
        ++head;
    while (tail < m_PageBytes && w.beg_data_p[m_PageBytes - 1 - tail] == 0xDE)
        ++tail;
    // The buffer goes back to the host before the report, which does not
    // return.
    m_flashApi_p->Free(w.beg_data_p);
    w.beg_data_p = nullptr;
    w.end_data_p = nullptr;
    if (head >= 8 || tail >= 8)
        Fail(ERR_LAYOUT, __LINE__, "VQ not compatible with this BBM\n");
}

// One pass of the fast path over an image window, in the order it runs:
// choose the operation, position the stream, ready the devices, run every
// block of the window through the page RAM, stream the rest of a first
// pass, then leave the loader as the next pass expects it.
class VqPass : private AlgorithmTypes {
public:
    VqPass(StdNand& engine, ImagePageInfo& img, DEV_OP_E op)
        : e(engine),
          api(engine.m_flashApi_p),
          hw(engine.m_hw_p),
          img(img),
          op(op),
          pb(engine.m_PageBytes)
    {}
    int Run();

private:
    bool OpChoose();
    void WindowLimit();
    void StreamStart();
    void DevicesReady();
    void BlockRun(u32 b);
    u32 BlockAllowance(u32 b);
    void DieRun(u32 b, u32* dieBlk, u32 notCompared);
    bool PageRun(u32 b, u32 p, u32* dieBlk, u32 notCompared);
    bool PageDataCheck(u32 b, u32 p, BadBlockMgr::DATA_MODE_E mode, u32 words);
    bool RunCollect(u32 b, u32 page, const char* text);
    bool Report(DEV_OP_E what, u16 failing, u32 b, u32 page, const char* text);
    // "Verify After Programming" on a program pass: each run compares the
    // page it programmed, as on the state-machine path.
    bool VerifiesAsItPrograms() const { return op == PROGRAM && e.m_bVerifyAfterProg; }
    void Lost(int code);
    bool StreamPast(bool counts);
    bool StreamComplete();
    int Finish();

    StdNand& e;
    FlashProgAPI* api;
    NANDHardwareAPI* hw;
    ImagePageInfo& img;
    const DEV_OP_E op;
    const u32 pb;  // page bytes, main and spare
    int failCode = OP_PROG_FAIL;
    const char* label = "";
    u32 winEnd = 0;  // the window as the host gave it
    u32 end = 0;     // ... limited by the scheme's block count
    u64 winOffset = 0;
    u64 start = 0;
    // The first pass over this part of the stream since power-up: it
    // streams the whole window whatever the devices do.
    bool newPos = false;
    VqStream s = {nullptr, 0, 0, 0, 0};
    int result = 0;
    // A failure that leaves no socket on a first pass: the pass still
    // streams the whole window, then ends with it.
    int lateResult = 0;
    u32 b = 0;  // the block the pass has reached
    // Blocks the pass does not run still go through the page RAM; the
    // copies land in a page of the engine's own, taken when first needed.
    u8* scratch = nullptr;
    // Within a die: the page buffer the next page uses, and the started
    // run whose result is still to be collected.
    bool second = false;
    bool runPending = false;
    u32 runPage = 0;
};

// Step 1: the operation's failure code and label.
bool VqPass::OpChoose()
{
    switch (op) {
    case PROGRAM:
        failCode = OP_PROG_FAIL;
        label = "Program";
        return true;
    case VERIFY:
        failCode = OP_VERIFY_FAIL;
        label = "Verify ";
        return true;
    case BLANKCHECK:
        failCode = OP_VERIFY_FAIL;
        label = "Blank  ";
        return true;
    default:
        e.Fail(ERR_ASSERT, __LINE__, "assert failed: op");
        return false;
    }
}

// Step 1: the window's end, limited by the blocks the scheme programs (or
// reads, for a read-back verify).
void VqPass::WindowLimit()
{
    winEnd = img.beg_blk + img.num_blks;
    end = winEnd;
    int* cur = api->CurrentOpGet();
    u32 n =
        (cur && *cur == 13) ? e.m_bb_mgr_p->NumBlocksReadGet() : e.m_bb_mgr_p->NumBlocksProgGet();
    if (n < end)
        end = n;
    dbgprintf("StdNand::PV_VQ runs blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(end - 1));
}

// Step 2: where the pass starts in the stream, and the stream put there.
void VqPass::StreamStart()
{
    winOffset = static_cast<u64>(img.img_offset_hi) << 32 | img.img_offset_lo;
    start = img.stream_offset != ~0ull ? img.stream_offset : winOffset;
    newPos = start != e.m_vqStreamPos;
    s.hw = hw;
    e.VQ_Seek(start, s.loadedUpTo, s.neededUpTo, s.sectors, s.pageAddr);
}

// Step 3: the devices reset and enabled, the state machine cleared.
void VqPass::DevicesReady()
{
    result = e.ResetDevice() ? OP_PROG_FAIL : 0;
    e.CeLow();
    if (api->SysEvtChk())
        result = OP_ABORTED;
    if (img.beg_blk < end)
        dbgprintf("StdNand::%s_VQ() blk %d to %d\n", label, static_cast<int>(img.beg_blk),
                  static_cast<int>(end - 1));
    hw->SM_Clear();
    if (VerifiesAsItPrograms())
        hw->SM_SetInterleavedVerify(true);
}

// A failure report that left no socket: the end of a later pass, or of a
// first pass once it has streamed the window.
void VqPass::Lost(int code)
{
    if (!newPos)
        result = code;
    else if (!lateResult)
        lateResult = code;
}

bool VqPass::StreamPast(bool counts)
{
    if (!scratch)
        scratch = static_cast<u8*>(api->Malloc(pb));
    if (!scratch) {
        e.Fail(ERR_GENERAL, __LINE__, "No Enough Memory!");
        return false;
    }
    s.pass(e.m_PagesPerBlock, pb, scratch, counts);
    return true;
}

// Step 4.2: a verify's bit-error allowance and block budgets; answers the
// spare words left out of the compare.
u32 VqPass::BlockAllowance(u32 blk)
{
    BadBlockMgr* bbm = e.m_bb_mgr_p;
    u32 perSector = static_cast<u32>(bbm->ErrorBitsAllowedPerSector(static_cast<int>(blk)));
    e.m_errBitsInForce = perSector <= e.m_errBitsPerPage ? perSector : e.m_errBitsPerPage;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        e.m_blkErrBudget[i] =
            static_cast<u32>(bbm->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk)));
    return bbm->QueryExpOnChipECCState(static_cast<int>(blk)) ? e.m_PageSpareSize : 0;
}

// Step 4: one logical block on every die that holds it.
void VqPass::BlockRun(u32 blk)
{
    u32 notCompared = 0;
    if (op == VERIFY)
        notCompared = BlockAllowance(blk);
    else if (VerifiesAsItPrograms())
        BlockAllowance(blk);
    u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
    e.BlockNumTranslate(blk, phys, dieBlk, die);
    e.m_outsideDuts = e.BlocksOutsideDevice(phys, blk);
    e.SetChipECC(e.QueryExpOnChipECCState(static_cast<int>(blk)));
    for (u32 d = 0; d < e.m_dieCount && result == 0; ++d) {
        if (e.CheckDieExist(d, die) && e.SwitchToDie(d, die))
            DieRun(blk, dieBlk, notCompared);
    }
    e.m_outsideDuts = 0;
}

// Step 4.4: the pages of a block on one die, each started while the
// stream brings in the next; the last run collected at the end.
void VqPass::DieRun(u32 blk, u32* dieBlk, u32 notCompared)
{
    e.GangRead();
    hw->SM_SetSwitchMask(2, 0);
    e.CompareMaskSet(e.m_BBMarkDefMask);
    s.need(pb, "assert failed: nNumPages_MS > 0");
    second = false;
    runPending = false;
    for (u32 p = 0; p < e.m_PagesPerBlock && result == 0; ++p) {
        if (!PageRun(blk, p, dieBlk, notCompared))
            break;
    }
    if (result == 0 && runPending &&
        !RunCollect(blk, runPage, "Final Prog/Verify fail @ blk %d, page %d\n"))
        Lost(failCode);
    hw->SM_ResetSwitchMask();
}

// Steps 4.4.3-4.4.4: the scheme hands a whole page, and on this path either
// the image page itself or per-socket pages that do not come from the
// stream.
bool VqPass::PageDataCheck(u32 blk, u32 p, BadBlockMgr::DATA_MODE_E mode, u32 words)
{
    if (words != e.m_PageWords) {
        e.Fail(ERR_GENERAL, __LINE__, "VQ des not support  partial page yet\n");
        result = failCode;
        return false;
    }
    if (mode == BadBlockMgr::DATA_MODE_GANG)
        return true;
    if (mode != BadBlockMgr::DATA_MODE_PER_DUT) {
        e.Fail(ERR_GENERAL, __LINE__, nullptr);
        result = failCode;
        return false;
    }
    ImagePageInfo pw;
    std::memset(&pw, 0, sizeof pw);
    e.CreatePseudoImagePageInfo(pw, static_cast<int>(blk), static_cast<int>(p));
    BadBlockMgr::DATA_MODE_E pmode = mode;
    u8* other[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
    e.m_bb_mgr_p->PageDataGet(blk, p, pmode, other, pw);
    e.DestroyPseudoImagePageInfo(pw);
    return true;
}

// Step 4.4.2-4.4.8: one page. false = the block ends here.
bool VqPass::PageRun(u32 blk, u32 p, u32* dieBlk, u32 notCompared)
{
    if (p + 1 < e.m_PagesPerBlock)
        s.need(pb, "assert failed: nNumPages_MS > 0");
    u32 words;
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    u8 m = e.PageDataFetch(img, blk, p, mode, data, words);
    if (!PageDataCheck(blk, p, mode, words))
        return false;
    if (mode == BadBlockMgr::DATA_MODE_GANG) {
        u64 off = static_cast<u64>(pb) * (static_cast<u64>(blk) * e.m_PagesPerBlock + p);
        std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data[0]);
        std::uintptr_t beg = reinterpret_cast<std::uintptr_t>(img.beg_data_p);
        if (off < winOffset || at < beg || static_cast<u64>(at - beg) != off - winOffset) {
            dbgprintf("This special BBM might can't run with VQ\n");
            e.Fail(ERR_GENERAL, __LINE__, "buf_p != data_pp[0]");
            result = failCode;
            return false;
        }
    }
    u32 addr[5];
    e.GenerateDevAddr(dieBlk, p, addr);
    hw->SM_SetNandAddr(addr, second);
    if (runPending) {
        runPending = false;
        if (!RunCollect(blk, runPage, "Prog/Verify fail @ blk %d, page %d\n"))
            Lost(failCode);
    }
    if (result)
        return false;
    if (m) {
        if (m != 0xF)
            e.SetDutsState(m);
        if (mode == BadBlockMgr::DATA_MODE_GANG) {
            hw->VQ_StartOp(op, words - notCompared, s.pageAddr, true, newPos, second);
            runPending = true;
            runPage = p;
        } else {
            int r = op == PROGRAM ? e.SmProgramPerDut(blk, dieBlk, p, data, words, 0)
                                  : e.SmVerifyPerDut(blk, dieBlk, p, data, words - notCompared, 0);
            if (r)
                Lost(r);
        }
        if (m != 0xF)
            e.SetDutsState(0xFF);
    }
    s.pageAddr += pb;
    second = !second;
    return true;
}

// Step 4.4.6: the run of an earlier page, reported under that page. false =
// no socket is left.
bool VqPass::RunCollect(u32 blk, u32 page, const char* text)
{
    if (VerifiesAsItPrograms()) {
        // A program whose status failed first, then the compare of the
        // sockets that programmed, with the bit-error allowance.
        u16 failed = hw->SM_ProgData_GetResult();
        if (failed)
            return Report(PROGRAM, failed, blk, page, text);
        u16 differ = hw->SM_VerData_GetResult();
        if (differ)
            differ = e.ProcessVerifyBitFail(blk, page, differ, nullptr);
        return Report(VERIFY, differ, blk, page, text);
    }
    u16 failing = hw->SM_VerData_GetResult();
    if (failing && op == VERIFY)
        failing = e.ProcessVerifyBitFail(blk, page, failing, nullptr);
    return Report(op, failing, blk, page, text);
}

bool VqPass::Report(DEV_OP_E what, u16 failing, u32 blk, u32 page, const char* text)
{
    if (!failing)
        return true;
    dbgprintf(text, static_cast<int>(blk), static_cast<int>(page));
    return api->MisCompare(what, static_cast<u8>(failing & 0xFF),
                           StdNand::DeviceAddrCompute(blk, page), 0);
}

// Step 5: a first pass over this part of the stream takes it to the
// window's end, also when the pass stopped early or the scheme ends before.
bool VqPass::StreamComplete()
{
    if (!newPos || b >= winEnd)
        return true;
    dbgprintf("StdNand::%s_VQ() blk %d to %d - Calc CRC\n", label, static_cast<int>(b),
              static_cast<int>(winEnd - 1));
    for (; b < winEnd; ++b) {
        if (!StreamPast(true))
            return false;
        if (s.loadedUpTo != s.neededUpTo)
            e.Fail(ERR_ASSERT, __LINE__,
                   "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
    }
    return true;
}

// Steps 6-8: the loader back in its resting state, the host's stream moved
// past what was loaded, and the closing status check and reset.
int VqPass::Finish()
{
    if (scratch)
        api->Free(scratch);
    hw->SD_MassStorageWaitDone();
    hw->VQ_MassStorageSetAddrWrapMode(0);
    hw->SD_MassStorageSetNumPages(16);
    hw->SM_ResetSwitchMask();
    if (VerifiesAsItPrograms())
        hw->SM_SetInterleavedVerify(false);
    e.m_vqStreamPos = start;
    if (s.sectors > 0) {
        u32 args[2] = {0, 1};
        u64 upTo = start + static_cast<u64>(s.sectors) * SECTOR_BYTES, none = 0;
        api->MassStorageCtl(2, args, &upTo, &none);
    }
    if (result == 0)
        result = lateResult;
    if (result == 0)
        result = e.ProgStatusCheck();
    if (e.ResetDevice())
        result = OP_PROG_FAIL;
    return result;
}

int VqPass::Run()
{
    if (!OpChoose())
        return OP_PROG_FAIL;
    WindowLimit();
    StreamStart();
    DevicesReady();
    for (b = img.beg_blk; b < end && result == 0; ++b) {
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!api->BlockSelectedGet(1, b)) {
            if (!StreamPast(newPos))
                return failCode;
            continue;
        }
        BlockRun(b);
    }
    if (!StreamComplete())
        return failCode;
    return Finish();
}

int StdNand::PV_VQ(ImagePageInfo& img, DEV_OP_E op)
{
    VqPass pass(*this, img, op);
    return pass.Run();
}
