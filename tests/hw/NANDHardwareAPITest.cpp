// The hardware object on the stand-in FPGA, where a test needs to script a
// register or see every access: set-up, pins, bus cycles and compares, the
// page state machine, the fast-mode page RAM and the self-tests' patterns.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/hw/HwFixture.h"

namespace hwtest {
namespace {

using F = FakeFpga;

// Drives the hardware object against a scripted FPGA and host, then checks register contents, the
// access log, the host's recorded calls and the errors thrown. Tests prepare registers, features
// or a version first, because Init puts the object through initialisation with whatever is set at
// that moment. The derived fixtures run the base set-up, then Init for one FPGA version, then
// InitPins or SM_InitNandParameters where their calls depend on it. A second Init inside a test
// switches version or adapter mode on the same object, so registers are seeded or the log is
// cleared again where old contents would blur the result.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// --- creation, initialisation, identification ---

TEST_F(HwTest, NullHostReturnsOneAndTouchesNothing) {
    // Logging starts before Initialize, so the empty log at the end covers the refused set-up, the
    // getters and the deletion together.
    fpga.logging = true;
    EXPECT_EQ(hw->Initialize(nullptr, true), 1);
    EXPECT_EQ(hw->GangPortAddrGet(), 0u);
    EXPECT_EQ(hw->ControlAddrGet(), 0u);
    EXPECT_EQ(hw->SingleSktPortAddrGet(), 0u);
    EXPECT_EQ(hw->FPGAVersionGet(), 12);
    EXPECT_FALSE(hw->SpeedUpInstalled());
    hw->DeleteObj();  // nothing to restore: no register access
    hw = nullptr;
    EXPECT_TRUE(fpga.log.empty());
}

TEST_F(HwTest, PoolHoldsTheObjectAndDeleteRestoresDefaults) {
    // The fixture's object already counts as one pool entry; DeleteObj has to bring this back to
    // zero.
    EXPECT_EQ(pPSCurPtrNum, 1u);
    Init(0xF116, 4);
    hw->InitPins(kCE, kWE, kOE, kALE, kCLE);
    // Moves the mask registers off their defaults, so that the zeros expected after DeleteObj
    // prove a restore and not an untouched register.
    hw->SM_SetSwitchMask(2, 1);
    // 0x110 covers two separate bits, 0x100 and 0x10; both must be on here and off after the
    // deletion.
    EXPECT_EQ(fpga.peek16(map::ADDR_MODE) & 0x110, 0x110);
    EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0 + 4), 0xF0u);
    // Drops the calls made during set-up, so a matching AccessTimeSet(0) can come only from
    // DeleteObj.
    host.calls_clear();
    hw->DeleteObj();
    hw = nullptr;
    EXPECT_EQ(pPSCurPtrNum, 0u);
    EXPECT_EQ(fpga.peek16(map::ADDR_MODE) & 0x110, 0);  // legacy mode and bit 0x100 off
    const auto& calls = host.calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "AccessTimeSet(0)"), calls.end());
    EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0 + 4), 0u);
    EXPECT_EQ(fpga.peek32(F::MS_CTRL) >> 30, 0u);
    EXPECT_EQ(fpga.peek32(F::SM_CTRL), 0u);
}

TEST_F(HwTest, ErrorBitsPerSectorNeedTheRecordQueue) {
    // Both features are set before Initialize because that is where they are taken up; later
    // changes need another Init, as the end of this test shows.
    host.feature_set("Error bits allowed per sector", 3);
    host.feature_set("sector structure for error bits", 1);
    fpga.version_set(0xF110, 3);
    sim::HostError e = ErrorOf([&] { hw->Initialize(&host, true); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message,
              "!!!!!System or FPGA or 16bits can't support Error Bits for Sector, DISABLED "
              "IT!!!!!\n");
    // The host asked for 3, but the refusal leaves the allowance at 0, which means no checking per
    // sector.
    EXPECT_EQ(hw->ErrBitsAllowedPerSectorGet(), 0);

    // Clears the text of the refused attempt, so the lines found below belong to the accepted
    // set-up.
    rt::debug_clear();
    Init(0xF116, 4);
    EXPECT_EQ(hw->ErrBitsAllowedPerSectorGet(), 3);
    EXPECT_EQ(hw->SectorStructGet(), 1);
    EXPECT_TRUE(Contains(rt::debug_text(), "ErrBitsAllowedPerSector = #3 \n"));
    EXPECT_TRUE(Contains(rt::debug_text(),
                         "Sector Structre for Error Bits:  528B (512B of main area + 16 of spare "
                         "area)\n"));

    host.feature_erase("Error bits allowed per sector");
    rt::debug_clear();
    Init(0xF116, 4);
    EXPECT_TRUE(Contains(rt::debug_text(), "Error Bits Checking for Sector Disabled\n"));
}

// --- pins ---

TEST_F(HwTest, LegacyChipEnable) {
    Init(0x20, 0, true);
    // The DUT mask sits in the top four bits, bit 12 + n for DUT n, so 0x5000 is bits 12 and 14.
    fpga.poke16(map::DUT, 0x5000);  // DUTs 0 and 2
    fpga.poke32(map::CONTROL, 0xF);
    hw->PinSet(kCE, PIN_LOW);
    // Chip enables are active low in the low four bits: selecting DUTs 0 and 2 clears bits 0 and
    // 2, and 0xF becomes 0xA.
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0xF, 0xAu);
    hw->PinSet(kCE, PIN_HIGH);  // deselects all four, whatever the mask
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0xF, 0xFu);
    // A level that is neither low nor high must raise an error and not fall through to one of the
    // two.
    sim::HostError e = ErrorOf([&] { hw->PinSet(kCE, static_cast<PIN_LEVEL_E>(2)); });
    EXPECT_EQ(e.code, 553u);

    // Other pins, and chip enable off the legacy adapter, go to the host.
    hw->PinSet(PIN_WP, PIN_HIGH);
    EXPECT_EQ(host.pin_level(PIN_WP), 1);
    Init(0x20, 0, false);
    hw->PinSet(kCE, PIN_LOW);
    EXPECT_EQ(host.pin_level(kCE), 0);
    // Still the 0xF left by the legacy half above: the standard adapter's chip enable did not
    // touch the control register.
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0xF, 0xFu);
}

