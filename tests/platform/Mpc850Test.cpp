#include <gtest/gtest.h>

#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/SimClock.h"

using namespace mpc850;

namespace {

RegAddr internal_reg(u32 offset) { return (immr() & 0xFFFF0000) + offset; }

class Mpc850Test : public ::testing::Test {
protected:
    void TearDown() override { platform::bus().unmap_all(); }
};

// Board detection as the module does it: BR3 first, then BR0.
TEST_F(Mpc850Test, BoardSetAnswersTheChipSelectRegisters) {
    struct Case {
        FpgaChipSelect cs;
        u32 ws;
        int board;  // 1 chip select 3, 2 chip select 0, 0 none
    } cases[] = {{FpgaChipSelect::CS3, 5, 1}, {FpgaChipSelect::CS3, 15, 1},
                 {FpgaChipSelect::CS0, 0, 2}, {FpgaChipSelect::CS0, 9, 2},
                 {FpgaChipSelect::NONE, 3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.board * 100 + static_cast<int>(c.ws));
        board_set(c.cs, c.ws);
        u32 br3 = platform::reg_read32(internal_reg(OFF_BR3));
        u32 or3 = platform::reg_read32(internal_reg(OFF_OR3));
        u32 br0 = platform::reg_read32(internal_reg(OFF_BR0));
        u32 or0 = platform::reg_read32(internal_reg(OFF_OR0));
        int board = 0;
        u32 ws = 8;
        if ((br3 & 0xFFF00000) == 0xFA400000) {
            board = 1;
            ws = (or3 >> 4) & 0xF;
        } else if ((br0 & 0xFFF00000) == 0xFA400000) {
            board = 2;
            ws = (or0 >> 4) & 0xF;
        }
        EXPECT_EQ(board, c.board);
        if (board != 0) {
            EXPECT_EQ(ws, c.ws);
            EXPECT_EQ((board == 1 ? br3 : br0) & 1u, 1u);  // bank valid
        }
        EXPECT_EQ(reg_get(OFF_OR3), or3);
    }
}

TEST_F(Mpc850Test, RegistersTakeWritesOfAnyWidth) {
    board_set(FpgaChipSelect::CS3, 2);
    RegAddr or3 = internal_reg(OFF_OR3);
    platform::reg_write32(or3, (platform::reg_read32(or3) & ~0xF0u) | 0x70);
    EXPECT_EQ((reg_get(OFF_OR3) >> 4) & 0xF, 7u);
    reg_set(OFF_OR3, 0xFFF08020);
    EXPECT_EQ(platform::reg_read16(or3 + 2), 0x8020);
    platform::reg_write8(or3 + 2, 0x00);
    EXPECT_EQ(reg_get(OFF_OR3), 0xFFF00020u);
    EXPECT_EQ(platform::reg_read8(internal_reg(OFF_BR3)), 0xFA);
    EXPECT_THROW(platform::reg_read32(internal_reg(0x200)), platform::BusFault);
    EXPECT_THROW(board_set(FpgaChipSelect::CS0, 16), std::invalid_argument);
}

TEST_F(Mpc850Test, TimerCounterFollowsSimulatedTimeAndWraps) {
    board_set(FpgaChipSelect::CS3, 0);
    RegAddr tcn = internal_reg(OFF_TCN1);
    // The reads take bus time of their own: they start on a tick, so that
    // three microseconds read as three wherever earlier tests left the clock.
    simclock::advance_ns((TCN1_TICK_NS - simclock::now_ns() % TCN1_TICK_NS) % TCN1_TICK_NS);
    u16 t0 = platform::reg_read16(tcn);
    simclock::advance_us(3);
    u16 t1 = platform::reg_read16(tcn);
    EXPECT_EQ(static_cast<u16>(t1 - t0), 3);

    // Bring the clock to where the next read sees the start of count
    // 0xFFFF; one more tick wraps it to 0.
    const u64 period = 0x10000 * TCN1_TICK_NS;
    u64 target = 0xFFFF * TCN1_TICK_NS - simclock::bus_access_ns();
    simclock::advance_ns((target - simclock::now_ns() % period + period) % period);
    u16 top = platform::reg_read16(tcn);
    EXPECT_EQ(top, 0xFFFF);
    simclock::advance_ns(TCN1_TICK_NS);
    EXPECT_EQ(platform::reg_read16(tcn), 0);

    // Polling alone moves it on: every bus access takes time.
    u16 start = platform::reg_read16(tcn);
    int polls = 0;
    while (platform::reg_read16(tcn) == start && polls < 100000) ++polls;
    EXPECT_LT(polls, 100000);
}

TEST_F(Mpc850Test, ExternalInterruptDisableNestsAndRestores) {
    ASSERT_TRUE(ee_enabled());
    u32 outer = ee_disable();
    EXPECT_FALSE(ee_enabled());
    EXPECT_NE(outer & MSR_EE, 0u);
    u32 inner = ee_disable();
    EXPECT_EQ(inner & MSR_EE, 0u);
    ee_restore(inner);
    EXPECT_FALSE(ee_enabled());
    ee_restore(outer);
    EXPECT_TRUE(ee_enabled());
}

}  // namespace
