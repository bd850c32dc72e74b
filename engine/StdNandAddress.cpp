// Device addressing, socket switching, busy waits and resets. Commands go to
// every enabled socket through the gang data port; each socket may need its
// own block, so every address cycle carries one byte per socket.
#include <vector>

#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

namespace {

// Address bytes of one socket in cycle order (Data model of the styles).
struct AddrBytes {
    // Holds one socket's address as AddrCyclesWrite lays it out before sending. The bytes are
    // built socket by socket but sent cycle by cycle, so the whole set must exist before the first
    // cycle goes out.
    u8 b[6];
};

}  // namespace

// The device takes a byte as a command only while CLE is high. It must be low again before the
// next address or data byte, or that byte would be taken as a command too.
void StdNand::CmdCycle(u8 cmd)
{
    m_hw_p->SetCLE(true);
    GangWrite(cmd);
    m_hw_p->SetCLE(false);
}

void StdNand::IdleLoop(u32 rounds)
{
    rt::idle_loop(rounds);
}

void StdNand::CeHigh()
{
    m_hw_p->PinSet(m_pinCE, PIN_HIGH);
}

void StdNand::CeLow()
{
    m_hw_p->PinSet(m_pinCE, PIN_LOW);
}

void StdNand::CePulse()
{
    CeHigh();
    CeLow();
}

// Reads through the compare logic: callers treat a set bit as a socket whose data disagreed with
// the value from CompareDataSet, so 0 means that every socket compared matched. Each call is also
// one bus read and uses up a word of the page being streamed.
u16 StdNand::GangRead()
{
    return platform::reg_read16(m_hw_p->GangPortAddrGet());
}

void StdNand::GangWrite(u16 v)
{
    platform::reg_write16(m_hw_p->GangPortAddrGet(), v);
}

void StdNand::CompareDataSet(u16 v)
{
    platform::reg_write16(m_compareAddr, v);
}

// A set mask bit takes that data bit out of the comparison; 0x0000 compares the full word and
// 0xFF00 only the low half.
void StdNand::CompareMaskSet(u16 v)
{
    platform::reg_write16(m_compareMaskAddr, v);
}

u16 StdNand::CompareMaskGet()
{
    return platform::reg_read16(m_compareMaskAddr);
}

void StdNand::AddrCycle(u16 bytes[MAX_SOCKET_NUM])
{
    if (m_devParms_p->nand_flags & NAND_DIRECT_ADDR) {
        // Parts with this flag get the whole address cycle with external interrupts held off; the
        // saved state is put back rather than simply enabled, so a caller that already had them
        // off keeps them off.
        u32 saved = mpc850::ee_disable();
        m_hw_p->AddrWriteSet(bytes);
        mpc850::ee_restore(saved);
    } else {
        m_hw_p->AddrWriteSet(bytes);
    }
}

// Styles 0 and 1 send one column byte, styles 2 and up send two, and the rest are row bytes. Style
// 0 therefore has two row bytes and style 3 has three. An unknown style gives 0, on which
// AddrCyclesWrite sends nothing.
u32 StdNand::AddrCycleCount() const
{
    switch (m_AleStyle) {
    case 0: return 3;
    case 1:
    case 2:
    case 4: return 4;
    case 3:
    case 5:
    case 6:
    case 7: return 5;
    default: return 0;
    }
}

bool StdNand::LargePage() const
{
    return (m_devParms_p->nand_flags & 0x11) != 0;
}

