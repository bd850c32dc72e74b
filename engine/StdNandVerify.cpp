// Verify on the plain path: every page read back from all sockets at once
// and compared with the scheme's page data, with the bit-error allowances.
#include <vector>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

namespace {

u32 BitsSet(u32 v)
{
    u32 n = 0;
    for (; v; v &= v - 1)
        ++n;
    return n;
}

// Bus words of a 16-bit device from the image's bytes, first byte high.
std::vector<u16> Words16(const u8* data, u32 words)
{
    std::vector<u16> w(words);
    for (u32 k = 0; k < words; ++k)
        w[k] = static_cast<u16>(data[2 * k] << 8 | data[2 * k + 1]);
    return w;
}

}  // namespace

int StdNand::Verify(ImagePageInfo& img)
{
    if (!m_bSchemeReady || !m_hw_p) {
        Fail(ERR_GENERAL, __LINE__, "Initialization failed");
        return OP_VERIFY_FAIL;
    }
    SwitchToDie(0, nullptr);
    int result = PlainPath() ? Verify_Std(img)
                 : (IsSupported(ALG_SUPPORT_FAST_PV, nullptr) && img.data_src == IMG_SRC_MASS_STORAGE)
                     ? PV_VQ(img, VERIFY)
                     : Verify_SM(img);
    if (result == 0 && m_otpInfo_p)
        result = VerifyOTP(img);
    if (result == 0 && ResetDevice())
        result = OP_VERIFY_FAIL;
    return result;
}

int StdNand::Verify_Std(ImagePageInfo& img)
{
    dbgprintf("StdNand::Verify() blk %d to %d\n", static_cast<int>(img.beg_blk),
              static_cast<int>(img.beg_blk + img.num_blks - 1));
    u32 end = img.beg_blk + img.num_blks;
    int* op = m_flashApi_p->CurrentOpGet();
    u32 n = (op && *op == 13) ? m_bb_mgr_p->NumBlocksReadGet() : m_bb_mgr_p->NumBlocksProgGet();
    if (n < end)
        end = n;
    CeLow();
    int result = 0;
    for (u32 b = img.beg_blk; b < end && result == 0; ++b) {
        if (!m_flashApi_p->BlockSelectedGet(1, static_cast<u32>(b + m_SectorOffset)))
            continue;
        if (m_flashApi_p->SysEvtChk()) {
            result = OP_ABORTED;
            break;
        }
        u32 phys[MAX_SOCKET_NUM] = {0, 0, 0, 0};
        u32 dieBlk[MAX_SOCKET_NUM], die[MAX_SOCKET_NUM];
        BlockNumTranslate(b, phys, dieBlk, die);
        m_outsideDuts = BlocksOutsideDevice(phys, b);
        SetChipECC(QueryExpOnChipECCState(static_cast<int>(b)));
        for (u32 d = 0; d < m_dieCount && result == 0; ++d) {
            if (CheckDieExist(d, die) && SwitchToDie(d, die) && VerifyBlock_Std(img, b, dieBlk))
                result = OP_VERIFY_FAIL;
        }
        m_outsideDuts = 0;
    }
    if (ResetDevice())
        result = OP_VERIFY_FAIL;
    return result;
}

int StdNand::ReadPageCommand(u32 blk, u32* phys, u32 page)
{
    int polls = static_cast<int>(m_read_timeout);
    if (!LargePage())
        return BlkAddSet(0x00, true, blk, phys, page, polls, false) ? 2 : 0;
    bool noInt = (m_devParms_p->ctrl_flags & CTRL_VERIFY_NOINT) != 0;
    u32 saved = noInt ? mpc850::ee_disable() : 0;
    if (BlkAddSet(0x00, false, blk, phys, page, polls, false)) {
        if (noInt)
            mpc850::ee_restore(saved);
        return 2;
    }
    CmdCycle(0x30);
    if (noInt)
        mpc850::ee_restore(saved);
    if (BusyWait(polls, READ, DeviceAddrCompute(blk, page), true))
        return 2;
    CmdCycle(0x00);
    if (m_devParms_p->nand_flags & NAND_BURST_NOINT)
        CmdCycle(0x30);
    IdleLoop(10);
    return 0;
}

