// The hardware object on the simulated programmer: FPGA identification and
// self-tests on each FPGA kind, and real bus cycles and state-machine runs
// checked against what reached the four devices.
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/Bench.h"
#include "tests/hw/HwFixture.h"

namespace hwtest {
namespace {

constexpr u32 kPageBytes = 2112;
constexpr u32 kMainBytes = 2048;

// Every test starts on a standard FPGA. A test that needs another kind calls Make or Up, which
// throw away the programmer and the hardware object and build both again, so device contents do
// not carry over.
class HwBench : public sim::Bench {
protected:
    void SetUp() override { Make(sim::FpgaKind::standard()); }
    void TearDown() override {
        Drop();
        LM_Phapi::Reset();
    }

    // Can be called repeatedly: the pointer is nulled even when DeleteObj ends in a host error, so
    // TearDown after Make never deletes the same object twice. The error is swallowed because this
    // is only cleanup.
    void Drop() {
        if (hw == nullptr) return;
        try {
            hw->DeleteObj();
        } catch (const sim::HostError&) {
        }
        hw = nullptr;
    }

    // A new programmer with this FPGA, the host link registered and a
    // hardware object in the pool, not yet initialised.
    void Make(sim::FpgaKind kind) {
        // The old object goes first, while the programmer it was used with still exists. The host
        // link is registered again because rebuild comes with a new host state, and the debug text
        // is cleared last so that a test sees only what follows Make.
        Drop();
        rebuild(kind);
        mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2);
        LM_Phapi::Reset();
        LM_Phapi::LMRegisterAPI(&host());
        hw = NANDHardwareAPI::CreateObj();
        rt::debug_clear();
    }

    // ... initialised on the legacy adapter with the device's pins, all
    // sockets selected.
    void Up(sim::FpgaKind kind) {
        Make(kind);
        ASSERT_EQ(hw->Initialize(&host(), true), 0);
        hw->InitPins(kCE, kWE, kOE, kALE, kCLE);
        hw->PinSet(kCE, PIN_LOW);
        // A 1 in the mask takes that bit out of the compare, so only the low byte of the 16-bit
        // port counts.
        platform::reg_write16(map::COMPARE_MASK, 0xFF00);  // 8-bit bus
    }

    // CLE is high only around this one write, which marks the byte as a command. The gang port
    // carries it to all four sockets at once.
    void Command(u8 c) {
        hw->SetCLE(true);
        platform::reg_write16(hw->GangPortAddrGet(), c);
        hw->SetCLE(false);
    }

    // Two column and two row cycles, each socket with its own row.
    void Address(const u32 rows[4]) {
        for (int k = 0; k < 4; ++k) {
            u16 b[4];
            // Column cycles are 0, so access starts at the first byte of the page. The row follows
            // low byte first: 0x1283 goes out as 0x00, 0x00, 0x83, 0x12. AddrWriteSet takes one
            // cycle for all sockets, hence the loop over cycles outside and sockets inside.
            for (int i = 0; i < 4; ++i) b[i] = k < 2 ? 0 : static_cast<u16>((rows[i] >> (8 * (k - 2))) & 0xFF);
            hw->AddrWriteSet(b);
        }
    }

    // The state machine's address words: cycle k of socket i in byte i.
    static void AddressWords(const u32 rows[4], u32 words[5]) {
        // Same cycles as Address, but packed by cycle. For kRows word 2 is 0xFF018340 and word 3
        // is 0xFF001200, with socket 0 in the lowest byte. Words 0, 1 and 4 are 0.
        for (int k = 0; k < 5; ++k) {
            words[k] = 0;
            for (int i = 0; i < 4; ++i) {
                const u32 byte = k >= 2 && k < 4 ? (rows[i] >> (8 * (k - 2))) & 0xFF : 0;
                words[k] |= byte << (8 * i);
            }
        }
    }