// The row is the page number counted from block 0, sent low byte first. Sockets may differ in
// block but share page and column, since one cycle array serves them all.
void StdNand::AddrCyclesWrite(u32 dieBlk[MAX_SOCKET_NUM], u32 page, u32 column, bool rowOnly)
{
    u32 cycles = AddrCycleCount();
    if (!cycles)
        return;
    bool twoColumns = m_AleStyle >= 2;
    AddrBytes bytes[MAX_SOCKET_NUM];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        // With 64 pages per block, block 5 and page 3 give row 5 * 64 + 3 = 323 = 0x143, so the
        // first two row bytes are 0x43 and 0x01.
        u32 row = dieBlk[i] * m_PagesPerBlock + (page & 0xFFFF);
        u8* b = bytes[i].b;
        if (twoColumns) {
            b[0] = static_cast<u8>(column);
            b[1] = static_cast<u8>(column >> 8);
            b[2] = static_cast<u8>(row);
            b[3] = static_cast<u8>(row >> 8);
            b[4] = static_cast<u8>(row >> 16);
            b[5] = static_cast<u8>(row >> 24);
        } else {
            b[0] = static_cast<u8>(column);
            b[1] = static_cast<u8>(row);
            b[2] = static_cast<u8>(row >> 8);
            b[3] = static_cast<u8>(row >> 16);
            b[4] = b[5] = 0;
        }
    }
    // Row-only addressing starts behind the column bytes, while the end stays at the style's full
    // cycle count.
    u32 first = rowOnly ? (twoColumns ? 2 : 1) : 0;
    for (u32 c = first; c < cycles; ++c) {
        u16 cycle[MAX_SOCKET_NUM];
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            cycle[i] = bytes[i].b[c];
        AddrCycle(cycle);
    }
}

// Packs the same row bytes as AddrCyclesWrite, but one word per cycle with socket i in byte i.
// Rows 0x143 on socket 0 and 0x183 on socket 1 make the first row word 0x8343 and the next 0x0101.
// The column words stay 0.
void StdNand::GenerateDevAddr(u32 physBlk[MAX_SOCKET_NUM], u32 page, u32 out[5])
{
    for (int k = 0; k < 5; ++k)
        out[k] = 0;
    bool twoColumns = m_AleStyle >= 2;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u32 row = physBlk[i] * m_PagesPerBlock + (page & 0xFFFF);
        u32 shift = 8 * static_cast<u32>(i);
        u32 first = twoColumns ? 2 : 1;
        out[first] |= (row & 0xFF) << shift;
        out[first + 1] |= ((row >> 8) & 0xFF) << shift;
        out[first + 2] |= ((row >> 16) & 0xFF) << shift;
    }
}

// Finds each socket's physical block, its die and the block number to address inside that die.
// Without physBlk the logical number is used as it is; with physBlk, a number outside the
// manager's ranges keeps the caller's own entries. The die argument may be null.
int StdNand::BlockNumTranslate(u32 blk, u32* physBlk, u32* dieBlk, u32* die)
{
    bool inRange = m_bb_mgr_p &&
                   (blk < m_bb_mgr_p->NumBlocksProgGet() || blk < m_bb_mgr_p->NumBlocksReadGet());
    u32 work[MAX_SOCKET_NUM];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        work[i] = (physBlk && !inRange) ? physBlk[i] : blk;
        dieBlk[i] = work[i];
        if (die)
            die[i] = 0;
    }
    if (physBlk && inRange)
        m_bb_mgr_p->BlockNumTranslate(blk, work);
    bool subtract = (m_devParms_p->ctrl_flags & SUBTRACT_STARTBLK) != 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if (physBlk)
            physBlk[i] = work[i];
        for (u32 j = 0; j < m_dieCount && m_dieInfo_p; ++j) {
            const NandDieInfo& d = m_dieInfo_p[j];
            if (work[i] >= d.die_first_blk && work[i] <= d.die_last_blk) {
                if (die)
                    die[i] = j;
                // When the start block is subtracted, a die covering blocks 4096 to 8191 is
                // addressed from 0, so block 5000 becomes 904.
                dieBlk[i] = work[i] - (subtract ? d.die_first_blk : 0);
                break;
            }
        }
    }
    return 1;
}

