// The RTOS runtime library's services the system uses beyond the C library:
// the debug channel, the microsecond clock and the random-number generator.
#ifndef PLATFORM_RUNTIME_H
#define PLATFORM_RUNTIME_H

#include <string>

#include "nand_types.h"

// Debug channel (the RTOS's serial debug output).
int dbgprintf(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void dbgwrite(const void* data, u32 length);

namespace rt {

// Microseconds from the system ticks; wraps at 2^32.
u32 clock();
int rand();
void srand(u32 seed);

// A counted idle loop of the processor, as used between polls of a busy
// device: on the target a few instructions a round; here each round costs
// idle_round_ns() of simulated time (100 ns by default, settable).
constexpr u64 default_idle_round_ns = 100;
u64 idle_round_ns();
void idle_round_ns_set(u64 ns);
void idle_loop(u32 rounds);

// --- stand-in controls, for tests and tools ---
std::string debug_text();         // everything written since the last clear
void debug_clear();
void debug_echo(bool on);         // also copy the channel to stderr
void clock_offset_set(u32 us);    // added to clock(), so tests can make it wrap

}  // namespace rt

#endif