TEST_F(HwTest, LegacyPins) {
    Init(0xF116, 4, true);
    // These three registers are seeded with the opposite of what InitPins must leave: bits 6 and 7
    // of the first have to drop, the low two bits of the second, and both latch bits of the third.
    fpga.poke32(map::OSC_CTRL, 0xC0);
    fpga.poke16(map::SEL9, 0xFF);
    fpga.poke32(map::CONTROL, 0x30);
    hw->InitPins(kCE, kWE, kOE, kALE, kCLE);
    EXPECT_EQ(hw->AleBitGet(), 0x20u);
    EXPECT_EQ(hw->CleBitGet(), 0x10u);
    EXPECT_EQ(fpga.peek32(map::OSC_CTRL), 0x3Fu);
    EXPECT_EQ(fpga.peek16(map::SEL9), 0xFC);
    EXPECT_EQ(fpga.peek16(map::ADDR_MODE) & 0x110, 0x110);
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0x30, 0u);
    hw->SM_SetSwitchMask(2, 1);
    // With the legacy pins the second mask word gets 0xF0 and the third stays empty; the
    // standard-mode table below shows words built from the chosen pins instead.
    EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0 + 4), 0xF0u);
    EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0 + 8), 0u);

    // Pin 178 is a valid ALE in standard mode but is refused here, since the legacy adapter has
    // its latch pins fixed. The error carries a code and no text.
    sim::HostError e = ErrorOf([&] { hw->InitPins(kCE, kWE, kOE, Pin(178), kCLE); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_FALSE(e.has_message);
}

// One pin choice and its outcome. Rows with an error use just the code and text; accepted rows use
// the latch bits and strobe routing, and mask1 and mask2 (the second and third switch mask words)
// are compared for version 0xF116 alone.
struct PinRow {
    u16 version;
    u32 we, oe, ale, cle;
    u32 error;  // 0 = accepted
    const char* text;
    u32 aleBit, cleBit, strobe, mask1, mask2;
};

TEST_F(HwTest, StandardModePins) {
    // A latch pin's control bit is its number minus 160: ALE 178 gives bit 18 (0x40000), CLE 161
    // gives bit 1. Pins 150 and 192 fall outside the 32 bits and are refused, as is one pin used
    // for both latches. The mask words follow the same numbering: pins 186 to 189 give bits 26 to
    // 29, 0x3C000000, while WE 6 and OE 5 appear as 3 in the last word.
    const PinRow rows[] = {
        {0x20, 6, 5, 178, 177, 0, nullptr, 0x40000, 0x20000, 0, 0, 3},
        {0x20, 10, 9, 170, 161, 0, nullptr, 1u << 10, 1u << 1, 0, 0, 3},
        {0xF116, 186, 187, 188, 189, 0, nullptr, 0x10000000, 0x20000000, 0x0E400000,
         0x3C000000, 0},
        {0xF116, 6, 5, 190, 177, 0, nullptr, 0x40000000, 0x20000, 0x20000000, 0x40020000, 3},
        {0x20, kWE, kOE, kALE, kCLE, 33, "unsupported setting for OE pin", 0, 0, 0, 0, 0},
        {0x20, 7, 5, 178, 177, 33, "unsupported setting for WE pin", 0, 0, 0, 0, 0},
        {0x20, 6, 5, 150, 177, 33, "unsupported setting for ALE pin", 0, 0, 0, 0, 0},
        {0x20, 6, 5, 178, 192, 33, "unsupported setting for CLE pin", 0, 0, 0, 0, 0},
        {0xF116, 6, 5, 178, 178, 33, "unsupported setting for CLE pin", 0, 0, 0, 0, 0},
        {0xF116, 6, 5, kALE, 177, 33, "unsupported setting for ALE pin", 0, 0, 0, 0, 0},
    };
    for (const PinRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "version " << r.version << " WE " << r.we << " OE "
                                        << r.oe << " ALE " << r.ale << " CLE " << r.cle);
        // A new Init per row keeps one row's pin choice from leaking into the next.
        Init(r.version, 4, false);
        if (r.error != 0) {
            sim::HostError e =
                ErrorOf([&] { hw->InitPins(kCE, Pin(r.we), Pin(r.oe), Pin(r.ale), Pin(r.cle)); });
            EXPECT_EQ(e.code, r.error);
            // The text matters as well as the code, because code 33 is shared by the four pins and
            // the text alone tells which was refused.
            EXPECT_EQ(e.message, r.text);
            continue;
        }
        // Raises both latch bits plus an unrelated bit 3. Finding exactly 0x8 afterwards shows
        // that InitPins lowers the latches and leaves the rest of the register alone.
        fpga.poke32(map::CONTROL, r.aleBit | r.cleBit | 0x8);
        host.calls_clear();
        hw->InitPins(kCE, Pin(r.we), Pin(r.oe), Pin(r.ale), Pin(r.cle));
        EXPECT_EQ(hw->AleBitGet(), r.aleBit);
        EXPECT_EQ(hw->CleBitGet(), r.cleBit);
        EXPECT_EQ(fpga.peek32(F::STROBE_ROUTE), r.strobe);
        EXPECT_EQ(fpga.peek32(map::CONTROL), 0x8u);
        EXPECT_EQ(fpga.peek16(map::ADDR_MODE) & 0x110, 0);
        const auto& calls = host.calls();
        // The latch pin must also be announced to the host; the FPGA bit alone is not enough for
        // this check.
        EXPECT_NE(std::find(calls.begin(), calls.end(), "PinTypeSet(" + std::to_string(r.ale) +
                                                            ",1,0)"),
                  calls.end());
        if (r.version == 0xF116) {
            hw->SM_SetSwitchMask(2, 1);
            EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0 + 4), r.mask1);
            EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0 + 8), r.mask2);
        }
    }
}

