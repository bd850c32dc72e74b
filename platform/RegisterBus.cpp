#include "platform/RegisterBus.h"

#include <algorithm>
#include <cstdio>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/SimClock.h"

namespace platform {

namespace {

std::string fault_text(RegAddr a, unsigned w, bool wr) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "bus fault: %u-bit %s at 0x%08X", w * 8,
                  wr ? "write" : "read", static_cast<unsigned>(a));
    return buf;
}

// One access at a time, as on the real bus. Accesses are short and almost
// never contended (all algorithm work runs in one process at a time), so a
// spin lock that yields keeps the cost of an access low. No device reaches
// the bus while answering, so the lock need not be recursive.
class BusLock {
public:
    void lock() {
        while (m_flag.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() { m_flag.clear(std::memory_order_release); }

private:
    std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
};

BusLock& bus_mutex() {
    static BusLock m;
    return m;
}

}  // namespace

BusFault::BusFault(RegAddr a, unsigned w, bool wr)
    : std::runtime_error(fault_text(a, w, wr)), addr(a), width(w), is_write(wr) {}

void RegisterBus::map(RegAddr base, u32 size, BusDevice* dev) {
    std::lock_guard<BusLock> lock(bus_mutex());
    m_ranges.push_back(Range{base, size, dev, false});
    shadows_update();
}

void RegisterBus::unmap(BusDevice* dev) {
    std::lock_guard<BusLock> lock(bus_mutex());
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [dev](const Range& r) { return r.dev == dev; }),
                   m_ranges.end());
    shadows_update();
}

void RegisterBus::unmap_all() {
    std::lock_guard<BusLock> lock(bus_mutex());
    m_ranges.clear();
    m_last = nullptr;
}

// Marks every range that a newer one overlaps: only an unshadowed range may
// answer from the last-hit cache, since a shadowed one can hide a newer
// device at another address inside it.
void RegisterBus::shadows_update() {
    for (size_t i = 0; i < m_ranges.size(); ++i) {
        const Range& r = m_ranges[i];
        u64 r_end = static_cast<u64>(r.base) + r.size;
        m_ranges[i].shadowed = false;
        for (size_t j = i + 1; j < m_ranges.size(); ++j) {
            const Range& n = m_ranges[j];
            u64 n_end = static_cast<u64>(n.base) + n.size;
            if (n.base < r_end && r.base < n_end) m_ranges[i].shadowed = true;
        }
    }
    m_last = nullptr;
}

// The access [a, a+w) must lie wholly inside one mapped range; the newest
// mapping that covers it wins.
BusDevice* RegisterBus::find(RegAddr a, unsigned w, bool wr) {
    auto covers = [a, w](const Range& r) {
        u64 off = static_cast<u64>(a) - r.base;
        return a >= r.base && off + w <= r.size;
    };
    if (m_last && covers(*m_last)) return m_last->dev;
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        if (covers(*it)) {
            m_last = it->shadowed ? nullptr : &*it;
            return it->dev;
        }
    }
    throw BusFault(a, w, wr);
}

// One bus cycle: routed, counted and paid for in simulated time.
u32 RegisterBus::access(RegAddr a, unsigned w, bool wr, u32 v) {
    std::lock_guard<BusLock> lock(bus_mutex());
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
