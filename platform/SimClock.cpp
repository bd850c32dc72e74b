/*
 * Sets the simulated cost that later bus accesses will pay.
 */
#include "platform/SimClock.h"

namespace simclock {

void bus_access_ns_set(u64 ns) { detail::bus_access_ns.store(ns, std::memory_order_relaxed); }

}  // namespace simclock