TEST_F(HwTest, ExternalPins) {
    Init(0xF116, 4);
    // Revision 4 has no chip enables per DUT, so the call stops at its assertion; the same version
    // at revision 5 accepts it.
    sim::HostError e = ErrorOf([&] { hw->ExtPinSet(Pin(225), PIN_HIGH, 0xF); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.message, "assert failed: IsDUTSpecificCESupported()==true");

    Init(0xF116, 5);
    ASSERT_TRUE(hw->IsDUTSpecificCESupported());
    // Every group is four bits wide, one bit per DUT, starting at the given shift. Pins 4 and 8
    // drive the same group at bit 16.
    const struct {
        u32 pin;
        unsigned shift;
    } groups[] = {{225, 0}, {226, 4}, {227, 8}, {228, 12}, {4, 16}, {8, 16}, {26, 20}};
    for (const auto& g : groups) {
        SCOPED_TRACE(g.pin);
        fpga.poke32(F::EXT_PINS, 0);
        // The last argument selects DUTs within the group. For pin 227, raising 0x5 gives 0x500,
        // and lowering 0x1 leaves 0x400, so DUTs outside the mask keep their level.
        hw->ExtPinSet(Pin(g.pin), PIN_HIGH, 0x5);
        EXPECT_EQ(fpga.peek32(F::EXT_PINS), 0x5u << g.shift);
        hw->ExtPinSet(Pin(g.pin), PIN_LOW, 0x1);
        EXPECT_EQ(fpga.peek32(F::EXT_PINS), 0x4u << g.shift);
    }
    // An unknown pin and an unknown level share code 39.
    EXPECT_EQ(ErrorOf([&] { hw->ExtPinSet(Pin(229), PIN_HIGH, 1); }).code, 39u);
    EXPECT_EQ(ErrorOf([&] { hw->ExtPinSet(Pin(225), static_cast<PIN_LEVEL_E>(3), 1); }).code,
              39u);

    // Starts with other mode bits set, since enabling may add only 0x4000: 0x8014 becomes 0xC014,
    // and disabling returns it to 0x8014.
    fpga.poke16(map::SKT_MODE, 0x8000 | 0x10 | 0x4);
    hw->ExtPinEnable(true);
    // Enabling also sets starting levels: the groups at bits 4, 16 and 20 are high for all four
    // DUTs, the ones at bits 0, 8 and 12 low.
    EXPECT_EQ(fpga.peek32(F::EXT_PINS), 0x00FF00F0u);
    EXPECT_EQ(fpga.peek16(map::SKT_MODE), 0xC014);
    hw->ExtPinEnable(false);
    EXPECT_EQ(fpga.peek16(map::SKT_MODE), 0x8014);
}

TEST_F(HwTest, DataPinsOnlyInLegacyMode) {
    Init(0x20, 0, true);
    fpga.logging = true;
    hw->SetDataPins(0xFFFF, true);
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0x40, 0x40u);
    EXPECT_EQ(fpga.peek32(map::OSC_CTRL) & 0x40, 0u);
    ASSERT_EQ(fpga.writes_to(map::GANG_PORT).size(), 1u);
    EXPECT_EQ(fpga.writes_to(map::GANG_PORT)[0].value, 0xFFFFu);
    // The final register value cannot show a pulse, because 0x40 ends up clear either way; two
    // logged writes prove that it went up and came down.
    EXPECT_EQ(fpga.writes_to(map::OSC_CTRL).size(), 2u);  // 0x40 set, then cleared

    Init(0x20, 0, false);
    // Logging is still on from the legacy half, so the log is emptied after Init to leave just the
    // accesses of SetDataPins.
    fpga.log.clear();
    hw->SetDataPins(0, true);
    EXPECT_TRUE(fpga.log.empty());
}

// --- bus cycles ---

class HwCycleTest : public HwTest {
protected:
    // InitPins has to follow Init because it sets the ALE and CLE bits the cycles use. Logging
    // starts last, which keeps set-up traffic out of the exact write counts below.
    void SetUp() override {
        HwTest::SetUp();
        Init(0x20, 0, true);
        hw->InitPins(kCE, kWE, kOE, kALE, kCLE);
        fpga.logging = true;
    }
    // Returns the values put on the bus in order. It also checks that each write is 16 bits wide,
    // as byte data must still make one full-width cycle per byte.
    std::vector<u32> GangWrites() const {
        std::vector<u32> v;
        for (const Access& a : fpga.writes_to(map::GANG_PORT)) {
            EXPECT_EQ(a.width, 2u);
            v.push_back(a.value);
        }
        return v;
    }
};

TEST_F(HwCycleTest, AddressCycleCarriesEachSocketsByte) {
    // An arbitrary enable pattern: the cycle overrides it with 0xFFFF and has to put it back.
    fpga.poke16(map::SKT_ENABLE, 0x1234);
    u16 bytes[4] = {0x11, 0x22, 0x33, 0x44};
    hw->AddrWriteSet(bytes);
    // Each socket's register holds its byte while ALE is high and the one
    // gang write happens with every socket enabled.
    std::vector<Access> seq;
    // Reads are dropped because the order of the writes is what makes the cycle valid.
    for (const Access& a : fpga.log)
        if (a.write) seq.push_back(a);
    // Thirteen is four socket bytes, enable all, ALE high, the gang write, ALE low, enable
    // restored and four clears. This is an ASSERT because the lines below index into the sequence.
    ASSERT_EQ(seq.size(), 13u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(seq[i].addr, map::SKT_DATA0 + 2u * i);
        EXPECT_EQ(seq[i].value, bytes[i]);
    }
    EXPECT_EQ(seq[4].addr, map::SKT_ENABLE);
    EXPECT_EQ(seq[4].value, 0xFFFFu);
    EXPECT_EQ(seq[5].addr, map::CONTROL);
    EXPECT_EQ(seq[5].value & 0x20, 0x20u);
    EXPECT_EQ(seq[6].addr, map::GANG_PORT);
    // The gang write itself carries zero; the address bytes come from the socket registers loaded
    // before it.
    EXPECT_EQ(seq[6].value, 0u);
    EXPECT_EQ(seq[7].value & 0x20, 0u);
    EXPECT_EQ(seq[8].addr, map::SKT_ENABLE);
    EXPECT_EQ(seq[8].value, 0x1234u);
    // The last four writes clear the socket registers, so a later cycle does not pick up this
    // address.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(fpga.peek16(map::SKT_DATA0 + 2 * i), 0);
}

TEST_F(HwCycleTest, CommandLatchBits) {
    hw->SetCLE(true);
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0x30, 0x10u);
    hw->SetCLE(false);
    // CLE is released first, so the exact 0x20 below also shows that SetCLE(false) took effect.
    hw->SetALE(true);
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0x30, 0x20u);
    hw->SetALE(false);
    EXPECT_EQ(fpga.peek32(map::CONTROL) & 0x30, 0u);
}

