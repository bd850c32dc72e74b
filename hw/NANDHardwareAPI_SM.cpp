// The FPGA page state machine: set-up, defaults, buffers and address sets,
// runs, their results and the bit-error status.
#include <cstdio>

#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "hw/NANDHardwareRegs.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

using platform::reg_read16;
using platform::reg_read32;
using platform::reg_write32;
using namespace nandhw;

namespace {

const char* const kFile = "NANDHardwareAPI_SM.cpp";

constexpr u32 PROG_RESULT_POLLS = 1000001;
constexpr u32 VER_RESULT_POLLS = 100001;
constexpr u32 BUSY_POLL_CLOCKS_PER_US = 48;

// Sector geometry of the per-sector bit-error counts.
constexpr u32 ERR_SECTORS = 16;
constexpr u32 SECTOR_528 = 528;
constexpr u32 SECTOR_MAIN = 512;
constexpr u32 SECTOR_SPARE = 16;

}  // namespace

int NANDHardwareAPI::SM_InitNandParameters(NAND_API_PARMS* p) {
    m_switchMask[0] = 0;
    u32 config = p->NumAddrBytes & SM_CFG_ADDR_CYCLES;
    if (p->TwoByteReadCmd) config |= SM_CFG_TWO_CYCLE_READ;

    const bool secondIsBuffer3 = m_fpgaRevision >= 4;
    if (p->DataBusWidth == 8) {
        config |= SM_CFG_BUS8;
        m_switchMask[0] = 0xFF;
        m_secondBufOffset = secondIsBuffer3 ? 0x4000 : 0x1000;
        m_secondBufAddr = 0x2400;
    } else if (p->DataBusWidth == 16) {
        config |= SM_CFG_BUS16;
        m_switchMask[0] = 0xFFFF;
        m_secondBufOffset = secondIsBuffer3 ? 0x1000 : 0x800;
        m_secondBufAddr = 0x1200;
    } else {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "unsupported data width");
        return 1;
    }
    m_dataBusWidth = static_cast<u8>(p->DataBusWidth);

    config |= (p->WaitStates & 7) << SM_CFG_WS_SHIFT;
    reg_write32(m_SM_CONFIG_REG, config);
    reg_write32(m_FPGA_BRAM_p, 0);
    const u32 configBack = reg_read32(m_SM_CONFIG_REG);
    if (configBack != config) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "SM_COUNT_REG verify fail");

    const u32 count = p->PageSize & SM_COUNT_WORDS;
    reg_write32(m_SM_COUNT_REG, count);
    reg_write32(m_FPGA_BRAM_p, 0);
    const u32 countBack = reg_read32(m_SM_COUNT_REG);
    if (countBack != count)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "m_SM_START_ADDR_REG verify fail");

    dbgprintf("NandAPI params: PageSize=%d\tNumAddrBytes=%d\tTwoByteReadCmd=%d\tWaitStates=%d\n",
              static_cast<int>(countBack & SM_COUNT_WORDS),
              static_cast<int>(configBack & SM_CFG_ADDR_CYCLES),
              static_cast<int>((configBack & SM_CFG_TWO_CYCLE_READ) ? 1 : 0),
              static_cast<int>((configBack >> SM_CFG_WS_SHIFT) & 7));

    const bool busyDelay = ((m_fpgaVersion == FPGA_ACCEL_A || m_fpgaVersion == FPGA_ACCEL_B) &&
                            m_fpgaRevision >= 6) ||
                           m_fpgaVersion == FPGA_ACCEL_ERRBITS;
    if (busyDelay) {
        reg_write32(m_SM_BUSYWAIT_REG, p->uSdelayBusyPoll * BUSY_POLL_CLOCKS_PER_US);
        dbgprintf("*m_SM_BUSYWAIT_REG = #%d(clks at 48Mhz)\n",
                  static_cast<int>(reg_read32(m_SM_BUSYWAIT_REG)));
    } else if (p->uSdelayBusyPoll != 0) {
        dbgprintf("*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = "
                  "#%d!!!!!\n",
                  static_cast<int>(p->uSdelayBusyPoll));
    }
    return 0;
}

void NANDHardwareAPI::SetFPGADefaults() {
    const RegAddr cleared[] = {m_SM_CONFIG_REG,         m_SM_COUNT_REG,
                               m_SM_SWITCH_MASK_REG[0], m_SM_SWITCH_MASK_REG[1],
                               m_SM_SWITCH_MASK_REG[2], m_strobeRouteReg};
    for (RegAddr a : cleared) reg_write32(a, 0);
    SM_Clear();
    if (IsDUTSpecificCESupported()) ExtPinEnable(false);
    for (RegAddr a : cleared) {
        if (reg_read32(a) != 0) {
            ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "SetFPGADefaults: Register reset fail");
            return;
        }
    }
}

