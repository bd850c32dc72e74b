// The fast-mode FPGA's page RAM and the mass-storage loader that streams the
// image into it.
#include <cstdio>

#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "hw/NANDHardwareRegs.h"
#include "platform/RegisterBus.h"

using platform::reg_read32;
using platform::reg_write32;
using namespace nandhw;

namespace {

// Drives the mass-storage loader and the state machine that work on the fast-mode page RAM. A load
// takes its buffer address and sector count from registers set beforehand or with the start, and
// SD_MassStorageWaitDone waits for its end and checks the error bits. VQ_StartOp runs a program or
// compare on the RAM, and VQ_CopyBRAMBuffer reads it out. Both wrap their start address at
// VQ_BRAM_SIZE.
const char* const kFile = "NANDHardwareAPI_VQ.cpp";

constexpr u32 LOADER_DONE_POLLS = 750001;
constexpr u32 BRAM_ADDR_BUSY_CHECKS = 10;
constexpr u32 BRAM_ADDR_READBACKS = 10000;
constexpr u32 BRAM_ADDR_IGNORED = 0x7;
constexpr int MAX_LOAD_SECTORS = 64;  // the sector field holds 0-63

}  // namespace

bool NANDHardwareAPI::MassStorageBusy() { return (reg_read32(MS_CTRL_REG) & MS_BUSY) != 0; }

void NANDHardwareAPI::SD_MassStorageWaitDone() {
    // One value serves both tests below: a busy bit still set means the polls ran out, and the
    // error bits are looked at only once it is clear.
    const u32 v = platform::bus().read32_while(MS_CTRL_REG, MS_BUSY, MS_BUSY, LOADER_DONE_POLLS);
    if (v & MS_BUSY) {
        Fail(ERR_GENERAL, __LINE__, nullptr);
        return;
    }
    const u32 flags[] = {MS_ERR_A, MS_ERR_B, MS_ERR_C};
    for (u32 f : flags) {
        if (v & f) {
            Fail(ERR_GENERAL, __LINE__, nullptr);
            return;
        }
    }
}

// An int argument picks this overload, a bool the one below. The count is stored as one less, in
// the same write as the start bit: 16 sectors give 0x0F000000 and 64 fill the field.
void NANDHardwareAPI::SD_MassStorageLoad(int sectors) {
    if (MassStorageBusy()) {
        Fail(ERR_GENERAL, __LINE__, nullptr);
        return;
    }
    if (sectors < 1 || sectors > MAX_LOAD_SECTORS) {
        Fail(ERR_BAD_ARG, __LINE__, "SD_MassStorageLoad: sector count out of range");
        return;
    }
    const u32 v = reg_read32(MS_CTRL_REG) & ~MS_SECTORS_MASK;
    reg_write32(MS_CTRL_REG,
                v | static_cast<u32>(sectors - 1) << MS_SECTORS_SHIFT | MS_START);
}

// Leaves the sector field alone, so the count written last still applies. The half chosen here is
// the bit VQ_MassStorageGetCurrentBRAMBuffer reads.
void NANDHardwareAPI::SD_MassStorageLoad(bool half) {
    u32 v = reg_read32(MS_CTRL_REG) & ~MS_HALF;
    if (half) v |= MS_HALF;
    reg_write32(MS_CTRL_REG, v | MS_START);
}

void NANDHardwareAPI::SD_MassStorageSetNumPages(int n) {
    if (n < 1 || n > MAX_LOAD_SECTORS) {
        Fail(ERR_BAD_ARG, __LINE__, "SD_MassStorageSetNumPages: sector count out of range");
        return;
    }
    const u32 v = reg_read32(MS_CTRL_REG) & ~MS_SECTORS_MASK;
    reg_write32(MS_CTRL_REG, v | static_cast<u32>(n - 1) << MS_SECTORS_SHIFT);
}

