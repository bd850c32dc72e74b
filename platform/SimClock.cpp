#include "platform/SimClock.h"

#include <atomic>

namespace simclock {

// Every bus access moves the clock, so it must be cheap: relaxed atomics
// (on the 32-bit target build these come from libatomic, which the
// platform library links).
namespace {
std::atomic<u64> g_now_ns{0};
std::atomic<u64> g_bus_access_ns{default_bus_access_ns};
}  // namespace

u64 now_ns() { return g_now_ns.load(std::memory_order_relaxed); }

u64 bus_access_ns() { return g_bus_access_ns.load(std::memory_order_relaxed); }

void bus_access_ns_set(u64 ns) { g_bus_access_ns.store(ns, std::memory_order_relaxed); }

// The clock moves from one process at a time (the one doing the work), so a
// plain load and store serve; a read-modify-write would cost more than the
// rest of a bus access.
void advance_ns(u64 ns) {
    g_now_ns.store(g_now_ns.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
}

}  // namespace simclock