    // Leaves the page ready to be clocked out from column 0. A compare uses up that data, so call
    // this again before each DataCompareBuff8. The last 0x00 has no address after it: on NAND
    // devices it puts the chip back to data output.
    void ReadPage(const u32 rows[4]) {
        Command(0x00);
        Address(rows);
        Command(0x30);
        ASSERT_EQ(wait_ready(1000), 0);
        Command(0x00);
        platform::reg_write16(map::COMPARE_MASK, 0xFF00);
    }

    // Common set-up for the state-machine tests, to be called after Up. The page size includes the
    // 64 spare bytes, and the four address bytes match the two column and two row cycles of
    // AddressWords. The fast-mode test sets the switch mask again afterwards to take its data from
    // the stream.
    void SmParams() {
        NAND_API_PARMS p{};
        p.PageSize = kPageBytes;
        p.NumAddrBytes = 4;
        p.DataBusWidth = 8;
        p.TwoByteReadCmd = 1;
        hw->SetFPGADefaults();
        hw->SM_InitNandParameters(&p);
        hw->SM_Clear();
        hw->SM_SetSwitchMask(2, 1);
    }

    static std::vector<u8> Pattern(u8 seed) {
        std::vector<u8> v(kPageBytes);
        // Two different seeds differ in every byte of the page, so a page programmed from the
        // wrong buffer cannot pass for the right one.
        for (u32 j = 0; j < kPageBytes; ++j) v[j] = static_cast<u8>(j * 7 + seed);
        return v;
    }

    NANDHardwareAPI* hw = nullptr;
};

// Blocks 1, 74, 0 and 1023 with pages 0, 3, 1 and 63. No two sockets share a row, so an address
// that reaches the wrong socket shows up, and the last entry is the highest row two address bytes
// can hold.
const u32 kRows[4] = {0x0040, 0x1283, 0x0001, 0xFFFF};  // block << 6 | page per socket

std::vector<u8> PageAt(sim::NandDevice& d, u32 row) { return d.page(row >> 6, row & 63); }

struct VersionRow {
    u16 version;
    u8 revision;
    const char* line;  // the event-log line after "FPGA version ..." (none for later FPGAs)
    u32 error;         // 0: accepted
    const char* text;  // the error's text
    bool speedUp;
    bool vq;
};

// Each row builds a new programmer and checks which FPGAs Initialize accepts. The smallest
// accepted revision depends on the version: revision 2 is refused on 0xF110 and 0xF111 but
// accepted on 0xF116 and 0xF112.
TEST_F(HwBench, VersionTable) {
    const VersionRow rows[] = {
        {7, 0, "I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n",
         553, "wrong FPGA version", false, false},
        {8, 0, "Using standard FPGA (0x8)\n", 0, nullptr, false, false},
        {0xFFF, 0, "Using standard FPGA (0xFFF)\n", 0, nullptr, false, false},
        {0xF019, 0, "Using Nandx16 TSOP FPGA (0xF019)\n", 0, nullptr, false, false},
        {0xF110, 2, "Using Nand accelerated FPGA (0xF110; revision 2)\n", 32,
         "obsolete FPGA revision 0x2", false, false},
        {0xF110, 3, "Using Nand accelerated FPGA (0xF110; revision 3)\n", 0, nullptr, true, false},
        {0xF111, 2, "Using Nand accelerated FPGA (0xF111; revision 2)\n", 32,
         "obsolete FPGA revision 0x2", false, false},
        {0xF111, 6, "Using Nand accelerated FPGA (0xF111; revision 6)\n", 0, nullptr, true, false},
        {0xF116, 2, "Using Nand accelerated FPGA (0xF116; revision 2)\n", 0, nullptr, true, false},
        {0xF112, 1, "Using Nand-VQ FPGA (0xF112; revision 1)\n", 32, "obsolete FPGA revision 0x1",
         false, false},
        {0xF112, 2, "Using Nand-VQ FPGA (0xF112; revision 2)\n", 0, nullptr, true, true},
        {0x2000, 7, nullptr, 0, nullptr, false, false},
    };
    for (const VersionRow& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << r.version << " rev "
                                        << int(r.revision));
        Make(sim::FpgaKind{r.version, r.revision});
        char first[64];
        std::snprintf(first, sizeof first, "FPGA version (0x%X; revision %d)\n", r.version,
                      r.revision);
        std::vector<std::string> log{first};
        if (r.line != nullptr) log.push_back(r.line);
        if (r.error != 0) {
            sim::HostError e = ErrorOf([&] { hw->Initialize(&host(), true); });
            EXPECT_EQ(e.code, r.error);
            EXPECT_EQ(e.message, r.text);
            // The whole log is compared, so a refusal must still log the version lines and must
            // add nothing after them.
            EXPECT_EQ(host().event_log(), log);
            if (r.error == 32) {
                EXPECT_NE(rt::debug_text().find(r.text), std::string::npos);
            }
            continue;
        }
        ASSERT_EQ(hw->Initialize(&host(), true), 0);
        EXPECT_EQ(host().event_log(), log);
        EXPECT_NE(rt::debug_text().find(first), std::string::npos);
        EXPECT_EQ(hw->SpeedUpInstalled(), r.speedUp);
        EXPECT_EQ(hw->IsVQSupported(), r.vq);
        EXPECT_EQ(hw->HasBitErrRecordQueue(), r.version == 0xF116);
        if (r.vq) {
            EXPECT_EQ(hw->VQLevelGet(), 2);
            EXPECT_EQ(hw->FPGARevisionGet(), 0);
        }
        // The self-tests ran exactly on speed-up hardware.
        EXPECT_EQ(rt::debug_text().find("FPGARegisterTest\n") != std::string::npos, r.speedUp);
        EXPECT_EQ(rt::debug_text().find("FPGATest_BRAM\n") != std::string::npos, r.speedUp);
    }
}

