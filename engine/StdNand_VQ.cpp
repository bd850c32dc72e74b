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

int StdNand::PV_VQ(ImagePageInfo& img, DEV_OP_E op)
{
    int failCode;
    const char* label;
    switch (op) {
    case PROGRAM:
        failCode = OP_PROG_FAIL;
        label = "Program";
        break;
    case VERIFY:
        failCode = OP_VERIFY_FAIL;
        label = "Verify ";
        break;
    case BLANKCHECK:
        failCode = OP_VERIFY_FAIL;
        label = "Blank  ";
        break;
    default:
        Fail(ERR_ASSERT, __LINE__, "assert failed: op");
        return OP_PROG_FAIL;
    }
    FlashProgAPI* api = m_flashApi_p;
    u32 winEnd = img.beg_blk + img.num_blks;
    u32 end = winEnd;
    int* cur = api->CurrentOpGet();
    u32 n = (cur && *cur == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    if (n < end)
        end = n;
    dbgprintf("StdNand::PV_VQ runs blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(end - 1));

    u64 winOffset = static_cast<u64>(img.img_offset_hi) << 32 | img.img_offset_lo;
    u64 start = img.stream_offset != ~0ull ? img.stream_offset : winOffset;
    bool newPos = start != m_vqStreamPos;
    VqStream s = {m_hw_p, 0, 0, 0, 0};
    VQ_Seek(start, s.loadedUpTo, s.neededUpTo, s.sectors, s.pageAddr);

    int result = ResetDevice() ? OP_PROG_FAIL : 0;
    CeLow();
    if (api->SysEvtChk())
        result = OP_ABORTED;
    if (img.beg_blk < end)
        dbgprintf("StdNand::%s_VQ() blk %d to %d\n", label, static_cast<int>(img.beg_blk),
                  static_cast<int>(end - 1));
    m_hw_p->SM_Clear();

    const u32 pb = m_PageBytes;
    const char* loadText = "assert failed: nNumPages_MS > 0";
    // Blocks the pass does not run still go through the page RAM; the
    // copies land in a page of the engine's own, taken when first needed.
    u8* scratch = nullptr;
    auto streamPast = [&](bool counts) {
        if (!scratch)
            scratch = static_cast<u8*>(api->Malloc(pb));
        if (!scratch) {
            Fail(ERR_GENERAL, __LINE__, "No Enough Memory!");
            return false;
        }
        s.pass(m_PagesPerBlock, pb, scratch, counts);
        return true;
    };
    // A failure that leaves no socket on a first pass: the pass still
    // streams the whole window, then ends with it.
    int lateResult = 0;
    u32 b = img.beg_blk;
    for (; b < end && result == 0; ++b) {
        if (api->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        if (!api->BlockSelectedGet(1, b)) {
            if (!streamPast(newPos))
                return failCode;
            continue;
        }
        u32 notCompared = 0;
        if (op == VERIFY) {
            u32 perSector =
                static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(b)));
            m_errBitsInForce = perSector <= m_errBitsPerPage ? perSector : m_errBitsPerPage;
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                m_blkErrBudget[i] = static_cast<u32>(
                    m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(b)));
            notCompared = m_bb_mgr_p->QueryExpOnChipECCState(static_cast<int>(b)) ? m_PageSpareSize : 0;
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        m_outsideDuts = BlocksOutsideDevice(phys, b);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die))
                continue;
            GangRead();
            m_hw_p->SM_SetSwitchMask(2, 0);
            CompareMaskSet(m_BBMarkDefMask);
            s.need(pb, loadText);
            bool second = false;
            bool runPending = false;
            u32 runPage = 0;
            // The run of the page before: 0, or no socket left.
            auto collect = [&](u32 page, const char* text) {
                u16 failing = m_hw_p->SM_VerData_GetResult();
                if (failing && op == VERIFY)
                    failing = ProcessVerifyBitFail(b, page, failing, nullptr);
                if (!failing)
                    return true;
                dbgprintf(text, static_cast<int>(b), static_cast<int>(page));
                return api->MisCompare(op, static_cast<u8>(failing & 0xFF), DeviceAddrCompute(b, page),
                                       0);
            };
            for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
                if (p + 1 < m_PagesPerBlock)
                    s.need(pb, loadText);
                u32 words;
                BadBlockMgr::DATA_MODE_E mode;
                u8* data[MAX_SOCKET_NUM];
                u8 m = PageDataFetch(img, b, p, mode, data, words);
                if (words != m_PageWords) {
                    Fail(ERR_GENERAL, __LINE__, "VQ des not support  partial page yet\n");
                    result = failCode;
                    break;
                }
                if (mode == BadBlockMgr::DATA_MODE_GANG) {
                    u64 off = static_cast<u64>(pb) * (static_cast<u64>(b) * m_PagesPerBlock + p);
                    std::uintptr_t at = reinterpret_cast<std::uintptr_t>(data[0]);
                    std::uintptr_t beg = reinterpret_cast<std::uintptr_t>(img.beg_data_p);
                    if (off < winOffset || at < beg || static_cast<u64>(at - beg) != off - winOffset) {
                        dbgprintf("This special BBM might can't run with VQ\n");
                        Fail(ERR_GENERAL, __LINE__, "buf_p != data_pp[0]");
                        result = failCode;
                        break;
                    }
                } else if (mode == BadBlockMgr::DATA_MODE_PER_DUT) {
                    ImagePageInfo pw;
                    std::memset(&pw, 0, sizeof pw);
                    CreatePseudoImagePageInfo(pw, static_cast<int>(b), static_cast<int>(p));
                    BadBlockMgr::DATA_MODE_E pmode = mode;
                    u8* other[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
                    m_bb_mgr_p->PageDataGet(b, p, pmode, other, pw);
                    DestroyPseudoImagePageInfo(pw);
                } else {
                    Fail(ERR_GENERAL, __LINE__, nullptr);
                    result = failCode;
                    break;
                }
                u32 addr[5];
                GenerateDevAddr(dieBlk, p, addr);
                m_hw_p->SM_SetNandAddr(addr, second);
                if (runPending) {
                    runPending = false;
                    if (!collect(runPage, "Prog/Verify fail @ blk %d, page %d\n")) {
                        if (!newPos)
                            result = failCode;
                        else if (!lateResult)
                            lateResult = failCode;
                    }
                }
                if (result)
                    break;
                if (m) {
                    if (m != 0xF)
                        SetDutsState(m);
                    if (mode == BadBlockMgr::DATA_MODE_GANG) {
                        m_hw_p->VQ_StartOp(op, words - notCompared, s.pageAddr, true, newPos, second);
                        runPending = true;
                        runPage = p;
                    } else {
                        int r = op == PROGRAM ? SmProgramPerDut(b, dieBlk, p, data, words, 0)
                                              : SmVerifyPerDut(b, dieBlk, p, data, words - notCompared, 0);
                        if (r && newPos) {
                            if (!lateResult)
                                lateResult = r;
                        } else if (r) {
                            result = r;
                        }
                    }
                    if (m != 0xF)
                        SetDutsState(0xFF);
                }
                s.pageAddr += pb;
                second = !second;
            }
            if (result == 0 && runPending &&
                !collect(runPage, "Final Prog/Verify fail @ blk %d, page %d\n")) {
                if (!newPos)
                    result = failCode;
                else if (!lateResult)
                    lateResult = failCode;
            }
            m_hw_p->SM_ResetSwitchMask();
        }
        m_outsideDuts = 0;
    }

    // A first pass over this part of the stream takes it to the window's
    // end, also when the pass stopped early or the scheme ends before.
    if (newPos && b < winEnd) {
        dbgprintf("StdNand::%s_VQ() blk %d to %d - Calc CRC\n", label, static_cast<int>(b),
                  static_cast<int>(winEnd - 1));
        for (; b < winEnd; ++b) {
            if (!streamPast(true))
                return failCode;
            if (s.loadedUpTo != s.neededUpTo)
                Fail(ERR_ASSERT, __LINE__,
                     "assert failed: nFillLevel_MassStorage == nRequiredFillLevel_MS");
        }
    }
    if (scratch)
        api->Free(scratch);

    m_hw_p->SD_MassStorageWaitDone();
    m_hw_p->VQ_MassStorageSetAddrWrapMode(0);
    m_hw_p->SD_MassStorageSetNumPages(16);
    m_hw_p->SM_ResetSwitchMask();
    m_vqStreamPos = start;
    if (s.sectors > 0) {
        u32 args[2] = {0, 1};
        u64 upTo = start + static_cast<u64>(s.sectors) * SECTOR_BYTES, none = 0;
        api->MassStorageCtl(2, args, &upTo, &none);
    }
    if (result == 0)
        result = lateResult;
    if (result == 0)
        result = ProgStatusCheck();
    if (ResetDevice())
        result = OP_PROG_FAIL;
    return result;
}
