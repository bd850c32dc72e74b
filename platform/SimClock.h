// Simulated time. Nothing on this machine waits for real: delays, bus
// accesses and busy polls advance this clock, and the simulated devices read
// it to decide when an operation has finished.
#ifndef PLATFORM_SIM_CLOCK_H
#define PLATFORM_SIM_CLOCK_H

#include "nand_types.h"

namespace simclock {

// Cost of one register-bus access: 100 ns on the target's 50 MHz bus by
// default; settable so tests and benchmarks can model other boards.
constexpr u64 default_bus_access_ns = 100;
u64 bus_access_ns();
void bus_access_ns_set(u64 ns);

u64 now_ns();
void advance_ns(u64 ns);
inline void advance_us(u64 us) { advance_ns(us * 1000); }
inline void advance_ms(u64 ms) { advance_ns(ms * 1000000); }

}  // namespace simclock

#endif