TEST_F(HwBench, SelfTestsFindInjectedFaults) {
    // The byte addresses follow the big-endian layout: +1 is the low byte of a 16-bit register,
    // and 4 * n + 3 is the low byte of 32-bit word n. The bits chosen by mask then read as the
    // same bits of value.
    const struct {
        sim::FpgaKind kind;
        RegAddr byte;  // stuck byte (0: healthy FPGA)
        u8 mask, value;
        const char* text;
    } rows[] = {
        {sim::FpgaKind::accelerated(0xF116, 6), 0, 0, 0, nullptr},
        {sim::FpgaKind::fast(2), 0, 0, 0, nullptr},
        {sim::FpgaKind::accelerated(0xF116, 6), map::SEL9 + 1, 0xFF, 0x00,
         "FPGARegisterTest failed - code 7\n"},
        {sim::FpgaKind::accelerated(0xF110, 4), map::SKT_DATA0 + 5, 0x01, 0x00,
         "FPGARegisterTest failed - code 4\n"},
        {sim::FpgaKind::accelerated(0xF116, 6), map::COMPARE + 1, 0x01, 0x00,
         "FPGARegisterTest failed - code 1\n"},
        {sim::FpgaKind::accelerated(0xF116, 6), map::BRAM1 + 4 * 0x101 + 3, 0x01, 0x00,
         "Reset to solve: BRAM failed - code 1"},
        {sim::FpgaKind::accelerated(0xF116, 6), map::BRAM3 + 4 * 0x7FF + 3, 0x01, 0x00,
         "Reset to solve: BRAM failed - code 2"},
        {sim::FpgaKind::accelerated(0xF116, 6), map::ADDR_SETS + 4 * 9 + 3, 0x01, 0x01,
         "Reset to solve: BRAM failed - code 51"},
        // Word 0 always holds 0 in the address phase; only the data phase
        // finds a bit stuck at 0 there.
        {sim::FpgaKind::accelerated(0xF116, 6), map::BRAM1, 0x10, 0x00,
         "Reset to solve: BRAM failed - code 50"},
        {sim::FpgaKind::fast(2), map::VQ_BRAM + 4 * 0x11FF + 3, 0x01, 0x00,
         "Reset to solve: BRAM failed - code 2"},
        {sim::FpgaKind::fast(2), map::VQ_BRAM, 0x10, 0x00, "Reset to solve: BRAM failed - code 3"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << "version 0x" << r.kind.version
                                        << " byte 0x" << r.byte);
        Make(r.kind);
        // Written before the fault is set, as a trace of the state Initialize finds. The
        // self-tests write over registers, so these values show whether they put them back, also
        // when they end in an error.
        const u16 saved[3] = {0x1357, 0x2468, 0x0F0F};
        platform::reg_write16(map::SKT_DATA0 + 2, saved[0]);
        platform::reg_write16(map::SKT_ENABLE, saved[1]);
        platform::reg_write16(map::SEL9, saved[2]);
        if (r.byte != 0) prog().fpga().stuck_bits(r.byte, r.mask, r.value);
        if (r.text == nullptr) {
            EXPECT_EQ(hw->Initialize(&host(), true), 0);
        } else {
            sim::HostError e = ErrorOf([&] { hw->Initialize(&host(), true); });
            EXPECT_EQ(e.code, 32u);
            EXPECT_EQ(e.message, r.text);
        }
        // Restored (register test) or untouched (buffer test) before the report.
        if (r.byte != map::SEL9 + 1) {
            // Left out for the row with the fault in this register: its low byte is stuck at 0, so
            // 0x0F0F could only read back as 0x0F00.
            EXPECT_EQ(platform::reg_read16(map::SEL9), saved[2]);
        }
        EXPECT_EQ(platform::reg_read16(map::SKT_DATA0 + 2), saved[0]);
        EXPECT_EQ(platform::reg_read16(map::SKT_ENABLE), saved[1]);
        // Must hold on the error rows too, where Initialize is left by an exception.
        EXPECT_EQ(host().allocations_live(), 0u);
        prog().fpga().stuck_clear();
    }
}

