/*
 * Exercises the runtime shims: debug text channel, microsecond clock, idle loop and random
 * generator. The tests share process-wide state, so those that change the debug text, clock offset
 * or idle cost put it back for the next test.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Runtime.h"
#include "platform/SimClock.h"

namespace {

TEST(RuntimeTest, DebugChannelKeepsWhatWasWritten) {
    rt::debug_clear();
    dbgprintf("Error at %s line %d: %s\n", "a.cpp", 12, "bad");
    // The zero byte in the middle shows that dbgwrite goes by length. The explicit 31 below is 28
    // formatted characters plus these 3.
    const char raw[] = {'x', '\0', 'y'};
    dbgwrite(raw, 3);
    EXPECT_EQ(rt::debug_text(), std::string("Error at a.cpp line 12: bad\nx\0y", 31));
    rt::debug_clear();
    EXPECT_EQ(rt::debug_text(), "");
}

TEST(RuntimeTest, LongFormattedTextIsNotCut) {
    rt::debug_clear();
    std::string s(5000, 'a');
    EXPECT_EQ(dbgprintf("%s!", s.c_str()), 5001);
    EXPECT_EQ(rt::debug_text(), s + "!");
    rt::debug_clear();
}

TEST(RuntimeTest, ClockCountsSimulatedMicrosecondsAndWraps) {
    u32 base = static_cast<u32>(simclock::now_ns() / 1000);
    // base + offset gives 0xFFFFFFFA; ten more microseconds pass 2^32 and leave 4.
    rt::clock_offset_set(0xFFFFFFFFu - base - 5);  // 6 us before the wrap
    u32 before = rt::clock();
    EXPECT_EQ(before, 0xFFFFFFFAu);
    simclock::advance_us(10);
    EXPECT_EQ(rt::clock(), 4u);
    rt::clock_offset_set(0);
}

TEST(RuntimeTest, IdleLoopRoundsCostSimulatedTime) {
    u64 t0 = simclock::now_ns();
    rt::idle_loop(10);
    EXPECT_EQ(simclock::now_ns() - t0, 10 * rt::default_idle_round_ns);
    rt::idle_round_ns_set(20);
    t0 = simclock::now_ns();
    rt::idle_loop(800);
    EXPECT_EQ(simclock::now_ns() - t0, 800u * 20u);
    rt::idle_round_ns_set(rt::default_idle_round_ns);
}

TEST(RuntimeTest, RandIsDeterministicPerSeed) {
    rt::srand(42);
    int a[8];
    for (int& v : a) v = rt::rand();
    rt::srand(42);
    // Guards against a generator that repeats one value, which would pass the replay check.
    bool all_same = true;
    for (int v : a) {
        int again = rt::rand();
        EXPECT_EQ(again, v);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 0x7FFF);
        all_same = all_same && v == a[0];
    }
    EXPECT_FALSE(all_same);
    rt::srand(43);
    EXPECT_NE(rt::rand(), a[0]);
}

}  // namespace
