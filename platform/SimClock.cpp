#include "platform/SimClock.h"

#include <mutex>

namespace simclock {

// A mutex rather than a 64-bit atomic: the 32-bit target has no lock-free
// 64-bit atomics without an extra library.
namespace {
std::mutex g_mutex;
u64 g_now_ns = 0;
u64 g_bus_access_ns = default_bus_access_ns;
}  // namespace

u64 now_ns() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_now_ns;
}

u64 bus_access_ns() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_bus_access_ns;
}

void bus_access_ns_set(u64 ns) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_bus_access_ns = ns;
}

void advance_ns(u64 ns) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_now_ns += ns;
}

}  // namespace simclock