TEST_F(HwBench, PlainCyclesProgramAndCompareEverySocket) {
    Up(sim::FpgaKind::standard());
    alignas(4) static u8 data[kPageBytes];
    const std::vector<u8> pattern = Pattern(3);
    std::memcpy(data, pattern.data(), kPageBytes);

    Command(0x80);
    Address(kRows);
    // Reset after the command and address cycles, so the counts cover the data alone. The expected
    // 2112 writes serve all four sockets together; one write per socket would give 8448.
    platform::bus().reset_counters();
    hw->DataWriteBuff8(data, kPageBytes);
    EXPECT_EQ(platform::bus().writes(), kPageBytes);  // one bus write per byte
    EXPECT_EQ(platform::bus().reads(), 0u);
    Command(0x10);
    ASSERT_EQ(wait_ready(1000), 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(PageAt(dev(i), kRows[i]), pattern);
        // Looks in each device at the row meant for the next socket, for example row 0x1283 on DUT
        // 0. It must still be erased, which proves that the addresses were not sent to all sockets
        // alike.
        EXPECT_TRUE(dev(i).page_erased(kRows[(i + 1) % 4] >> 6, kRows[(i + 1) % 4] & 63));
    }

    ReadPage(kRows);
    EXPECT_EQ(hw->DataCompareBuff8(data, kPageBytes), 0);

    // Three bits off on DUT 2, one on DUT 0.
    std::vector<u8> raw = PageAt(dev(2), kRows[2]);
    // One bit here and two in byte 2000 make the three errors. page_set changes the simulated
    // device directly, with no program cycle.
    raw[100] ^= 0x01;
    raw[2000] ^= 0x06;
    dev(2).page_set(kRows[2] >> 6, kRows[2] & 63, raw);
    raw = PageAt(dev(0), kRows[0]);
    raw[5] ^= 0x80;
    dev(0).page_set(kRows[0] >> 6, kRows[0] & 63, raw);
    ReadPage(kRows);
    // One bit per failing socket: DUT 0 gives 0x1 and DUT 2 gives 0x4.
    EXPECT_EQ(hw->DataCompareBuff8(data, kPageBytes), 0x5);

    u32 out[4] = {0, 0, 0, 0};
    ReadPage(kRows);
    // With two bit errors allowed, DUT 0 passes with its single error and only DUT 2 fails. Its
    // entry holds the error count 3 in the top byte and, below it, column 2000, the byte that
    // takes the count from 1 to 3.
    EXPECT_EQ(hw->DataCompareBuff8(data, kPageBytes, 2, out), 0x4);
    EXPECT_EQ(out[2], 2000u | 3u << 24);
    EXPECT_EQ(out[0], 0u);
}

