// The simulated host's own behaviour, where tests and jobs depend on it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"
#include "sim/FpgaMap.h"
#include "sim/Programmer.h"
#include "sim/SimHost.h"

namespace {

using sim::SimHost;

// A socket register alone on the bus, so the host's mirror of its socket
// states can be watched without a programmer.
class DutRegister : public platform::BusDevice {
public:
    u16 value = 0;
    u32 read(RegAddr, unsigned) override { return value; }
    void write(RegAddr, unsigned, u32 v) override { value = static_cast<u16>(v); }
};

class DutRegisterFixture : public ::testing::Test {
protected:
    void SetUp() override { platform::bus().map(sim::fpga_map::DUT, 2, &reg); }
    void TearDown() override { platform::bus().unmap(&reg); }
    DutRegister reg;
    SimHost host;
};

TEST(SimHostBlockSelect, EditsTakeEffectAtCommitOnly) {
    SimHost host;
    host.block_maps_reset(8, true);
    host.BlockSelectSet(SimHost::SELECT_MAP_PROGRAM, 3, 0);
    host.BlockSelectSet(SimHost::SELECT_MAP_ERASE, 5, 0);
    EXPECT_TRUE(host.BlockSelectedGet(SimHost::SELECT_MAP_PROGRAM, 3));
    EXPECT_TRUE(host.BlockSelectedGet(SimHost::SELECT_MAP_ERASE, 5));
    EXPECT_FALSE(host.block_pending(SimHost::SELECT_MAP_PROGRAM, 3));

    host.BlockSelectCommit();
    EXPECT_FALSE(host.BlockSelectedGet(SimHost::SELECT_MAP_PROGRAM, 3));
    EXPECT_FALSE(host.BlockSelectedGet(SimHost::SELECT_MAP_ERASE, 5));
    // Each map keeps its own edits.
    EXPECT_TRUE(host.BlockSelectedGet(SimHost::SELECT_MAP_ERASE, 3));
    EXPECT_TRUE(host.BlockSelectedGet(SimHost::SELECT_MAP_PROGRAM, 5));

    // An edit undone before the commit leaves nothing behind.
    host.BlockSelectSet(SimHost::SELECT_MAP_PROGRAM, 3, 1);
    host.BlockSelectSet(SimHost::SELECT_MAP_PROGRAM, 3, 0);
    host.BlockSelectCommit();
    EXPECT_FALSE(host.BlockSelectedGet(SimHost::SELECT_MAP_PROGRAM, 3));
    EXPECT_EQ(host.block_commits(), 2u);
}

TEST(SimHostBlockSelect, OutOfRangeIsUnselectedAndEditsAreIgnored) {
    SimHost host;
    host.block_maps_reset(4, true);
    host.BlockSelectSet(SimHost::SELECT_MAP_PROGRAM, 4, 1);
    host.BlockSelectSet(2, 0, 0);
    host.BlockSelectCommit();
    EXPECT_FALSE(host.BlockSelectedGet(SimHost::SELECT_MAP_PROGRAM, 4));
    EXPECT_FALSE(host.BlockSelectedGet(2, 0));
    EXPECT_FALSE(host.BlockSelectedGet(-1, 0));
    EXPECT_TRUE(host.BlockSelectedGet(SimHost::SELECT_MAP_ERASE, 0));
}

TEST(SimHostMisCompare, DropsFailedSocketsUntilNoneIsLeft) {
    SimHost host;
    host.sockets_set(0x7);  // DUTs 0-2, sockets 4, 3, 2
    EXPECT_TRUE(host.MisCompare(AlgorithmTypes::PROGRAM, 0x1, (5u << 12) | 7, 0xC0));
    EXPECT_EQ(host.failed_dut_mask(), 0x1);
    EXPECT_EQ(host.SktStateGet(4), SimHost::SKT_STATE_OFF);
    EXPECT_EQ(host.SktStateGet(3), SimHost::SKT_STATE_ON);

    // A socket out of the job cannot be switched back on by the module.
    host.SktStateSet(SimHost::SKT_STATE_ON, 4);
    EXPECT_EQ(host.SktStateGet(4), SimHost::SKT_STATE_OFF);

    // Absent and already failed sockets are not dropped again.
    EXPECT_TRUE(host.MisCompare(AlgorithmTypes::VERIFY, 0x9, 0, 0));
    EXPECT_EQ(host.miscompares().back().dropped, 0);
    EXPECT_FALSE(host.MisCompare(AlgorithmTypes::ERASE, 0x6, 9u << 12, 0xE1));

    ASSERT_EQ(host.miscompares().size(), 3u);
    const sim::MisCompareReport& first = host.miscompares()[0];
    EXPECT_EQ(first.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(first.dut_mask, 0x1);
    EXPECT_EQ(first.address, (5u << 12) | 7);
    EXPECT_EQ(first.data, 0xC0);
    EXPECT_TRUE(first.left);
    EXPECT_EQ(host.miscompares()[2].dropped, 0x6);
    EXPECT_FALSE(host.miscompares()[2].left);
    EXPECT_FALSE(host.socket_left());
}

TEST(SimHostMisCompare, SwitchedOffSocketIsStillInTheJob) {
    SimHost host;
    host.sockets_set(0x3);
    host.SktStateSet(SimHost::SKT_STATE_OFF, 3);  // DUT 1
    EXPECT_EQ(host.SktStateGet(3), SimHost::SKT_STATE_OFF);
    EXPECT_TRUE(host.MisCompare(AlgorithmTypes::PROGRAM, 0x1, 0, 0));
    host.SktStateSet(SimHost::SKT_STATE_ON, 3);
    EXPECT_EQ(host.SktStateGet(3), SimHost::SKT_STATE_ON);
    EXPECT_EQ(host.SktStateGet(0), 0);
    EXPECT_EQ(host.SktStateGet(5), 0);
}

TEST_F(DutRegisterFixture, SocketStatesReachTheSocketRegister) {
    reg.value = 0x0A05;  // other bits belong to the module and stay
    host.sockets_set(0xB);
    host.dut_register_attach(true);
    EXPECT_EQ(reg.value, 0xBA05);
    host.SktStateSet(SimHost::SKT_STATE_OFF, 1);  // DUT 3
    EXPECT_EQ(reg.value, 0x3A05);
    host.MisCompare(AlgorithmTypes::VERIFY, 0x2, 0, 0);
    EXPECT_EQ(reg.value, 0x1A05);
    host.SktStateSet(SimHost::SKT_STATE_ON, 1);
    EXPECT_EQ(reg.value, 0x9A05);

    // The module narrowed the mask to DUT 0: switching DUT 0 touches its own
    // bit only, DUT 3 stays out.
    reg.value = 0x1A05;
    host.SktStateSet(SimHost::SKT_STATE_OFF, 4);
    EXPECT_EQ(reg.value, 0x0A05);
    host.SktStateSet(SimHost::SKT_STATE_ON, 4);
    EXPECT_EQ(reg.value, 0x1A05);
}

TEST(SimHostProgrammer, PinsSuppliesAndSocketsReachTheProgrammer) {
    sim::Programmer prog;
    SimHost host;
    host.programmer_attach(&prog);
    EXPECT_EQ(platform::reg_read16(sim::fpga_map::DUT) >> 12, 0xF);

    host.PinLevelSet(PIN_CE, PIN_LOW, 0, 0);
    EXPECT_TRUE(prog.fpga().chip_enable_pin());
    host.PinLevelSet(PIN_CE, PIN_HIGH, 0, 0);
    EXPECT_FALSE(prog.fpga().chip_enable_pin());

    host.SupplyASet(330, 1);
    host.SupplyBSet(800, 1);
    EXPECT_TRUE(prog.powered());
    host.SupplyASet(0, 1);
    EXPECT_TRUE(prog.powered());  // one supply still up
    host.SupplyBSet(0, 1);
    host.SupplyCSet(0, 1);
    EXPECT_FALSE(prog.powered());

    host.MisCompare(AlgorithmTypes::IDCHECK, 0x4, 0, 0xAD);
    EXPECT_EQ(platform::reg_read16(sim::fpga_map::DUT) >> 12, 0xB);
    ASSERT_GE(host.calls().size(), 3u);
    EXPECT_EQ(host.calls()[0], "PinLevelSet(8,0,0,0)");
    EXPECT_EQ(host.calls()[2], "SupplyASet(330,1)");
}

TEST(SimHostStop, FiresAfterArmedPollsAndStays) {
    SimHost host;
    EXPECT_EQ(host.SysEvtChk(), 0);
    host.stop_after(2);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_EQ(host.SysEvtChk(), 0);
    EXPECT_NE(host.SysEvtChk(), 0);
    EXPECT_NE(host.SysEvtChk(), 0);
    host.stop_clear();
    EXPECT_EQ(host.SysEvtChk(), 0);
    host.stop_after(0);
    EXPECT_NE(host.SysEvtChk(), 0);
    EXPECT_EQ(host.sys_evt_polls(), 7u);
}

TEST(SimHostMemory, RefusalAndLeakCount) {
    SimHost host;
    host.malloc_refuse_after(2);
    void* a = host.Malloc(100);
    void* b = host.Malloc(0);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(host.Malloc(16), nullptr);
    EXPECT_EQ(host.allocations_refused(), 1u);
    EXPECT_EQ(host.allocations_live(), 2u);
    EXPECT_EQ(host.bytes_live(), 100u);

    // Host memory is not zeroed.
    EXPECT_EQ(static_cast<u8*>(a)[99], SimHost::MALLOC_FILL);

    host.Free(a);
    host.Free(a);  // a second free is counted, not passed on
    host.Free(nullptr);
    EXPECT_EQ(host.bad_frees(), 1u);
    EXPECT_EQ(host.allocations_live(), 1u);

    host.malloc_allow();
    void* c = host.Malloc(8);
    EXPECT_NE(c, nullptr);
    host.Free(b);
    host.Free(c);
    EXPECT_EQ(host.allocations_live(), 0u);
}

TEST(SimHostError, ThrowsWhatTheModuleReported) {
    SimHost host;
    try {
        host.ExceptionThrow(553, 120, "BadBlockMgr", "Missing parameter: x");
        FAIL() << "ExceptionThrow returned";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.line, 120);
        EXPECT_EQ(e.file, "BadBlockMgr");
        EXPECT_TRUE(e.has_message);
        EXPECT_EQ(e.text(), "error 553 at BadBlockMgr line 120: Missing parameter: x");
    }
    try {
        host.ExceptionThrow(33, 7, "include/FlashAlg", nullptr);
        FAIL() << "ExceptionThrow returned";
    } catch (const sim::HostError& e) {
        EXPECT_FALSE(e.has_message);
        EXPECT_EQ(e.text(), "error 33 at include/FlashAlg line 7");
    }
    EXPECT_EQ(host.errors().size(), 2u);
}

TEST(SimHostFeatures, NumbersAndStringsByName) {
    SimHost host;
    host.feature_set("Bad block handling type", 0x3C);
    host.feature_string_set("Partition Name", "boot");
    u32 v = 77;
    EXPECT_TRUE(host.SFValueGet("Bad block handling type", &v));
    EXPECT_EQ(v, 0x3Cu);
    v = 77;
    EXPECT_FALSE(host.SFValueGet("Partition Name", &v));
    EXPECT_FALSE(host.SFValueGet("BB: max allowed", &v));
    EXPECT_FALSE(host.SFValueGet(nullptr, &v));
    EXPECT_EQ(v, 77u);  // untouched when absent

    char* s = nullptr;
    ASSERT_TRUE(host.SFStringGet("Partition Name", &s));
    EXPECT_STREQ(s, "boot");
    EXPECT_FALSE(host.SFStringGet("Bad block handling type", &s));

    host.feature_set("Partition Name", 2);  // one kind per name
    EXPECT_FALSE(host.SFStringGet("Partition Name", &s));
    EXPECT_TRUE(host.SFValueGet("Partition Name", &v));
    EXPECT_EQ(v, 2u);
}

TEST(SimHostImage, BufferWindows) {
    SimHost host;
    std::vector<u8> image(300);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<u8>(i * 7);
    host.image_set(image);
    EXPECT_STREQ(host.JobInfoStringGet(18), "300");

    struct Case {
        u32 offset, length, copied;
    } cases[] = {{0, 300, 300}, {100, 50, 50}, {250, 100, 50}, {299, 1, 1}, {300, 10, 0},
                 {0xFFFFFFF0u, 32, 0}};
    for (const Case& c : cases) {
        std::vector<u8> buf(c.length + 1, 0xEE);
        void* p = buf.data();
        ASSERT_EQ(host.ImageBufGet(c.offset, &p, c.length), c.copied) << "offset " << c.offset;
        EXPECT_EQ(p, buf.data());
        if (c.copied) {
            EXPECT_EQ(0, std::memcmp(buf.data(), &image[c.offset], c.copied));
        }
        EXPECT_EQ(buf[c.copied], 0xEE) << "offset " << c.offset;  // nothing beyond
    }
    EXPECT_EQ(host.ImageBufGet(0, nullptr, 4), 0u);
    void* null_buf = nullptr;
    EXPECT_EQ(host.ImageBufGet(0, &null_buf, 4), 0u);
}

TEST(SimHostRegisters, AddressesItHandsOut) {
    SimHost host;
    namespace m = sim::fpga_map;
    struct Case {
        int selector;
        RegAddr addr;
    } cases[] = {{0, m::SKT_DATA0},     {3, m::SKT_DATA0 + 6}, {4, m::CONTROL},
                 {5, m::SKT_MODE},      {6, m::DUT},           {7, m::SKT_ENABLE},
                 {8, m::OSC_CTRL},      {9, m::SEL9},          {12, m::FPGA_VERSION},
                 {13, m::READBACK0},    {16, m::READBACK0 + 6}, {21, m::OSC_FREQ},
                 {26, m::ADDR_MODE},    {10, 0},               {-1, 0}};
    for (const Case& c : cases) EXPECT_EQ(host.HwRegAddrGet(c.selector), c.addr) << c.selector;
    EXPECT_EQ(host.GangSktBaseAddrGet(), m::GANG_PORT);
    EXPECT_EQ(host.SingleSktBaseAddrGet(), m::SINGLE_PORT);
    EXPECT_EQ(host.CompareAddrGet(), m::COMPARE);
    EXPECT_EQ(host.CompareMaskAddrGet(), m::COMPARE_MASK);
    // The module derives the scope pin register from the socket register.
    EXPECT_EQ((host.HwRegAddrGet(6) & 0xFFFF0000u) | 0x000Cu, m::SCOPE);
    // All of them lie in the FPGA's window.
    for (const Case& c : cases) {
        if (c.addr) {
            EXPECT_LT(c.addr - m::BASE, m::WINDOW);
        }
    }
}

TEST(SimHostDelay, AdvancesSimulatedTimeOnly) {
    SimHost host;
    u64 t0 = simclock::now_ns();
    host.DelayUS(250);
    host.DelayMS(3);
    EXPECT_EQ(simclock::now_ns() - t0, 3250000u);
}

}  // namespace