TEST_F(HwCycleTest, DataBurstsOneBusWritePerByte) {
    // The alignment makes offset 0 a true word boundary and offset 1 a true odd address, so both
    // paths of the copy are exercised.
    alignas(4) u8 buf[12] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9};
    const struct {
        u32 offset, n;
    } cases[] = {{0, 8}, {0, 6}, {1, 8}};  // aligned words, odd length, odd address
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " n " << c.n);
        fpga.log.clear();
        platform::bus().reset_counters();
        hw->DataWriteBuff8(buf + c.offset, c.n);
        // The count of bus writes must equal the byte count even where the source can be read as
        // whole words; merging bytes would lose write strobes on the device.
        EXPECT_EQ(platform::bus().writes(), c.n);
        EXPECT_EQ(platform::bus().reads(), 0u);
        // Widens the bytes to the log's value type, so order and contents are compared in one
        // step.
        std::vector<u32> want(buf + c.offset, buf + c.offset + c.n);
        EXPECT_EQ(GangWrites(), want);
    }

    u16 words[3] = {0x1234, 0xABCD, 0x00FF};
    fpga.log.clear();
    hw->DataWriteBuff16(words, 3);
    EXPECT_EQ(GangWrites(), (std::vector<u32>{0x1234, 0xABCD, 0x00FF}));
}

TEST_F(HwCycleTest, PlainCompareOrsEveryReadCycle) {
    alignas(4) u8 buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    fpga.socket_data[1] = {1, 2, 3, 4, 5, 0x86, 7, 8};  // socket 1 differs at byte 5
    fpga.socket_data[3] = {0xFF};                         // socket 3 at byte 0
    platform::bus().reset_counters();
    // Sockets 1 and 3 give 0x2 | 0x8 = 0xA. Socket 3 differs only at byte 0 and matches
    // afterwards, so a result taken from the last cycle would miss it.
    EXPECT_EQ(hw->DataCompareBuff8(buf, 8), 0xA);
    EXPECT_EQ(platform::bus().writes(), 8u);
    // Socket 3 fails on the first byte, yet all eight are still read: the loop does not stop
    // early, which would hide socket 1's failure at byte 5.
    EXPECT_EQ(platform::bus().reads(), 8u);
    std::vector<u32> compares;
    for (const Access& a : fpga.writes_to(map::COMPARE)) compares.push_back(a.value);
    EXPECT_EQ(compares, (std::vector<u32>{1, 2, 3, 4, 5, 6, 7, 8}));

    // Bits the compare mask covers do not count.
    fpga.poke16(map::COMPARE_MASK, 0xFF00);
    fpga.socket_data[0] = {0x1100, 0x2200};
    u16 words[2] = {0, 0};
    EXPECT_EQ(hw->DataCompareBuff16(words, 2), 0);
    fpga.poke16(map::COMPARE_MASK, 0);
    // With the mask cleared, a single differing bit in the high byte is enough to fail socket 0,
    // so the word form compares all 16 bits.
    fpga.socket_data[0] = {0, 0x0100};
    EXPECT_EQ(hw->DataCompareBuff16(words, 2), 1);
}

TEST_F(HwCycleTest, CountingCompareStopsCountingOverTheAllowance) {
    std::vector<u8> data(12, 0x00);
    std::vector<u16> dev(12, 0x00);
    dev[0] = 0x01;   // 1 bit
    dev[5] = 0x80;   // 1 bit
    dev[9] = 0x03;   // 2 bits: 4 in all, over 2
    dev[11] = 0xFF;  // no longer counted
    fpga.socket_data[2].assign(dev.begin(), dev.end());
    fpga.socket_data[0] = {0, 0, 0x01};  // one bit: within the allowance
    // The filler value shows which entries were written; a socket that stays within its allowance
    // must leave its entry alone.
    u32 out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(hw->DataCompareBuff8(data.data(), 12, 2, out), 0x4);
    // The low 24 bits hold the position where the allowance was passed and the top byte the count
    // there: 1 + 1 + 2 = 4 bits at offset 9, or 0x04000009. Counting on to byte 11 would have
    // given 12.
    EXPECT_EQ(out[2], 9u | 4u << 24);
    EXPECT_EQ(out[0], 0xEEu);  // never went over: untouched
    EXPECT_EQ(out[1], 0xEEu);

    // Word form counts all 16 bits; allowance 0 fails at the first bit.
    std::vector<u16> words(4, 0);
    fpga.socket_data[1] = {0, 0x8001};
    EXPECT_EQ(hw->DataCompareBuff16(words.data(), 4, 0, out), 0x2);
    // The position counts words here, not bytes: 0x8001 in word 1 has two wrong bits, giving
    // 0x02000001.
    EXPECT_EQ(out[1], 1u | 2u << 24);
    fpga.socket_data[1] = {0, 0x8001};
    // Exactly two errors against an allowance of two still pass, since failure needs more than the
    // allowance. The result array is optional.
    EXPECT_EQ(hw->DataCompareBuff16(words.data(), 4, 2, nullptr), 0);
}

// --- page state machine ---

class HwSmTest : public HwTest {
protected:
    void SetUp() override {
        HwTest::SetUp();
        Init(0xF116, 4, true);
    }
    // Value initialisation zeroes the fields not set here, so a test changes only what it is
    // about. The width is a parameter because the 16-bit sector test needs it.
    NAND_API_PARMS Params(u32 width = 8) {
        NAND_API_PARMS p{};
        p.PageSize = 2112;
        p.NumAddrBytes = 4;
        p.DataBusWidth = width;
        p.WaitStates = 3;
        p.TwoByteReadCmd = 1;
        p.uSdelayBusyPoll = 10;
        return p;
    }
};