int StdNand::VerifyBlock_Std(ImagePageInfo& img, u32 blk, u32* phys)
{
    u32 perSector = static_cast<u32>(m_bb_mgr_p->ErrorBitsAllowedPerSector(static_cast<int>(blk)));
    m_errBitsInForce = perSector <= m_errBitsPerPage ? perSector : m_errBitsPerPage;
    u32 perBlock =
        static_cast<u32>(m_bb_mgr_p->TotallyErrorBitsAllowedInBlock(static_cast<int>(blk)));
    if (perBlock < 0x0FFFFFFF) {
        dbgprintf("TotallyErrorBitsAllowedInBlock needs to run with FPGA.\n");
        Fail(ERR_LAYOUT, __LINE__, "TotallyErrorBitsAllowedInBlock not supported on HVA");
        return OP_VERIFY_FAIL;
    }
    u32 notCompared = QueryExpOnChipECCState(static_cast<int>(blk)) ? m_PageSpareSize : 0;
    int result = 0;
    for (u32 p = 0; p < m_PagesPerBlock && result == 0; ++p) {
        u32 words = 0;
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {nullptr, nullptr, nullptr, nullptr};
        u8 m = PageDataFetch(img, blk, p, mode, data, words);
        if (!m)
            continue;
        if (m != 0xF)
            SetDutsState(m);
        if (ReadPageCommand(blk, phys, p)) {
            result = 2;
        } else {
            u32 n = words > notCompared ? words - notCompared : 0;
            if (mode == BadBlockMgr::DATA_MODE_GANG)
                result = PageVerifyGang(blk, p, data[0], n);
            else if (mode == BadBlockMgr::DATA_MODE_PER_DUT)
                result = PageVerifySet(blk, p, data, n);
        }
        if (m != 0xF)
            SetDutsState(0xFF);
    }
    if ((m_devParms_p->reset_flags & RESET_AFTER_VERIFY) && ResetDie())
        return OP_VERIFY_FAIL;
    return result;
}

int StdNand::PageVerifyGang(u32 blk, u32 page, u8* data, u32 words)
{
    CompareMaskSet(m_BBMarkDefMask);
    u16 failing;
    u32 out[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    bool wide = m_DataWidth == 16;
    std::vector<u16> w16;
    if (wide)
        w16 = Words16(data, words);
    u32 allowed = m_errBitsInForce;
    if (allowed > 0) {
        failing = wide ? m_hw_p->DataCompareBuff16(w16.data(), words, static_cast<int>(allowed), out)
                       : m_hw_p->DataCompareBuff8(data, words, static_cast<int>(allowed), out);
        int counts[MAX_SOCKET_NUM];
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            counts[i] = static_cast<int>(out[i] >> 24);
        failing |= ProcessVerifyBitFail(blk, page, 0, counts);
    } else {
        failing = wide ? m_hw_p->DataCompareBuff16(w16.data(), words)
                       : m_hw_p->DataCompareBuff8(data, words);
    }
    failing &= 0xF;
    if (!failing)
        return 0;
    u16 expected = platform::reg_read16(m_compareAddr);
    bool left = MisCompare(VERIFY, static_cast<u8>(failing), DeviceAddrCompute(blk, page), expected);
    if (allowed > 0) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (failing & (1u << i))
                EvtLog("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, "
                       "page=#%d\n",
                       i, static_cast<int>(out[i] >> 24), static_cast<int>(out[i] & 0xFFFFFF),
                       static_cast<int>(blk), static_cast<int>(page));
    }
    return left ? 0 : OP_VERIFY_FAIL;
}