void NANDHardwareAPI::SM_Clear() {
    SetBits32(m_SM_CTRL_REG, SM_RESET);

    // Hold the reset for one count of the free-running CPM timer.
    const RegAddr tcn = (mpc850::immr() & 0xFFFF0000u) + mpc850::OFF_TCN1;
    const u16 start = reg_read16(tcn);
    while (static_cast<u16>(reg_read16(tcn) - start) == 0) {
    }

    reg_write32(m_SM_CTRL_REG, 0);
    reg_write32(m_SM_COUNT_REG, 0);

    const u32 ctrl = reg_read32(m_SM_CTRL_REG);
    if (ctrl & SM_BUSY) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: SM busy fail");
    if (ctrl != 0) ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: SM reset failed");
    if (reg_read32(m_SM_COMP_Q_REG) != 0)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: Compare result reset failed");
    if (reg_read32(m_bitErrSumReg) != 0)
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "Clear: BitError result reset failed");
}

void NANDHardwareAPI::SM_SetSwitchMask(int bramMux, int dataInput) {
    for (int i = 0; i < 3; ++i) reg_write32(m_SM_SWITCH_MASK_REG[i], m_switchMask[i]);
    VQ_DataInputSel(dataInput);
    VQ_SetBRAM_Mux(bramMux);
}

void NANDHardwareAPI::SM_ResetSwitchMask() {
    for (int i = 0; i < 3; ++i) reg_write32(m_SM_SWITCH_MASK_REG[i], 0);
    VQ_DataInputSel(0);
    VQ_SetBRAM_Mux(0);
}

void NANDHardwareAPI::VQ_DataInputSel(int input) {
    if (input == 0)
        ClearBits32(m_SM_CTRL_REG, SM_DATA_INPUT1);
    else if (input == 1)
        SetBits32(m_SM_CTRL_REG, SM_DATA_INPUT1);
    else
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: false");
}

void NANDHardwareAPI::VQ_SetBRAM_Mux(int mux) {
    if (mux != 0 && mux != 2) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: false");
        return;
    }
    u32 v = reg_read32(MS_CTRL_REG) & ~MS_MUX_MASK;
    if (mux == 2) v |= MS_MUX_2;
    reg_write32(MS_CTRL_REG, v);
}

void NANDHardwareAPI::SM_SetNandAddr(u32* addr, bool second) {
    const RegAddr set = m_addrSetReg + (second ? ADDR_SET_STRIDE : 0);
    for (u32 k = 0; k < ADDR_SET_WORDS; ++k) reg_write32(set + 4 * k, addr[k]);
}

void NANDHardwareAPI::SM_SetInterleavedVerify(bool on) {
    if (on)
        SetBits32(m_SM_CONFIG_REG, SM_CFG_INTERLEAVED_VERIFY);
    else
        ClearBits32(m_SM_CONFIG_REG, SM_CFG_INTERLEAVED_VERIFY);
}

RegAddr NANDHardwareAPI::SecondBufferGet() const {
    if (m_fpgaVersion != FPGA_VQ && m_fpgaRevision < 4) return m_FPGA_BRAM_p + 0x1000;
    return m_FPGA_BRAM3_p;
}

void NANDHardwareAPI::CopyData2BRAM(u8* src, bool second, u32 n) {
    RegAddr dst = second ? SecondBufferGet() : m_FPGA_BRAM_p;
    const u32 words = n / 4;
    platform::bus().write32_be(dst, src, words);
    if (words * 4 < n) {
        // The last word is partly past the caller's data: fill it up with
        // zeros instead of reading beyond the buffer. The run's count never
        // reaches those bytes.
        u32 w = 0;
        for (u32 b = 0; words * 4 + b < n; ++b)
            w |= static_cast<u32>(src[words * 4 + b]) << (24 - 8 * b);
        reg_write32(dst + 4 * words, w);
    }
}

void NANDHardwareAPI::RunLoad(u32 count, bool second) {
    u32 v = count & SM_COUNT_WORDS;
    if (second) v |= SM_COUNT_SECOND | m_secondBufOffset << 16;
    reg_write32(m_SM_COUNT_REG, v);
    if (m_fpgaVersion == FPGA_VQ) reg_write32(m_SM_START_ADDR_REG, second ? m_secondBufAddr : 0);
}

void NANDHardwareAPI::SM_DataWriteBuff8(u32 count, bool second) {
    RunLoad(count, second);
    SetBits32(m_SM_CTRL_REG, SM_START_PROG);
}

int NANDHardwareAPI::SM_DataCompareBuff8(u32 count, bool second, bool modeA) {
    RunLoad(count, second);
    SetBits32(m_SM_CTRL_REG, modeA ? SM_START_COMP_A : SM_START_COMP_B);
    return 0;
}