TEST_F(HwSmTest, InitParameters) {
    NAND_API_PARMS p = Params();
    hw->SM_InitNandParameters(&p);
    EXPECT_EQ(fpga.peek32(F::SM_CONFIG), 0x3314u);
    EXPECT_EQ(fpga.peek32(F::SM_COUNT), 2112u);
    // The delay is converted to clocks at 48 MHz: 10 us * 48 = 480.
    EXPECT_EQ(fpga.peek32(F::SM_BUSYWAIT), 480u);
    EXPECT_EQ(hw->DataBusWidthGet(), 8);
    EXPECT_TRUE(Contains(rt::debug_text(), "NandAPI params: PageSize=2112\tNumAddrBytes=4\t"
                                           "TwoByteReadCmd=1\tWaitStates=3\n"));
    EXPECT_TRUE(Contains(rt::debug_text(), "*m_SM_BUSYWAIT_REG = #480(clks at 48Mhz)\n"));

    // 12 is neither of the two widths used in these tests, 8 and 16, and must be refused.
    p.DataBusWidth = 12;
    sim::HostError e = ErrorOf([&] { hw->SM_InitNandParameters(&p); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.message, "unsupported data width");

    // The first mask is ANDed into what the register reads, so bit 0x10 can never be seen set:
    // 0x3314 reads as 0x3304 and verification stops there, with this exact text.
    fpga.stuck_set(F::SM_CONFIG, ~0x10u);
    p = Params();
    e = ErrorOf([&] { hw->SM_InitNandParameters(&p); });
    EXPECT_EQ(e.message, "SM_COUNT_REG verify fail");
    // Released before the next case, because the config register is verified first and would
    // otherwise hide the count check.
    fpga.stuck_clear(F::SM_CONFIG);
    // 2112 is 0x840, so losing bit 0x40 makes it read back as 0x800.
    fpga.stuck_set(F::SM_COUNT, ~0x40u);
    e = ErrorOf([&] { hw->SM_InitNandParameters(&p); });
    EXPECT_EQ(e.message, "m_SM_START_ADDR_REG verify fail");  // the count does not read back
    fpga.stuck_clear(F::SM_COUNT);
    fpga.poke32(F::SM_COUNT, 0);

    // Without a busy-poll delay register the delay is only warned about.
    Init(0xF110, 5);
    // Zeroed first, so a zero afterwards means the register was never given the delay.
    fpga.poke32(F::SM_BUSYWAIT, 0);
    p = Params();
    hw->SM_InitNandParameters(&p);
    EXPECT_EQ(fpga.peek32(F::SM_BUSYWAIT), 0u);
    EXPECT_TRUE(Contains(rt::debug_text(), "*WARNNING, Delay before busy poll NOT supportted "
                                           "while uSdelayBusyPoll = #10!!!!!\n"));
}

TEST_F(HwSmTest, ClearAndDefaultsCheckTheirRegisters) {
    // Non-zero values first, so that the three zeros below show real writes by SetFPGADefaults.
    fpga.poke32(F::SM_CONFIG, 0x314);
    fpga.poke32(F::STROBE_ROUTE, 0x400000);
    fpga.poke32(F::SM_CTRL, 0x20000);
    hw->SetFPGADefaults();
    EXPECT_EQ(fpga.peek32(F::SM_CONFIG), 0u);
    EXPECT_EQ(fpga.peek32(F::STROBE_ROUTE), 0u);
    EXPECT_EQ(fpga.peek32(F::SM_CTRL), 0u);

    // Each row holds some bits of one register at 1, as if the reset had no effect. The flag picks
    // the call that has to notice: SetFPGADefaults if true, SM_Clear if false.
    const struct {
        RegAddr reg;
        u32 bits;
        bool defaults;
        const char* text;
    } rows[] = {
        {F::SM_CTRL, 0x1, false, "Clear: SM busy fail"},
        {F::SM_CTRL, 0x2, false, "Clear: SM reset failed"},
        {F::SM_COMP_Q, 0x1, false, "Clear: Compare result reset failed"},
        {F::BITERR_SUM, 0x100, false, "Clear: BitError result reset failed"},
        {F::SM_CONFIG, 0x300, true, "SetFPGADefaults: Register reset fail"},
        {F::SWITCH_MASK0 + 8, 0x2, true, "SetFPGADefaults: Register reset fail"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        fpga.stuck_set(r.reg, 0xFFFFFFFF, r.bits);
        sim::HostError e = ErrorOf([&] { r.defaults ? hw->SetFPGADefaults() : hw->SM_Clear(); });
        // Released before the checks, so one row's stuck bits cannot fail the next row.
        fpga.stuck_clear(r.reg);
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.message, r.text);
    }
}

TEST_F(HwSmTest, BuffersAndRuns) {
    NAND_API_PARMS p = Params();
    hw->SM_InitNandParameters(&p);

    u8 src[6] = {1, 2, 3, 4, 5, 6};
    // A marker just past the copied data, to catch a copy that writes a word too many.
    fpga.poke32(F::BRAM1 + 8, 0xCAFEF00D);
    hw->CopyData2BRAM(src, false, 6);  // two words, the third untouched
    EXPECT_EQ(fpga.peek32(F::BRAM1), 0x01020304u);
    // Bytes are packed with the first one highest, and a partial last word is padded with zeros:
    // 5, 6 become 0x05060000.
    EXPECT_EQ(fpga.peek32(F::BRAM1 + 4), 0x05060000u);
    EXPECT_EQ(fpga.peek32(F::BRAM1 + 8), 0xCAFEF00Du);
    hw->CopyData2BRAM(src, true, 4);  // revision 4: buffer 3
    EXPECT_EQ(fpga.peek32(F::BRAM3), 0x01020304u);

    u32 addr[5] = {1, 2, 3, 4, 5};
    hw->SM_SetNandAddr(addr, true);
    // The second address set starts 0x20 bytes after the first and takes five words, one per
    // address byte.
    for (u32 k = 0; k < 5; ++k) EXPECT_EQ(fpga.peek32(F::ADDR_SET + 0x20 + 4 * k), k + 1);

    // The call changes three places: the mask word, bit 0x20000 of the control register and the
    // top two bits of MS_CTRL. SM_ResetSwitchMask has to undo every one of them.
    hw->SM_SetSwitchMask(2, 1);
    EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0), 0xFFu);
    EXPECT_EQ(fpga.peek32(F::SM_CTRL) & 0x20000, 0x20000u);
    EXPECT_EQ(fpga.peek32(F::MS_CTRL) >> 30, 2u);

    hw->SM_DataWriteBuff8(2112, true);
    // The count shares its register with the buffer choice: 0x840 for 2112, plus 0x20000000, plus
    // 0x40000000 for the second buffer at revision 4, making 0x60000840.
    EXPECT_EQ(fpga.peek32(F::SM_COUNT), 2112u | 0x20000000u | 0x4000u << 16);
    EXPECT_EQ(hw->SM_ProgData_GetResult(), 0);

    hw->SM_ResetSwitchMask();
    EXPECT_EQ(fpga.peek32(F::SWITCH_MASK0), 0u);
    EXPECT_EQ(fpga.peek32(F::SM_CTRL) & 0x20000, 0u);
    EXPECT_EQ(fpga.peek32(F::MS_CTRL) >> 30, 0u);
    EXPECT_EQ(ErrorOf([&] { hw->VQ_SetBRAM_Mux(1); }).message, "assert failed: false");
    EXPECT_EQ(ErrorOf([&] { hw->VQ_DataInputSel(2); }).message, "assert failed: false");

    hw->SM_SetInterleavedVerify(true);
    EXPECT_EQ(fpga.peek32(F::SM_CONFIG) & 0x20, 0x20u);
    hw->SM_SetInterleavedVerify(false);
    EXPECT_EQ(fpga.peek32(F::SM_CONFIG) & 0x20, 0u);

    // Below revision 4 the second buffer is the upper half of buffer 1.
    Init(0xF110, 3);
    // Repeated because Init set the object up again for another version.
    hw->SM_InitNandParameters(&p);
    hw->CopyData2BRAM(src, true, 4);
    EXPECT_EQ(fpga.peek32(F::BRAM1 + 0x1000), 0x01020304u);
    hw->SM_DataCompareBuff8(100, true, false);
    // At revision 3 the second buffer is selected by 0x1000 in the upper half, the same offset the
    // copy used within buffer 1. For 100 bytes the register reads 0x30000064.
    EXPECT_EQ(fpga.peek32(F::SM_COUNT), 100u | 0x20000000u | 0x1000u << 16);
}