// Returns a socket mask, bit i for DUT i + 1. Inactive sockets are passed over, so a stale entry
// of theirs is not reported.
u8 StdNand::BlocksOutsideDevice(const u32 physBlk[MAX_SOCKET_NUM], u32 blk)
{
    u8 outside = 0;
    u32 active = ActiveMask();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        if ((active & (1u << i)) && physBlk[i] >= m_DevBlocks) {
            outside |= static_cast<u8>(1u << i);
            dbgprintf("StdNand: logical block %u has no physical block on DUT%d (0x%X); the "
                      "socket is left out of it\n",
                      static_cast<unsigned>(blk), i + 1, static_cast<unsigned>(physBlk[i]));
        }
    }
    return outside;
}

// Sends a command and its address once the device is ready. Returns 1 when a busy wait fails with
// no socket left, otherwise 0. The blocks in dieBlk must already be die-relative.
int StdNand::BlkAddSet(u8 cmd, bool repeat, u32 blk, u32 dieBlk[MAX_SOCKET_NUM], u32 page,
                       int polls, bool rowOnly)
{
    u32 e = DeviceAddrCompute(blk, page);
    if (BusyWait(polls, READ, e, true))
        return 1;
    // The reset goes out before the command because 0xFF would abort an operation already begun;
    // the wait lets the device finish resetting before it sees the new command.
    if ((m_bResetBeforeProgram && cmd == 0x80) ||
        (m_bResetBeforeRead && (cmd == 0x00 || cmd == 0x30))) {
        CePulse();
        CmdCycle(0xFF);
        if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true))
            return 1;
    }
    if (m_AleStyle > 7)
        return 0;
    CmdCycle(cmd);
    if (m_devParms_p->nand_flags & NAND_CE_TOGGLE_CMD)
        CePulse();
    AddrCyclesWrite(dieBlk, page, 0, rowOnly);
    // The busy wait issues a status command, after which the device outputs status instead of
    // data. Sending the command again, as for a 0x00 read, switches the output back to the page.
    if (repeat) {
        if (BusyWait(polls, READ, e, true))
            return 1;
        CmdCycle(cmd);
    }
    return 0;
}

// Starts every socket from the same logical block and lets BlockNumTranslate spread it into
// per-socket blocks.
int StdNand::BlkAddSet(u8 cmd, bool repeat, u32 blk, u32 page, int polls, bool rowOnly)
{
    u32 physBlk[MAX_SOCKET_NUM] = {blk, blk, blk, blk};
    u32 dieBlk[MAX_SOCKET_NUM];
    BlockNumTranslate(blk, physBlk, dieBlk, nullptr);
    return BlkAddSet(cmd, repeat, blk, dieBlk, page, polls, rowOnly);
}

// Polls the status until every compared socket shows the ready bit. It overwrites the compare data
// and mask and leaves the device in status mode, so a caller that reads data next must set both
// registers and issue a read command again.
int StdNand::BusyWait(int polls, DEV_OP_E op, u32 addr, bool report)
{
    CompareDataSet(m_readyBit);
    // Only the ready bit is compared: a bit of 0x40 gives the mask 0xFFBF.
    CompareMaskSet(static_cast<u16>(~m_readyBit));
    CmdCycle(0x70);
    // With no polls allowed the status command has still been sent, but nothing is read and the
    // result is 0.
    if (polls <= 0)
        return 0;
    u16 busy = 0;
    for (int k = 0; k < polls; ++k) {
        busy = GangRead();
        if (!busy)
            return 0;
        if (m_devParms_p->ctrl_flags & CTRL_REPEAT_CMD)
            CmdCycle(0x70);
        IdleLoop(10);
    }
    // Callers that pass false get 0 even after a timeout, and no socket is reported.
    if (!report)
        return 0;
    // A timeout counts as failure only when no socket is left; if some remain, the late ones have
    // been reported and the caller goes on with the others.
    return MisCompare(op, static_cast<u8>(busy & 0xFF), addr, 0) ? 0 : 1;
}

