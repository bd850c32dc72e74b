#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "platform/Ose.h"
#include "platform/SimClock.h"

using namespace ose;

namespace {

const SIGSELECT ANY[] = {0};
const SIGSELECT ONLY_3[] = {1, 3};
const SIGSELECT SIG_7_OR_9[] = {2, 7, 9};

class OseTest : public ::testing::Test {
protected:
    void SetUp() override { me = attach_current_thread("test"); }
    void TearDown() override { shutdown(); }
    PROCESS me = 0;
};

// Answers every signal with signal number + 100, in the order it selects
// them: first only signal 3, then anything.
void echo_proc() {
    for (int i = 0;; ++i) {
        SIGNAL* s = receive(i == 0 ? ONLY_3 : ANY);
        SIGNAL* r = alloc(8, s->sig_no + 100);
        send(&r, sender(&s));
        free_buf(&s);
    }
}

TEST_F(OseTest, ReceiveTakesWhatTheSelectionNamesInQueueOrder) {
    PROCESS echo = create_process(OS_PRI_PROC, "echo", echo_proc, 1024, 10);
    for (SIGSELECT no : {5u, 9u, 3u}) {
        SIGNAL* s = alloc(4, no);
        send(&s, echo);
        EXPECT_EQ(s, nullptr);
    }
    start(echo);
    // Signal 3 first, then the two that waited, in the order they came.
    for (SIGSELECT want : {103u, 105u, 109u}) {
        SIGNAL* r = receive(ANY);
        EXPECT_EQ(r->sig_no, want);
        EXPECT_EQ(sender(&r), echo);
        free_buf(&r);
    }
    wait_until_idle(echo);
    EXPECT_EQ(live_buffers(), 0u);
}

TEST_F(OseTest, SelectionLeavesOtherSignalsQueued) {
    for (SIGSELECT no : {1u, 9u, 2u, 7u}) {
        SIGNAL* s = alloc(4, no);
        send(&s, me);
    }
    SIGNAL* a = receive(SIG_7_OR_9);
    SIGNAL* b = receive(SIG_7_OR_9);
    EXPECT_EQ(a->sig_no, 9u);
    EXPECT_EQ(b->sig_no, 7u);
    EXPECT_EQ(sender(&a), me);
    EXPECT_EQ(queued(me), 2u);
    EXPECT_EQ(receive_w_tmo(1, SIG_7_OR_9), nullptr);
    SIGNAL* c = receive(ANY);
    EXPECT_EQ(c->sig_no, 1u);
    for (SIGNAL** s : {&a, &b, &c}) free_buf(s);
    EXPECT_EQ(live_buffers(), 1u);  // signal 2 is still queued
    shutdown();
    EXPECT_EQ(live_buffers(), 0u);  // the kernel dropped it with the queue
}

TEST_F(OseTest, BuffersAreZeroedAlignedAndAccounted) {
    u32 before = live_buffers();
    SIGNAL* s = alloc(40, 77);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s) % alignof(std::max_align_t), 0u);
    EXPECT_EQ(s->sig_no, 77u);
    const u8* bytes = reinterpret_cast<const u8*>(s);
    for (int i = 4; i < 40; ++i) EXPECT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(sigsize(&s), 40u);
    EXPECT_EQ(live_buffers(), before + 1);

    // A signal to a process that has ended is dropped by the kernel.
    PROCESS gone = create_process(OS_PRI_PROC, "gone", echo_proc, 1024, 10);
    kill_proc(gone);
    EXPECT_FALSE(alive(gone));
    send(&s, gone);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(live_buffers(), before);

    SIGNAL* t = alloc(4, 1);
    SIGNAL* copy = t;
    free_buf(&t);
    EXPECT_EQ(t, nullptr);
    EXPECT_THROW(free_buf(&copy), std::logic_error);
    EXPECT_THROW(alloc(3, 1), std::invalid_argument);
}

std::atomic<int> g_unwound{0};
struct UnwindMark {
    ~UnwindMark() { ++g_unwound; }
};

void wait_forever_proc() {
    UnwindMark mark;
    receive(ONLY_3);
    ADD_FAILURE() << "received after kill";
}

void stop_self_proc() {
    UnwindMark mark;
    stop(current_process());
}

PROCESS g_child_a = 0, g_child_b = 0;