TEST_F(HwBench, StateMachineRunsFromBothBuffers) {
    Up(sim::FpgaKind::accelerated(0xF116, 6));
    SmParams();
    const std::vector<u8> first = Pattern(1), second = Pattern(2);
    // The neighbouring page in the same block. The last socket steps back instead, because 0xFFFF
    // + 1 would no longer fit in two row bytes.
    const u32 rows2[4] = {kRows[0] + 1, kRows[1] + 1, kRows[2] + 1, kRows[3] - 1};
    u32 words[5];

    AddressWords(kRows, words);
    // The bool picks one of two address sets, and the same bool in the copy and the run picks the
    // matching data buffer. Both must agree for one page.
    hw->SM_SetNandAddr(words, false);
    hw->CopyData2BRAM(const_cast<u8*>(first.data()), false, kPageBytes);
    hw->SM_DataWriteBuff8(kPageBytes, false);
    // The next page is prepared while the first one runs.
    AddressWords(rows2, words);
    // The first run may still be using the false set and buffer, so only the true ones may be
    // written here. The result of the first run is fetched before the second starts.
    hw->SM_SetNandAddr(words, true);
    hw->CopyData2BRAM(const_cast<u8*>(second.data()), true, kPageBytes);
    EXPECT_EQ(hw->SM_ProgData_GetResult(), 0);
    hw->SM_DataWriteBuff8(kPageBytes, true);
    EXPECT_EQ(hw->SM_ProgData_GetResult(), 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(PageAt(dev(i), kRows[i]), first);
        EXPECT_EQ(PageAt(dev(i), rows2[i]), second);
    }

    // Compare run of the second page with one bit off on DUT 1.
    std::vector<u8> raw = PageAt(dev(1), rows2[1]);
    raw[600] ^= 0x10;
    dev(1).page_set(rows2[1] >> 6, rows2[1] & 63, raw);
    hw->SM_DataCompareBuff8(kPageBytes, true, true);
    EXPECT_EQ(hw->SM_VerData_GetResult(), 0x2);
    u8 counts[16][4] = {};
    // The flipped bit is in byte 600, within the 2048 main bytes given here. One error on DUT 1
    // appears as a 1 in the second byte of the result.
    EXPECT_EQ(hw->GetBitErrStatus(counts, kMainBytes), 0x100u);  // bit errors of DUT 1
    // Nothing is loaded again: the first page's addresses and data are still in the false set and
    // buffer. A result of 0 also shows that the second page did not overwrite them.
    hw->SM_DataCompareBuff8(kPageBytes, false, true);
    EXPECT_EQ(hw->SM_VerData_GetResult(), 0);
    hw->SM_ResetSwitchMask();
}