int StdNand::PageVerifySet(u32 blk, u32 page, u8** data, u32 words)
{
    CompareMaskSet(m_BBMarkDefMask);
    bool wide = m_DataWidth == 16;
    u32 bits = wide ? 0xFFFF : 0xFF;
    int counts[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    for (u32 j = 0; j < words; ++j) {
        u16 expect[MAX_SOCKET_NUM];
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            expect[i] = 0;
            if (data[i])
                expect[i] = wide ? static_cast<u16>(data[i][2 * j] << 8 | data[i][2 * j + 1])
                                 : data[i][j];
            platform::reg_write16(m_sktDataReg[i], expect[i]);
        }
        u16 legacy = platform::reg_read16(m_legacyReg);
        platform::reg_write16(m_legacyReg, static_cast<u16>(legacy | 0x8));
        u16 mism = GangRead() & 0xF;
        platform::reg_write16(m_legacyReg, legacy);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            platform::reg_write16(m_sktDataReg[i], 0);
        if (!mism)
            continue;
        u16 back[MAX_SOCKET_NUM];
        GetDutsValue(back);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if ((mism & (1u << i)) && static_cast<u32>(counts[i]) <= m_errBitsInForce)
                counts[i] += static_cast<int>(BitsSet((back[i] ^ expect[i]) & bits));
        // A socket reported once is out of the job; its count stays.
        u16 failing = ProcessVerifyBitFail(blk, page, 0, counts) & ActiveMask();
        if (!failing)
            continue;
        if (m_errBitsInForce > 0) {
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                if (failing & (1u << i))
                    EvtLog("Dut#%d found ErrorBits#%d till byte#%d (in one page), block=#%d, "
                           "page =#%d\n",
                           i, counts[i], static_cast<int>(j), static_cast<int>(blk),
                           static_cast<int>(page));
        }
        // The address names the page; the word index would spill into the
        // page field.
        if (!MisCompare(VERIFY, static_cast<u8>(failing), DeviceAddrCompute(blk, page), 0))
            return OP_VERIFY_FAIL;
    }
    return 0;
}

u16 StdNand::ProcessVerifyBitFail(u32 blk, u32 page, u16 mask, int* counts)
{
    u8 sectors[16][4] = {};
    u16 mainBytes = static_cast<u16>(m_PageMainSize * (m_DataWidth / 8));
    u32 summary = 0;
    u16 failing = 0;
    if (!counts) {
        summary = m_hw_p->GetBitErrStatus(sectors, mainBytes);
        if (!summary)
            return mask;
        failing = mask;
    }
    bool queue = m_hw_p->HasBitErrRecordQueue();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u32 bit = 1u << i;
        u32 e;
        if (counts) {
            if (counts[i] <= 0)
                continue;
            e = static_cast<u32>(counts[i]);
        } else {
            if (!(mask & bit) || (mask & (bit << 4)))
                continue;
            e = m_hw_p->BitErrCount(summary, i);
        }
        // A count the hardware could not hold is over every allowance.
        const bool full = !counts && e == NANDHardwareAPI::ERR_COUNT_FULL;
        int skt = MAX_SOCKET_NUM - i;
        if (!counts && e == 0) {
            // The hardware flagged the socket but counted nothing to
            // forgive: the mismatch stands.
            failing |= static_cast<u16>(bit);
            EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors)\n", static_cast<int>(blk),
                   static_cast<int>(page), skt, 0);
            continue;
        }
        if (!full && e <= m_errBitsInForce && e <= m_blkErrBudget[i]) {
            dbgprintf("Verify blk %d page %d - pass Skt%d (%d bit-errors)\n", static_cast<int>(blk),
                      static_cast<int>(page), skt, static_cast<int>(e));
            failing &= static_cast<u16>(~bit);
        } else {
            failing |= static_cast<u16>(bit);
            EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors)\n", static_cast<int>(blk),
                   static_cast<int>(page), skt, static_cast<int>(e));
        }
        if (m_blkErrBudget[i] >= e) {
            m_blkErrBudget[i] -= e;
        } else {
            EvtLog("Verify blk %d page %d - fail Skt%d (%d bit-errors, only %d bit-errors left "
                   "allowed in this block)\n",
                   static_cast<int>(blk), static_cast<int>(page), skt, static_cast<int>(e),
                   static_cast<int>(m_blkErrBudget[i]));
            m_blkErrBudget[i] = 0;
        }
    }
    u8 perSector = m_hw_p->ErrBitsAllowedPerSectorGet();
    if (queue && perSector > 0) {
        u32 n = mainBytes / 512;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (u32 k = 0; k < n && k < 16; ++k) {
                if (sectors[k][i] == NANDHardwareAPI::ERR_COUNT_FULL || sectors[k][i] > perSector) {
                    failing |= static_cast<u16>(1u << i);
                    EvtLog("Verify blk %d page %d sector %d - fail Skt%d (%d bit-errors)\n",
                           static_cast<int>(blk), static_cast<int>(page), static_cast<int>(k),
                           MAX_SOCKET_NUM - i, sectors[k][i]);
                    break;
                }
            }
        }
    }
    return failing;
}
