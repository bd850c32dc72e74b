/*
 * Collects debug output in one mutex-guarded string and serves a microsecond clock and
 * pseudo-random numbers. dbgprintf and dbgwrite both end in channel_append, which shares its lock
 * with the functions that read, clear or echo the text. Time comes from simclock: clock() reads it
 * and idle_loop() moves it forward.
 */
#include "platform/Runtime.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/SimClock.h"

namespace {

struct DebugChannel {
    std::mutex m;
    std::string text;
    bool echo = false;
};

DebugChannel& channel() {
    static DebugChannel c;
    return c;
}

void channel_append(const char* data, std::size_t n) {
    DebugChannel& c = channel();
    std::lock_guard<std::mutex> lock(c.m);
    c.text.append(data, n);
    if (c.echo) {
        std::fwrite(data, 1, n, stderr);
        std::fflush(stderr);
    }
}

std::atomic<u32> g_clock_offset{0};

// The runtime's generator: a 32-bit linear congruential one, returning the
// top 15 bits like the classic C library.
std::mutex g_rand_mutex;
// From state 1 the first step gives 1103527590, and rand() returns its bits 16 to 30, 16838.
u32 g_rand_state = 1;

}  // namespace

// Formats twice: the first pass only measures, the second fills a buffer with one byte more for
// the terminator, which is not passed on. The first pass uses up ap, hence the copy. A negative
// result is returned with nothing written.
int dbgprintf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    if (n < 0) {
        va_end(ap2);
        return n;
    }
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), format, ap2);
    va_end(ap2);
    channel_append(buf.data(), static_cast<std::size_t>(n));
    return n;
}

void dbgwrite(const void* data, u32 length) {
    if (data == nullptr || length == 0) return;
    channel_append(static_cast<const char*>(data), length);
}

namespace rt {

u32 clock() {
    u64 us = simclock::now_ns() / 1000;
    // The cast and the unsigned sum both wrap at 2^32, so an offset of 0xFFFFFFFF makes the clock
    // reach 0 after one microsecond.
    return static_cast<u32>(us) + g_clock_offset.load();
}

int rand() {
    std::lock_guard<std::mutex> lock(g_rand_mutex);
    g_rand_state = g_rand_state * 1103515245u + 12345u;
    return static_cast<int>((g_rand_state >> 16) & 0x7FFF);
}

void srand(u32 seed) {
    std::lock_guard<std::mutex> lock(g_rand_mutex);
    g_rand_state = seed;
}

std::string debug_text() {
    DebugChannel& c = channel();
    std::lock_guard<std::mutex> lock(c.m);
    return c.text;
}

void debug_clear() {
    DebugChannel& c = channel();
    std::lock_guard<std::mutex> lock(c.m);
    c.text.clear();
}

void debug_echo(bool on) {
    DebugChannel& c = channel();
    std::lock_guard<std::mutex> lock(c.m);
    c.echo = on;
}

void clock_offset_set(u32 us) { g_clock_offset.store(us); }

namespace {
std::atomic<u32> g_idle_round_ns{static_cast<u32>(default_idle_round_ns)};
}  // namespace

u64 idle_round_ns() { return g_idle_round_ns.load(); }
void idle_round_ns_set(u64 ns) { g_idle_round_ns.store(static_cast<u32>(ns)); }
void idle_loop(u32 rounds) { simclock::advance_ns(static_cast<u64>(rounds) * idle_round_ns()); }

}  // namespace rt