TEST_F(HwBench, StateMachineReportsTimedOutSockets) {
    Up(sim::FpgaKind::accelerated(0xF116, 6));
    SmParams();
    // This device never reports ready, so runs on it can end only by timeout.
    dev(2).faults().stuck_busy = true;
    u32 words[5];
    AddressWords(kRows, words);
    hw->SM_SetNandAddr(words, false);
    const std::vector<u8> data = Pattern(9);
    hw->CopyData2BRAM(const_cast<u8*>(data.data()), false, kPageBytes);
    hw->SM_DataWriteBuff8(kPageBytes, false);
    // DUT 2's mask 0x4 appears in both nibbles, whereas a plain data mismatch, as in the test
    // before, sets only the low one.
    EXPECT_EQ(hw->SM_ProgData_GetResult(), 0x44);
    EXPECT_NE(rt::debug_text().find("ProgData_GetResult: DUT timeout, mask 0x4\n"),
              std::string::npos);
    // A socket that times out must not keep the others from being programmed.
    EXPECT_EQ(PageAt(dev(1), kRows[1]), data);

    // A compare run of the same page: the others match, DUT 2 times out.
    hw->SM_Clear();
    hw->SM_DataCompareBuff8(kPageBytes, false, true);
    EXPECT_EQ(hw->SM_VerData_GetResult(), 0x44);
    EXPECT_NE(rt::debug_text().find("VerData_GetResult: DUT timeout, mask 0x4\n"),
              std::string::npos);
}

struct Stream : sim::StreamSource {
    std::vector<u8> bytes;
    u32 pos = 0;
    u32 stream_read(u8* dst, u32 n) override {
        // Hands out the bytes once, in order, and returns a short count, finally 0, when they run
        // out. pos is not rewound, so a second load would need a new Stream.
        u32 k = 0;
        for (; k < n && pos < bytes.size(); ++k) dst[k] = bytes[pos++];
        return k;
    }
};

TEST_F(HwBench, FastModeStreamsIntoThePageRamAndProgramsFromIt) {
    Up(sim::FpgaKind::fast(2));
    SmParams();
    hw->SM_SetSwitchMask(2, 0);  // data from the stream
    Stream stream;
    stream.bytes = Pattern(5);
    // The load is counted in 512-byte blocks. A page of 2112 bytes needs five of them, so 448
    // filler bytes follow it.
    stream.bytes.resize(5 * 512, 0xEE);
    prog().fpga().stream_source(&stream);

    hw->SD_MassStorageWaitDone();
    hw->VQ_MassStorageSetAddrWrapMode(1);
    // The page RAM is 0x4800 bytes long, so 1024 of the 2560 bytes fit before its end and the
    // other 1536 go to its start. The wrap mode has to be set before the load.
    hw->VQ_MassStorageSetBRAMAddr(0x4400);  // the load wraps past the page RAM's end
    hw->SD_MassStorageLoad(5);
    hw->SD_MassStorageWaitDone();
    std::vector<u8> copy(kPageBytes);
    // Only valid after the wait above, when the load has finished. The page itself is split too,
    // 1024 bytes at the end and 1088 at the start, so this read has to wrap in the same way.
    hw->VQ_CopyBRAMBuffer(copy.data(), kPageBytes, 0x4400, true);
    EXPECT_EQ(copy, Pattern(5));

    u32 words[5];
    AddressWords(kRows, words);
    hw->SM_SetNandAddr(words, false);
    hw->VQ_StartOp(AlgorithmTypes::PROGRAM, kPageBytes, 0x4400, true, true, false);
    EXPECT_EQ(hw->SM_VerData_GetResult(), 0);
    // Uses the address set and the page RAM left from the program run. The devices are then read
    // directly as well, so the test does not rest on the verify result alone.
    hw->VQ_StartOp(AlgorithmTypes::VERIFY, kPageBytes, 0x4400, true, false, false);
    EXPECT_EQ(hw->SM_VerData_GetResult(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PageAt(dev(i), kRows[i]), Pattern(5)) << "DUT " << i;
    hw->VQ_Reset();
    // The stream is a local of this test, so the FPGA must let go of the pointer before it is
    // destroyed.
    prog().fpga().stream_source(nullptr);
}

}  // namespace
}  // namespace hwtest
