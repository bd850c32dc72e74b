// Self-tests of the FPGA's gang-path registers and buffer RAM, run before any
// device is touched on speed-up hardware.
#include <cstdio>

#include "frame/LM_Phapi.h"
#include "hw/NANDHardwareAPI.h"
#include "hw/NANDHardwareRegs.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"

using platform::reg_read16;
using platform::reg_read32;
using platform::reg_write16;
using platform::reg_write32;
using namespace nandhw;

namespace {

// Checks the FPGA by writing patterns, reading them back and reporting a mismatch as a numbered
// code. FPGARegisterTest goes first, restores the registers it used, and calls FPGATest_BRAM only
// if they passed. The RAM test runs an address phase and then a data phase from one allocated
// pattern buffer, and stops testing after the first failing round. It ends by zeroing the RAM it
// wrote, so earlier contents are lost.
const char* const kFile = "NANDHardwareAPI_Test.cpp";

constexpr u32 REG_TEST_ROUNDS = 1000;
constexpr u32 REG_TESTED = 7;
constexpr u32 BRAM_ADDR_ROUNDS = 1000;
constexpr u32 BRAM_DATA_ROUNDS = 100;
constexpr u32 BRAM_WORDS = 0x800;       // one page buffer
constexpr u32 VQ_BRAM_WORDS = 0x1200;   // the whole fast-mode page RAM
constexpr u32 ADDR_SET_TEST_WORDS = 16;
constexpr u32 PATTERN_BYTES = 0x4000;
// Counted in words, unlike PATTERN_BYTES: 0x1000 words are the whole 0x4000-byte pattern outside
// fast mode, and all but the last 0x200 of the 0x1200 words compared in fast mode.
constexpr u32 PATTERN_RANDOMISED = 0x1000;
static_assert(2 * BRAM_WORDS * 4 <= PATTERN_BYTES,
              "an address round of both buffers fits the pattern");
static_assert(VQ_BRAM_WORDS * 4 <= NANDHardwareAPI::VQ_BRAM_SIZE,
              "an address round fits the pattern");

const u32 kBramPattern[8] = {0x12345678, 0x00000000, 0xFFFFFFFF, 0x55555555,
                             0xAAAAAAAA, 0x55AA55AA, 0x00FF00FF, 0xFF00FF00};

// A word at a time, every word read even after a mismatch.
void Write(RegAddr base, const u32* words, u32 n)
{
    platform::bus().write32_block(base, words, n);
}

bool ReadsBack(RegAddr base, const u32* words, u32 n)
{
    return platform::bus().read32_equal(base, words, n);
}

void Zero(RegAddr base, u32 n) {
    for (u32 j = 0; j < n; ++j) reg_write32(base + 4 * j, 0);
}

}  // namespace

void NANDHardwareAPI::FPGARegisterTest() {
    dbgprintf("FPGARegisterTest\n");
    const RegAddr regs[REG_TESTED] = {m_compareReg,    m_sktDataReg[0], m_sktDataReg[1],
                                      m_sktDataReg[2], m_sktDataReg[3], m_sktEnableReg,
                                      m_sel9Reg};
    u16 saved[REG_TESTED];
    for (u32 r = 0; r < REG_TESTED; ++r) saved[r] = reg_read16(regs[r]);

    u32 code = 0;
    for (u32 round = 0; round < REG_TEST_ROUNDS; ++round) {
        // All seven registers are written before the first is read, so a write that also disturbs
        // another register can show up.
        for (u32 r = 0; r < REG_TESTED; ++r) reg_write16(regs[r], s_regTestPattern[r]);
        for (u32 r = 0; r < REG_TESTED; ++r) {
            u16 got = reg_read16(regs[r]);
            u16 want = s_regTestPattern[r];
            if (r == REG_TESTED - 1) {  // the selector-9 register keeps only its low byte
                got &= 0xFF;
                want &= 0xFF;
            }
            // A later mismatch replaces an earlier one and the rounds go on, so the code names the
            // last failure seen: 1 for m_compareReg up to 7 for m_sel9Reg.
            if (got != want) code = r + 1;
        }
        // Each round tests values one higher, wrapping from 0xFFFF to 0. The pattern is not reset
        // here.
        for (u16& v : s_regTestPattern) ++v;
    }

    // Comes before the failure report, whose early return would otherwise leave test values in the
    // registers.
    for (u32 r = 0; r < REG_TESTED; ++r) reg_write16(regs[r], saved[r]);
    if (code != 0) {
        char text[48];
        std::snprintf(text, sizeof text, "FPGARegisterTest failed - code %d\n",
                      static_cast<int>(code));
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
        return;
    }
    FPGATest_BRAM();
}