// byteAddr must be a multiple of 4, so that its double has the three low bits clear that the
// readback masks off: 0x2400 gives 0x4800. With byteAddr 2, the value 4 could never match.
void NANDHardwareAPI::VQ_MassStorageSetBRAMAddr(u32 byteAddr) {
    if (MassStorageBusy()) {
        Fail(ERR_GENERAL, __LINE__, "SM_BUSY\n");
        return;
    }
    const u32 value = byteAddr * 2;
    reg_write32(m_msBufAddrReg, value);
    char text[32];
    for (u32 i = 0; i < BRAM_ADDR_BUSY_CHECKS; ++i) {
        if (MassStorageBusy()) {
            std::snprintf(text, sizeof text, "SM_BUSY: i=%03d\n", static_cast<int>(i));
            Fail(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
    // Not a wait for the value to settle: the first of the 10000 reads that differs fails.
    for (u32 i = 0; i < BRAM_ADDR_READBACKS; ++i) {
        if ((reg_read32(m_msBufAddrReg) & ~BRAM_ADDR_IGNORED) != value) {
            std::snprintf(text, sizeof text, "i=%03d\n", static_cast<int>(i));
            Fail(ERR_GENERAL, __LINE__, text);
            return;
        }
    }
}

void NANDHardwareAPI::VQ_MassStorageSetAddrWrapMode(int on) {
    if (on)
        SetBits32(MS_CTRL_REG, MS_WRAP);
    else
        ClearBits32(MS_CTRL_REG, MS_WRAP);
}

int NANDHardwareAPI::VQ_MassStorageGetCurrentBRAMBuffer() {
    return (reg_read32(MS_CTRL_REG) & MS_HALF) ? 1 : 0;
}

void NANDHardwareAPI::VQ_StartOp(AlgorithmTypes::DEV_OP_E op, u32 count, u32 byteAddr,
                                 bool modeA, bool setCounts, bool second) {
    if (reg_read32(m_SM_CTRL_REG) & SM_BUSY) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "VQ_StartOp: SM is busy!");
        return;
    }
    const bool bus16 = m_dataBusWidth == 16;
    if (setCounts) {
        // count is in bus words, but these registers get bytes: 1056 words on a 16-bit bus go in
        // as 2112, while m_SM_COUNT_REG below gets 1056.
        const u32 c = bus16 ? count * 2 : count;
        reg_write32(VQ_COUNT_REG_A, c);
        reg_write32(VQ_COUNT_REG_B, c);
    }
    reg_write32(m_SM_COUNT_REG, (count & SM_COUNT_WORDS) | (second ? SM_COUNT_SECOND : 0));
    // Reduced as a byte offset first, then halved to bus words on a 16-bit bus, so 0x2400 becomes
    // 0x1200.
    u32 start = byteAddr % VQ_BRAM_SIZE;
    if (bus16) start /= 2;
    reg_write32(m_SM_START_ADDR_REG, start);

    // The start bit is set last, after the counts and address the operation runs with.
    switch (op) {
    case AlgorithmTypes::PROGRAM: SetBits32(m_SM_CTRL_REG, SM_START_PROG); break;
    case AlgorithmTypes::VERIFY:
    case AlgorithmTypes::BLANKCHECK:
        SetBits32(m_SM_CTRL_REG, modeA ? SM_START_COMP_A : SM_START_COMP_B);
        break;
    default: break;  // nothing else runs on the page RAM
    }
}

void NANDHardwareAPI::VQ_CopyBRAMBuffer(u8* dst, u32 nBytes, u32 byteAddr, bool setCounts) {
    if (nBytes % 4 != 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: (nBytes%4)==0");
        return;
    }
    if (byteAddr % 4 != 0) {
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, "assert failed: (byte_addr%4)==0");
        return;
    }
    if (setCounts) {
        reg_write32(VQ_COUNT_REG_A, nBytes);
        reg_write32(VQ_COUNT_REG_B, nBytes);
    }
    byteAddr %= VQ_BRAM_SIZE;
    // Stores each word high byte first, so 0x11223344 becomes 11 22 33 44, and goes on at offset 0
    // when the copy reaches the end of the RAM.
    for (u32 k = 0; k < nBytes; k += 4) {
        const u32 w = reg_read32(VQ_BRAM_WINDOW + byteAddr);
        dst[k] = static_cast<u8>(w >> 24);
        dst[k + 1] = static_cast<u8>(w >> 16);
        dst[k + 2] = static_cast<u8>(w >> 8);
        dst[k + 3] = static_cast<u8>(w);
        byteAddr = (byteAddr + 4) % VQ_BRAM_SIZE;
    }
}

void NANDHardwareAPI::VQ_Reset() {
    VQ_MassStorageSetAddrWrapMode(0);
    SM_ResetSwitchMask();
    SD_MassStorageSetNumPages(16);
}