// A block's main process: two children, then it ends its block on 252.
void block_main_proc() {
    UnwindMark mark;
    g_child_a = create_process(OS_PRI_PROC, "a", wait_forever_proc, 1024, 13);
    g_child_b = create_process(OS_PRI_PROC, "b", stop_self_proc, 1024, 13);
    start(g_child_a);
    start(g_child_b);
    for (;;) {
        SIGNAL* s = receive(ANY);
        bool end = s->sig_no == 252;
        free_buf(&s);
        if (end) kill_proc(get_bid(current_process()));
    }
}

void throwing_proc() {
    UnwindMark mark;
    throw std::runtime_error("host unwinds the call");
}

// A process ends by a kill (unwinding at its next kernel call) or by an
// exception escaping its entry; either way only that process.
TEST_F(OseTest, ProcessesUnwindWhenKilledOrOnAnException) {
    struct Case {
        OSENTRYPOINT* entry;
        bool kill;
    } cases[] = {{wait_forever_proc, true}, {stop_self_proc, true}, {throwing_proc, false}};
    for (const Case& c : cases) {
        g_unwound = 0;
        PROCESS p = create_process(OS_PRI_PROC, "p", c.entry, 1024, 10);
        start(p);
        wait_until_idle(p);
        if (c.kill) {
            EXPECT_TRUE(alive(p));
            kill_proc(p);
            wait_until_idle(p);
        }
        EXPECT_FALSE(alive(p));
        EXPECT_EQ(g_unwound, 1);
    }
    EXPECT_TRUE(alive(me));
}

TEST_F(OseTest, KillingABlockEndsAllItsProcesses) {
    g_unwound = 0;
    PROCESS main = create_block_process("lm", block_main_proc, 0x1000, 20);
    EXPECT_NE(get_bid(main), get_bid(me));
    start(main);
    wait_until_idle(main);
    wait_until_idle(g_child_a);
    wait_until_idle(g_child_b);  // parked in stop
    EXPECT_EQ(get_bid(g_child_a), get_bid(main));

    SIGNAL* other = alloc(4, 1);
    send(&other, main);
    wait_until_idle(main);
    EXPECT_TRUE(alive(main));
    SIGNAL* end = alloc(4, 252);
    send(&end, main);
    for (PROCESS p : {main, g_child_a, g_child_b}) {
        wait_until_idle(p);
        EXPECT_FALSE(alive(p));
    }
    EXPECT_EQ(g_unwound, 3);
    EXPECT_TRUE(alive(me));
    EXPECT_EQ(live_buffers(), 0u);
}

std::atomic<u32> g_delay_us{0};
void delay_proc() {
    u64 t0 = simclock::now_ns();
    delay(250);
    g_delay_us = static_cast<u32>((simclock::now_ns() - t0) / 1000);
    receive(ONLY_3);
}

TEST_F(OseTest, DelayAdvancesSimulatedTimeAndIsAKernelCall) {
    PROCESS p = create_process(OS_PRI_PROC, "sleeper", delay_proc, 1024, 10);
    start(p);
    wait_until_idle(p);
    EXPECT_EQ(g_delay_us, 250000u);
    // Killing oneself does not return; the killed thread's later kernel
    // calls unwind too, until it attaches again.
    EXPECT_THROW(kill_proc(me), ProcessKilled);
    EXPECT_THROW(delay(1), ProcessKilled);
    PROCESS again = attach_current_thread("test");
    EXPECT_NE(again, me);
    EXPECT_EQ(current_process(), again);
}

TEST_F(OseTest, ShutdownRepeatsAndTheKernelStartsAfresh) {
    PROCESS p = create_process(OS_PRI_PROC, "echo", echo_proc, 1024, 10);
    start(p);
    shutdown();
    shutdown();
    EXPECT_FALSE(alive(p));
    heap_init_shared(108264);
    EXPECT_EQ(heap_size(), 108264u);
    PROCESS q = create_process(OS_PRI_PROC, "echo", echo_proc, 1024, 10);
    start(q);
    SIGNAL* s = alloc(4, 3);
    send(&s, q);
    SIGNAL* r = receive(ANY);
    EXPECT_EQ(r->sig_no, 103u);
    EXPECT_EQ(sender(&r), q);
    free_buf(&r);
}

}  // namespace