// Reports the failing sockets and returns true while there is still work for others. Callers stop
// on false.
bool StdNand::MisCompare(DEV_OP_E op, u8 dutMask, u32 addr, u16 data)
{
    if (dutMask == 0)
        return m_engineDisabledDuts != 0;
    LM_Phapi::SocketFailStatusSet(op, dutMask, addr);
    bool left = m_flashApi_p->MisCompare(op, dutMask, addr, data);
    // Sockets that SetDutsState switched off are only parked for another die, so they count as
    // left even if every active one has just failed.
    if (m_engineDisabledDuts)
        return true;
    return left;
}

// Lets a caller skip a die that no socket needs. One die, or no die list, always counts as needed.
bool StdNand::CheckDieExist(u32 die, u32* dies)
{
    if (m_dieCount <= 1 || !dies)
        return true;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (dies[i] == die)
            return true;
    return false;
}

// Selects a die by parking the sockets whose block lies elsewhere and moving the chip enable to
// that die's pin. Returns false, with the old pin still selected and high, when no socket is left
// for it.
bool StdNand::SwitchToDie(u32 die, u32* dies)
{
    if (m_dieCount <= 1)
        return true;
    if (die >= m_dieCount)
        return false;
    CeHigh();
    // Without a die list every socket bit is wanted, which also brings back sockets parked for an
    // earlier die.
    u32 wanted = 0xFF;
    if (dies) {
        wanted = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if (dies[i] == die)
                wanted |= 1u << i;
    }
    if (!SetDutsState(wanted))
        return false;
    // On a chip-enable-toggle adapter SetDutsState leaves the chip enable it
    // found driven low again; that die must be let go before the next one is
    // selected, or both dies would take every cycle.
    CeHigh();
    m_pinCE = static_cast<PIN_NAME_E>(m_dieInfo_p[die].die_ce_pin);
    CeLow();
    // Dies may carry different device IDs, so the expected ID has to follow the selected die.
    m_devParms_p->dev_id = static_cast<u16>(m_dieInfo_p[die].die_dev_id);
    return true;
}

// Parks active sockets that are not wanted and wakes wanted ones. Only sockets recorded in
// m_engineDisabledDuts are woken, so one that was dropped for a failure stays off. Returns whether
// at least one socket is on.
bool StdNand::SetDutsState(u32 wanted)
{
    if (m_devParms_p->reset_flags & RESET_FF_ON_SOCKET_SET)
        GangWrite(0xFF);
    u32 active = ActiveMask();
    int count = 0;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (active & (1u << i))
            ++count;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        u32 bit = 1u << i;
        // Mask bits and socket numbers run in opposite directions: with four sockets, bit 0 is
        // socket 4 and bit 3 is socket 1.
        int socket = MAX_SOCKET_NUM - i;
        if (!(wanted & bit) && (active & bit)) {
            m_flashApi_p->SktStateSet(4, socket);
            m_engineDisabledDuts |= bit;
            --count;
            if (m_bCEToggleAdapter)
                CePulse();
        } else if ((wanted & bit) && !(active & bit) && (m_engineDisabledDuts & bit)) {
            m_flashApi_p->SktStateSet(1, socket);
            m_engineDisabledDuts &= ~bit;
            ++count;
            if (m_bCEToggleAdapter)
                CeLow();
        }
    }
    return count > 0;
}

// Notes in off only the sockets this call itself switched off, so EnableDutsExcept, given the same
// array, does not wake one that was off before.
void StdNand::DisableAllDutsExcept(int dut, bool off[MAX_SOCKET_NUM])
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        off[i] = false;
        int socket = MAX_SOCKET_NUM - i;
        if (i != dut && m_flashApi_p->SktStateGet(static_cast<u16>(socket)) == 1) {
            m_flashApi_p->SktStateSet(4, socket);
            off[i] = true;
        }
    }
}