u8 NANDHardwareAPI::RunResultWait(u32 polls, const char* who) {
    // The status does not change once the machine is idle, so the wait ends
    // at the first read that is no longer busy.
    const u32 status = platform::bus().read32_while(m_SM_CTRL_REG, SM_BUSY, SM_BUSY, polls);
    if ((status & SM_STATUS) == 0) return 0;

    if (status & SM_BUSY) {
        dbgprintf("%s: SM timeout\n", who);
        return 0xFF;
    }
    // A run that ended badly names its failing sockets in the compare result
    // queue, as a compare run does (the simulated FPGA puts them there too):
    // a program whose status showed FAIL, or a mismatch of an interleaved
    // verify. Only these sockets and those that timed out failed; when the
    // FPGA names none, every socket is counted failed.
    const u32 queue = reg_read32(m_SM_COMP_Q_REG);
    const u8 named = queue <= 0xFF ? static_cast<u8>(queue & 0xF) : 0;
    if (status & SM_DUT_TIMEOUT) {
        const u8 nibble = static_cast<u8>((status >> 4) & 0xF);
        dbgprintf("%s: DUT timeout, mask 0x%X\n", who, nibble);
        return static_cast<u8>(nibble | nibble << 4 | named);
    }
    if (named)
        return named;
    dbgprintf("%s: unexpected failure \n", who);
    return 0xFF;
}

u8 NANDHardwareAPI::SM_ProgData_GetResult() {
    const u8 mask = RunResultWait(PROG_RESULT_POLLS, "ProgData_GetResult");
    if (mask != 0) {
        SetBits32(m_SM_CTRL_REG, SM_RESET);
        ClearBits32(m_SM_CTRL_REG, SM_RESET);
    }
    return mask;
}

u8 NANDHardwareAPI::SM_VerData_GetResult() {
    const u8 runMask = RunResultWait(VER_RESULT_POLLS, "VerData_GetResult");
    // The queue is read before a reset pulse would clear it.
    const u32 queue = reg_read32(m_SM_COMP_Q_REG);
    if (runMask != 0) {
        SetBits32(m_SM_CTRL_REG, SM_RESET);
        ClearBits32(m_SM_CTRL_REG, SM_RESET);
    }
    const u32 mask = runMask | queue;
    if (mask > 0xFF) {
        dbgprintf("VerData_GetResult: SM_COMP_Q_REG return 0x%X\n", queue);
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "VerData_GetResult: invalid SM_COMP_Q_REG");
    }
    return static_cast<u8>(mask);
}

// The bit-error summary holds one count per socket in the layout of the
// FPGA kind (BitErrCount; the simulated FPGA writes the same layout).
u32 NANDHardwareAPI::GetBitErrStatus(u8 (*counts)[4], u16 mainBytes) {
    const u32 summary = reg_read32(m_bitErrSumReg);
    if (!HasBitErrRecordQueue() || summary == 0 || m_errBitsAllowedPerSector == 0 ||
        counts == nullptr)
        return summary;

    const u16 active = ActiveDUTMaskGet();
    u32 sum = 0;
    for (int i = 0; i < 4; ++i)
        if (active & (1u << i)) sum += (summary >> (8 * i)) & 0xFF;
    if (sum == 0) return summary;

    dbgprintf("dwErrBRegValue = 0x%X\n", summary);
    const u32 bytesPerWord = m_dataBusWidth / 8u;
    u32 total = 0;
    for (u32 r = 0; r < BITERR_RECORDS && total < sum; ++r) {
        const u32 record = reg_read32(m_bitErrRecReg + 4 * r);
        dbgprintf("ErrBRecord = 0x%X\n", record);
        const u32 position = (record >> 16) * bytesPerWord;
        // Sector k holds main bytes 512k..512k+511 and, in the split
        // structure, spare bytes 16k..16k+15.
        u32 sector;
        if (m_sectorStruct == 0)
            sector = position / SECTOR_528;
        else if (m_sectorStruct == 1)
            sector = position < mainBytes ? position / SECTOR_MAIN
                                          : (position - mainBytes) / SECTOR_SPARE;
        else
            sector = ERR_SECTORS;  // no sector layout: counted in the total only
        for (u32 i = 0; i < 4; ++i) {
            if (!(active & (1u << i))) continue;
            const u32 count = (record >> (4 * i)) & 0xF;
            if (count == 0) continue;
            total += count;
            // Positions past the sixteenth sector have no row to count in.
            if (sector >= ERR_SECTORS)
                continue;
            // A full nibble may stand for more errors than it holds, and a
            // row holds no more than 0xFE: ERR_COUNT_FULL marks a count that
            // is over every allowance, so none wraps or saturates into a pass.
            const u32 row = count == 0xF ? ERR_COUNT_FULL : counts[sector][i] + count;
            counts[sector][i] = static_cast<u8>(row < ERR_COUNT_FULL ? row : ERR_COUNT_FULL);
        }
    }
    return summary;
}
