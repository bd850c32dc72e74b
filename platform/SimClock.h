// Simulated time. Nothing on this machine waits for real: delays, bus
// accesses and busy polls advance this clock, and the simulated devices read
// it to decide when an operation has finished.
#ifndef PLATFORM_SIM_CLOCK_H
#define PLATFORM_SIM_CLOCK_H

#include <atomic>

#include "nand_types.h"

namespace simclock {

// Cost of one register-bus access: 100 ns on the target's 50 MHz bus by
// default; settable so tests and benchmarks can model other boards.
constexpr u64 default_bus_access_ns = 100;

namespace detail {
// Every bus access reads and moves the clock, so these are reached inline:
// relaxed atomics (on the 32-bit target build these come from libatomic,
// which the platform library links).
inline std::atomic<u64> now_ns{0};
inline std::atomic<u64> bus_access_ns{default_bus_access_ns};
}  // namespace detail

inline u64 bus_access_ns() { return detail::bus_access_ns.load(std::memory_order_relaxed); }
void bus_access_ns_set(u64 ns);

inline u64 now_ns() { return detail::now_ns.load(std::memory_order_relaxed); }
// The clock moves from one process at a time (the one doing the work), so a
// plain load and store serve; a read-modify-write would cost more than the
// rest of a bus access.
inline void advance_ns(u64 ns) {
    detail::now_ns.store(detail::now_ns.load(std::memory_order_relaxed) + ns, std::memory_order_relaxed);
}
inline void advance_us(u64 us) { advance_ns(us * 1000); }
inline void advance_ms(u64 ms) { advance_ns(ms * 1000000); }

}  // namespace simclock

#endif