void StdNand::EnableDutsExcept(int dut, bool off[MAX_SOCKET_NUM])
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        int socket = MAX_SOCKET_NUM - i;
        m_flashApi_p->SktStateGet(static_cast<u16>(socket));
        if (i != dut && off[i])
            m_flashApi_p->SktStateSet(1, socket);
    }
}

// Returns true on failure and stops at the first die that fails. On every path chip enable ends
// high, so a caller must call CeLow before it goes on with the device.
bool StdNand::ResetDevice()
{
    bool failed = false;
    for (u32 die = 0; die < m_dieCount && !failed; ++die) {
        SwitchToDie(die, nullptr);
        failed = ResetDie();
    }
    SwitchToDie(0, nullptr);
    CeHigh();
    return failed;
}

bool StdNand::ResetDie()
{
    CePulse();
    CmdCycle(0xFF);
    if (BusyWait(static_cast<int>(m_reset_timeout), READ, 0, true))
        return true;
    // After the reset, a read of block 0, page 0 is addressed and waited for, and it must succeed
    // too before the die counts as reset.
    u32 block0[MAX_SOCKET_NUM] = {0, 0, 0, 0};
    bool failed = BlkAddSet(0x00, true, 0, block0, 0, static_cast<int>(m_read_timeout), false) != 0;
    CeHigh();
    return failed;
}

// The count is in bus words, so a 16-bit device needs 2 * words bytes of data.
void StdNand::PageProgramGang(u8* data, u32 words)
{
    if (m_DataWidth == 16) {
        // Bus words from the image's bytes, first byte in the high half.
        std::vector<u16> buf(words);
        // Bytes 0x12, 0x34 become the word 0x1234; CheckImageBadBlkmark reads the image in the
        // same order.
        for (u32 k = 0; k < words; ++k)
            buf[k] = static_cast<u16>(data[2 * k] << 8 | data[2 * k + 1]);
        m_hw_p->DataWriteBuff16(buf.data(), words);
    } else if (m_devParms_p->nand_flags & NAND_BURST_NOINT) {
        u32 saved = mpc850::ee_disable();
        m_hw_p->DataWriteBuff8(data, words);
        mpc850::ee_restore(saved);
    } else {
        m_hw_p->DataWriteBuff8(data, words);
    }
}

// Programs one page on a single socket by switching the others off for the duration. Returns 0
// when the program was issued, 1 when a system event stopped it and 2 when addressing failed.
int StdNand::PageProgramDut(int dut, u32 blk, u32 dieBlk[MAX_SOCKET_NUM], u32 page, u8* data,
                            u32 words)
{
    bool off[MAX_SOCKET_NUM];
    CeHigh();
    DisableAllDutsExcept(dut, off);
    CePulse();
    int result;
    if (BlkAddSet(0x80, false, blk, dieBlk, page, static_cast<int>(m_devParms_p->prog_polls),
                  false)) {
        result = 2;
    } else if (m_flashApi_p->SysEvtChk()) {
        // Stopping here is still possible without changing the page: the array is programmed only
        // on 0x10, which has not been sent yet.
        result = 1;
    } else {
        PageProgramGang(data, words);
        CmdCycle(0x10);
        IdleLoop(10);
        // A fault here shows in the verify; this program is not checked.
        BusyWait(static_cast<int>(m_devParms_p->prog_polls), PROGRAM,
                 DeviceAddrCompute(blk, page), false);
        result = 0;
    }
    // Reached on all three outcomes, so the other sockets come back even after a failure.
    EnableDutsExcept(dut, off);
    CePulse();
    return result;
}

// Fetches the word each socket drove in the last bus read, so a GangRead has to come first. A
// socket with no read-back register gives 0.
void StdNand::GetDutsValue(u16 out[MAX_SOCKET_NUM])
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        out[i] = m_readBackReg_p[i] ? platform::reg_read16(m_readBackReg_p[i]) : 0;
}