void NANDHardwareAPI::FPGATest_BRAM() {
    dbgprintf("FPGATest_BRAM\n");
    const bool vq = m_fpgaVersion == FPGA_VQ;
    const bool buffer3 = !vq && m_fpgaRevision >= 4;
    const u32 patternBytes = vq ? VQ_BRAM_SIZE : PATTERN_BYTES;
    const u32 patternWords = patternBytes / 4;

    u32* pattern = static_cast<u32*>(m_api->Malloc(patternBytes));
    if (pattern == nullptr) {
        ExcErrorMsg(ERR_GENERAL, __LINE__, kFile, "FPGATest_BRAM: no memory for the test pattern");
        return;
    }
    u32 code = 0;
    // Address phase: word j holds j x k, so a stuck or shorted address line
    // shows as a word that reads another word's value. The pattern buffer
    // holds the round's words (both buffers' in turn fit in it).
    for (u32 k = 0; k < BRAM_ADDR_ROUNDS && code == 0; ++k) {
        if (vq) {
            for (u32 j = 0; j < VQ_BRAM_WORDS; ++j)
                pattern[j] = j * k;
            Write(m_FPGA_BRAM_p, pattern, VQ_BRAM_WORDS);
            if (!ReadsBack(m_FPGA_BRAM_p, pattern, VQ_BRAM_WORDS))
                code = 2;
            continue;
        }
        for (u32 j = 0; j < BRAM_WORDS; ++j) {
            pattern[j] = j * k;
            // A different multiple makes the two buffers differ in every word but the first: with
            // k = 3, word 5 is 15 in one and 20 in the other.
            pattern[BRAM_WORDS + j] = j * (k + 1);
        }
        // Both buffers are filled before either is checked; if they shared storage, the second
        // write would spoil the first buffer's words.
        Write(m_FPGA_BRAM_p, pattern, BRAM_WORDS);
        if (buffer3)
            Write(m_FPGA_BRAM3_p, pattern + BRAM_WORDS, BRAM_WORDS);
        if (!ReadsBack(m_FPGA_BRAM_p, pattern, BRAM_WORDS))
            code = 1;
        if (buffer3 && !ReadsBack(m_FPGA_BRAM3_p, pattern + BRAM_WORDS, BRAM_WORDS))
            code = 2;
    }

    for (u32 j = 0; j < patternWords; ++j)
        pattern[j] = kBramPattern[j % 8];

    // Skipped when the address phase failed. If several checks fail in one round the last one
    // wins, so 52 can hide 50 and 51.
    for (u32 m = 0; m < BRAM_DATA_ROUNDS && code == 0; ++m) {
        if (vq) {
            Write(m_FPGA_BRAM_p, pattern, VQ_BRAM_WORDS);
            if (!ReadsBack(m_FPGA_BRAM_p, pattern, VQ_BRAM_WORDS)) code = 3;
        } else {
            Write(m_FPGA_BRAM_p, pattern, BRAM_WORDS);
            Write(m_addrSetReg, pattern, ADDR_SET_TEST_WORDS);
            if (buffer3) Write(m_FPGA_BRAM3_p, pattern + BRAM_WORDS, BRAM_WORDS);
            if (!ReadsBack(m_FPGA_BRAM_p, pattern, BRAM_WORDS)) code = 50;
            if (!ReadsBack(m_addrSetReg, pattern, ADDR_SET_TEST_WORDS)) code = 51;
            if (buffer3 && !ReadsBack(m_FPGA_BRAM3_p, pattern + BRAM_WORDS, BRAM_WORDS))
                code = 52;
        }
        // Changed only after the compares, which need the words as written. The random amounts add
        // up from round to round, modulo 2^32.
        for (u32 j = 0; j < PATTERN_RANDOMISED; ++j) pattern[j] += static_cast<u32>(rt::rand());
    }

    Zero(m_FPGA_BRAM_p, vq ? VQ_BRAM_WORDS : BRAM_WORDS);
    Zero(m_addrSetReg, ADDR_SET_TEST_WORDS);
    if (buffer3) Zero(m_FPGA_BRAM3_p, BRAM_WORDS);
    // Freed before the report, so the buffer is released whether or not that call comes back.
    m_api->Free(pattern);

    if (code != 0) {
        char text[48];
        std::snprintf(text, sizeof text, "Reset to solve: BRAM failed - code %d",
                      static_cast<int>(code));
        ExcErrorMsg(ERR_ASSERT, __LINE__, kFile, text);
    }
}
