#include "platform/RegisterBus.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/SimClock.h"

namespace platform {

namespace {

std::string fault_text(RegAddr a, unsigned w, bool wr) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "bus fault: %u-bit %s at 0x%08X", w * 8,
                  wr ? "write" : "read", static_cast<unsigned>(a));
    return buf;
}

// One access at a time, as on the real bus. Recursive so that a device may
// itself reach the bus while answering.
std::recursive_mutex& bus_mutex() {
    static std::recursive_mutex m;
    return m;
}

}  // namespace

BusFault::BusFault(RegAddr a, unsigned w, bool wr)
    : std::runtime_error(fault_text(a, w, wr)), addr(a), width(w), is_write(wr) {}

void RegisterBus::map(RegAddr base, u32 size, BusDevice* dev) {
    std::lock_guard<std::recursive_mutex> lock(bus_mutex());
    m_ranges.push_back(Range{base, size, dev});
    m_last = nullptr;
}

void RegisterBus::unmap(BusDevice* dev) {
    std::lock_guard<std::recursive_mutex> lock(bus_mutex());
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [dev](const Range& r) { return r.dev == dev; }),
                   m_ranges.end());
    m_last = nullptr;
}

void RegisterBus::unmap_all() {
    std::lock_guard<std::recursive_mutex> lock(bus_mutex());
    m_ranges.clear();
    m_last = nullptr;
}

// The access [a, a+w) must lie wholly inside one mapped range; the newest
// mapping that covers it wins.
BusDevice* RegisterBus::find(RegAddr a, unsigned w, bool wr) {
    auto covers = [a, w](const Range& r) {
        u64 off = static_cast<u64>(a) - r.base;
        return a >= r.base && off + w <= r.size;
    };
    if (m_last && covers(*m_last)) {
        // Only a hit if no newer mapping shadows it; the cache is reset on
        // every map change and set to the newest cover below, so it holds.
        return m_last->dev;
    }
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        if (covers(*it)) {
            m_last = &*it;
            return it->dev;
        }
    }
    throw BusFault(a, w, wr);
}

// One bus cycle: routed, counted and paid for in simulated time.
u32 RegisterBus::access(RegAddr a, unsigned w, bool wr, u32 v) {
    std::lock_guard<std::recursive_mutex> lock(bus_mutex());
    BusDevice* d = find(a, w, wr);
    ++(wr ? m_writes : m_reads);
    simclock::advance_ns(simclock::bus_access_ns());
    if (!wr) return d->read(a, w);
    d->write(a, w, v);
    return 0;
}

u8 RegisterBus::read8(RegAddr a) { return static_cast<u8>(access(a, 1, false, 0)); }
u16 RegisterBus::read16(RegAddr a) { return static_cast<u16>(access(a, 2, false, 0)); }
u32 RegisterBus::read32(RegAddr a) { return access(a, 4, false, 0); }
void RegisterBus::write8(RegAddr a, u8 v) { access(a, 1, true, v); }
void RegisterBus::write16(RegAddr a, u16 v) { access(a, 2, true, v); }
void RegisterBus::write32(RegAddr a, u32 v) { access(a, 4, true, v); }

RegisterBus& bus() {
    static RegisterBus b;
    return b;
}

}  // namespace platform