TEST_F(HwSmTest, RunResults) {
    // The high nibble of the status marks DUTs that timed out; the queue marks sockets that
    // failed. The result has timeouts in its high nibble and every failing socket in its low one,
    // so status 0x20 with queue 0x1 gives 0x22 | 0x01 = 0x23. A failure that names no socket fails
    // all, 0xFF.
    const struct {
        u32 status, queue;
        bool verify;
        u8 mask;
        const char* log;
    } rows[] = {
        {0, 0, false, 0, nullptr},
        {0x40, 0, false, 0x44, "ProgData_GetResult: DUT timeout, mask 0x4\n"},
        {0x40, 0, true, 0x44, "VerData_GetResult: DUT timeout, mask 0x4\n"},
        {0x02, 0, false, 0xFF, "ProgData_GetResult: unexpected failure \n"},
        // A failed program names its sockets in the compare result queue:
        // only those fail, also beside a socket that timed out.
        {0x02, 0x4, false, 0x04, nullptr},
        {0x42, 0x1, false, 0x45, "ProgData_GetResult: DUT timeout, mask 0x4\n"},
        {0x02, 0x8, true, 0x08, nullptr},
        {0x00, 0x5, true, 0x05, nullptr},
        {0x20, 0x1, true, 0x23, "VerData_GetResult: DUT timeout, mask 0x2\n"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << "status " << r.status << " queue " << r.queue);
        rt::debug_clear();
        // Scripted before the run starts, since the run is what produces the status and queue that
        // the result call then reads.
        fpga.run_status = r.status;
        fpga.run_queue = r.queue;
        if (r.verify)
            hw->SM_DataCompareBuff8(2112, false, true);
        else
            hw->SM_DataWriteBuff8(2112, false);
        EXPECT_EQ(r.verify ? hw->SM_VerData_GetResult() : hw->SM_ProgData_GetResult(), r.mask);
        if (r.log) {
            EXPECT_TRUE(Contains(rt::debug_text(), r.log));
        }
        // A failed run leaves the machine reset.
        if (r.status != 0) {
            EXPECT_EQ(fpga.peek32(F::SM_CTRL) & 0x100FF, 0u);
        }
    }

    // The machine never finishes, so the result call must give up by itself and report every
    // socket as failed.
    fpga.stay_busy = true;
    hw->SM_DataCompareBuff8(2112, false, true);
    EXPECT_EQ(hw->SM_VerData_GetResult(), 0xFF);
    EXPECT_TRUE(Contains(rt::debug_text(), "VerData_GetResult: SM timeout\n"));
    fpga.stay_busy = false;

    fpga.run_status = 0;
    // A queue bit above the four sockets makes no sense as a result, so it is an error and not a
    // mask. The value is logged before the error is thrown.
    fpga.run_queue = 0x100;
    hw->SM_DataCompareBuff8(2112, false, true);
    sim::HostError e = ErrorOf([&] { hw->SM_VerData_GetResult(); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.message, "VerData_GetResult: invalid SM_COMP_Q_REG");
    EXPECT_TRUE(Contains(rt::debug_text(), "VerData_GetResult: SM_COMP_Q_REG return 0x100\n"));
}

TEST_F(HwSmTest, BitErrorRecordsLandInTheirSectors) {
    host.feature_set("Error bits allowed per sector", 2);
    host.feature_set("sector structure for error bits", 1);
    Init(0xF116, 4);
    NAND_API_PARMS p = Params();
    hw->SM_InitNandParameters(&p);
    fpga.poke16(map::DUT, 0x7000);  // DUTs 0-2; socket 3's counts are not ours

    // socket 1: 2 errors at 2100 (spare sector 3), socket 0: 1 at 600 (sector 1);
    // socket 3 is inactive.
    fpga.poke32(F::BITERR_SUM, 0x05000201);
    // A record has the position in its upper half and one nibble of errors per socket below:
    // 0x5020 is 2 for socket 1 and 5 for socket 3. The two records supply 2 + 1 = 3, so reading
    // stops before the third.
    fpga.poke32(F::BITERR_RECORDS, 2100u << 16 | 0x5020);
    fpga.poke32(F::BITERR_RECORDS + 4, 600u << 16 | 0x0001);
    fpga.poke32(F::BITERR_RECORDS + 8, 100u << 16 | 0x0001);  // beyond the sum: not read
    u8 counts[16][4] = {};
    EXPECT_EQ(hw->GetBitErrStatus(counts, 2048), 0x05000201u);
    // Position 2100 is 52 bytes into the spare area, and 52 / 16 = 3. Position 600 lies in the
    // main area, and 600 / 512 = 1.
    EXPECT_EQ(counts[3][1], 2);
    EXPECT_EQ(counts[1][0], 1);
    EXPECT_EQ(counts[0][0], 0);
    EXPECT_EQ(counts[3][3], 0);
    EXPECT_FALSE(Contains(rt::debug_text(), "ErrBRecord = 0x640001\n"));

    // Continuous 528-byte sectors; a record past sector 15 has no row.
    host.feature_set("sector structure for error bits", 0);
    Init(0xF116, 4);
    hw->SM_InitNandParameters(&p);
    fpga.poke32(F::BITERR_SUM, 0x3);
    fpga.poke32(F::BITERR_RECORDS, 1056u << 16 | 0x1);
    // 9000 / 528 = 17, beyond the 16 rows, so the record must be dropped and not written past the
    // array. The first one, 1056 / 528 = 2, is still counted.
    fpga.poke32(F::BITERR_RECORDS + 4, 9000u << 16 | 0x2);
    std::memset(counts, 0, sizeof counts);
    hw->GetBitErrStatus(counts, 2048);
    EXPECT_EQ(counts[2][0], 1);
    // Adding up the whole column shows that the dropped record did not land in another row.
    u32 total = 0;
    for (auto& row : counts) total += row[0];
    EXPECT_EQ(total, 1u);

    // Without counts only the summary.
    EXPECT_EQ(hw->GetBitErrStatus(nullptr, 2048), 0x3u);
}

// The summary's layout per FPGA kind, and counts too large for their field
// or row: none reads as a count an allowance could forgive.
TEST_F(HwSmTest, FullCountsAreOverEveryAllowance)
{
    const u32 full = NANDHardwareAPI::ERR_COUNT_FULL;
    Init(0xF116, 4);
    // Version 0xF116 keeps one byte per socket, lowest first. 0xFF is the largest value a byte
    // holds and could stand for more, so it is reported as full.
    EXPECT_EQ(hw->BitErrCount(0x00FF0203, 0), 3u);
    EXPECT_EQ(hw->BitErrCount(0x00FF0203, 1), 2u);
    EXPECT_EQ(hw->BitErrCount(0x00FF0203, 2), full);
    EXPECT_EQ(hw->BitErrCount(0x00FF0203, 3), 0u);
    // Version 0xF112 keeps one nibble per socket, so a full field is already reached at 0xF.
    Init(0xF112, 2, true);
    EXPECT_EQ(hw->BitErrCount(0x0000F021, 0), 1u);
    EXPECT_EQ(hw->BitErrCount(0x0000F021, 1), 2u);
    EXPECT_EQ(hw->BitErrCount(0x0000F021, 2), 0u);
    EXPECT_EQ(hw->BitErrCount(0x0000F021, 3), full);

    host.feature_set("Error bits allowed per sector", 2);
    host.feature_set("sector structure for error bits", 1);
    Init(0xF116, 4);
    NAND_API_PARMS p = Params();
    hw->SM_InitNandParameters(&p);
    fpga.poke16(map::DUT, 0xF000);
    // Socket 1: one full nibble in sector 2; socket 0: records of 14 errors
    // in sector 0, read until the total reaches the summary's 270 (19 of
    // them, 266 errors: more than a row holds).
    fpga.poke32(F::BITERR_SUM, 0x00000FFF);
    // 1100 / 512 puts this in sector 2. Its nibble of 15 is the highest possible, so the true
    // number may be larger and the row must read as full.
    fpga.poke32(F::BITERR_RECORDS, 1100u << 16 | 0xF0);
    for (u32 r = 1; r <= 20; ++r)
        fpga.poke32(F::BITERR_RECORDS + 4 * r, r << 16 | 0xE);
    u8 counts[16][4] = {};
    hw->GetBitErrStatus(counts, 2048);
    // The 266 errors do not fit in a byte; without a limit the row would wrap to 10 and look like
    // a small count.
    EXPECT_EQ(counts[0][0], full);
    EXPECT_EQ(counts[2][1], full);
}

TEST_F(HwSmTest, SpareSectorsOnA16BitBus) {
    host.feature_set("Error bits allowed per sector", 1);
    host.feature_set("sector structure for error bits", 1);
    Init(0xF116, 4);
    NAND_API_PARMS p = Params(16);
    // The page size is in words here, 1056 * 2 = 2112 bytes, while the main area passed to
    // GetBitErrStatus stays in bytes. Positions must be doubled before the sector is worked out;
    // 1050 taken as bytes would land in sector 2.
    p.PageSize = 1056;
    hw->SM_InitNandParameters(&p);
    // Word 1050 is byte 2100: spare bytes 2096-2111 belong to sector 3.
    fpga.poke32(F::BITERR_SUM, 0x1);
    fpga.poke32(F::BITERR_RECORDS, 1050u << 16 | 0x1);
    u8 counts[16][4] = {};
    hw->GetBitErrStatus(counts, 2048);
    EXPECT_EQ(counts[3][0], 1);
}

// --- fast-mode page RAM and mass-storage stream ---

class HwVqTest : public HwTest {
protected:
    void SetUp() override {
        HwTest::SetUp();
        Init(0xF112, 2, true);
        NAND_API_PARMS p{};
        p.PageSize = 2112;
        p.NumAddrBytes = 4;
        p.DataBusWidth = 8;
        hw->SM_InitNandParameters(&p);
    }
};

TEST_F(HwVqTest, StartOpAndCopyWrapInThePageRam) {
    hw->VQ_StartOp(AlgorithmTypes::PROGRAM, 2112, 0x4900, true, true, true);
    // The page RAM is 0x4800 bytes long, so 0x4900 wraps to 0x100.
    EXPECT_EQ(fpga.peek32(F::SM_START_ADDR), 0x100u);
    EXPECT_EQ(fpga.peek32(F::SM_COUNT), 2112u | 0x20000000u);
    EXPECT_EQ(fpga.peek32(F::VQ_COUNT_A), 2112u);
    EXPECT_EQ(fpga.peek32(F::VQ_COUNT_B), 2112u);

    fpga.logging = true;
    hw->VQ_StartOp(AlgorithmTypes::ERASE, 10, 0, true, false, false);  // no run for erase
    for (const Access& a : fpga.writes_to(F::SM_CTRL)) EXPECT_EQ(a.value & 0x700, 0u);
    fpga.log.clear();
    // Here 0x400 is the only one of the three 0x700 bits set, and it comes in a single write.
    hw->VQ_StartOp(AlgorithmTypes::VERIFY, 10, 0, false, false, false);
    ASSERT_EQ(fpga.writes_to(F::SM_CTRL).size(), 1u);
    EXPECT_EQ(fpga.writes_to(F::SM_CTRL)[0].value & 0x700, 0x400u);

    fpga.stay_busy = true;
    // This start is accepted because the machine was idle; it then stays busy, so the next one is
    // refused.
    hw->VQ_StartOp(AlgorithmTypes::VERIFY, 10, 0, true, false, false);
    EXPECT_EQ(ErrorOf([&] { hw->VQ_StartOp(AlgorithmTypes::PROGRAM, 1, 0, true, false, false); })
                  .message,
              "VQ_StartOp: SM is busy!");
    fpga.stay_busy = false;

    // The last word of the page RAM and the first: an 8-byte copy from 0x47FC has to continue at
    // 0, not run past the end.
    fpga.poke32(F::VQ_BRAM + 0x47FC, 0x11223344);
    fpga.poke32(F::VQ_BRAM, 0x55667788);
    u8 out[8];
    hw->VQ_CopyBRAMBuffer(out, 8, 0x47FC, false);
    const u8 want[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    EXPECT_EQ(std::memcmp(out, want, 8), 0);
    // The RAM is read in whole words, so a length or address that is not a multiple of 4 is
    // refused.
    EXPECT_EQ(ErrorOf([&] { hw->VQ_CopyBRAMBuffer(out, 6, 0, false); }).message,
              "assert failed: (nBytes%4)==0");
    EXPECT_EQ(ErrorOf([&] { hw->VQ_CopyBRAMBuffer(out, 8, 2, false); }).message,
              "assert failed: (byte_addr%4)==0");
}

TEST_F(HwVqTest, MassStorageLoader) {
    // Bits 31 and 23 are set beforehand and must survive. The page count is stored less one, so 16
    // pages give 15 in bits 24 to 29, and with bit 0x20000 the register becomes 0x8F820000.
    fpga.poke32(F::MS_CTRL, 0x80800000);
    hw->SD_MassStorageLoad(16);
    EXPECT_EQ(fpga.peek32(F::MS_CTRL), 0x80800000u | 15u << 24 | 0x20000u);
    hw->SD_MassStorageSetNumPages(3);
    EXPECT_EQ((fpga.peek32(F::MS_CTRL) >> 24) & 0x3F, 2u);
    // The six-bit field holds 0 to 63, so 64 pages is the limit and 65 would overflow it.
    EXPECT_EQ(ErrorOf([&] { hw->SD_MassStorageLoad(65); }).code, 39u);

    fpga.poke32(F::MS_CTRL, 0x4000);
    EXPECT_EQ(hw->VQ_MassStorageGetCurrentBRAMBuffer(), 1);
    hw->VQ_MassStorageSetAddrWrapMode(1);
    EXPECT_EQ(fpga.peek32(F::MS_CTRL), 0x804000u);
    hw->VQ_Reset();
    // The reset clears the wrap bit 0x800000, sets the page field to 15 and keeps bit 0x4000, the
    // current buffer.
    EXPECT_EQ(fpga.peek32(F::MS_CTRL), 0x0F004000u);

    hw->VQ_MassStorageSetBRAMAddr(0x2000);
    // The register holds twice the given address.
    EXPECT_EQ(fpga.peek32(F::MS_BUF_ADDR), 0x4000u);
    // Bit 3 reads as 0 and bits 0 and 2 as 1. Address 0x1000 is written as 0x2000 and reads
    // 0x2005, which matches without the low three bits; 0x1004 is written as 0x2008 and loses bit
    // 3, so it fails.
    fpga.stuck_set(F::MS_BUF_ADDR, ~0x8u, 0x5);
    hw->VQ_MassStorageSetBRAMAddr(0x1000);  // bits 0-2 of the read-back are ignored
    EXPECT_EQ(ErrorOf([&] { hw->VQ_MassStorageSetBRAMAddr(0x1004); }).message, "i=000\n");

    // Busy loader, then its error flags in order.
    fpga.poke32(F::MS_CTRL, 0x400);
    sim::HostError e = ErrorOf([&] { hw->VQ_MassStorageSetBRAMAddr(0); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.message, "SM_BUSY\n");
    EXPECT_EQ(ErrorOf([&] { hw->SD_MassStorageLoad(1); }).code, 553u);
    e = ErrorOf([&] { hw->SD_MassStorageWaitDone(); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_FALSE(e.has_message);
    // Each flag is tried alone, so one that is not checked cannot hide behind another.
    for (u32 flag : {0x800u, 0x1000u, 0x2000u}) {
        fpga.poke32(F::MS_CTRL, flag);
        EXPECT_EQ(ErrorOf([&] { hw->SD_MassStorageWaitDone(); }).code, 553u);
    }
    // With no busy bit and no error flag the wait returns without an error.
    fpga.poke32(F::MS_CTRL, 0);
    hw->SD_MassStorageWaitDone();
}

// --- self-tests ---

TEST_F(HwTest, RegisterTestAdvancesItsPatterns) {
    // Logs a single Init and returns the first value its register test wrote to the compare
    // register, or 0 if there was none. Two runs without such a write would differ by 0 and fail
    // the check below.
    auto firstCompareWrite = [&] {
        fpga.log.clear();
        fpga.logging = true;
        Init(0xF116, 4);
        fpga.logging = false;
        auto w = fpga.writes_to(map::COMPARE);
        return w.empty() ? 0u : w[0].value;
    };
    const u32 first = firstCompareWrite();
    const u32 second = firstCompareWrite();
    // The patterns carry on from one initialisation to the next. The difference is cut to 16 bits
    // so that it still holds when the register's value wraps past 0xFFFF.
    EXPECT_EQ(static_cast<u16>(second - first), 1000);
}

TEST_F(HwTest, BufferThreeOnlyFromRevisionFour) {
    fpga.logging = true;
    Init(0xF110, 3);
    // At revision 3 the buffer self-test must stay away from this range; testing buffer 1 in the
    // same run shows that it did take place.
    EXPECT_FALSE(fpga.touched(F::BRAM3, F::BRAM3 + 0x2000));
    EXPECT_TRUE(fpga.touched(F::BRAM1, F::BRAM1 + 0x2000));
    fpga.log.clear();
    Init(0xF110, 4);
    EXPECT_TRUE(fpga.touched(F::BRAM3, F::BRAM3 + 0x2000));
}

TEST_F(HwTest, BufferTestWithoutHostMemory) {
    // Refuses host memory from the first request on. The version is set directly and Initialize
    // called without Init, because the error it throws is what is being checked.
    host.malloc_refuse_after(0);
    fpga.version_set(0xF116, 4);
    sim::HostError e = ErrorOf([&] { hw->Initialize(&host, true); });
    EXPECT_EQ(e.code, 553u);
    host.malloc_allow();
}

}  // namespace
}  // namespace hwtest
