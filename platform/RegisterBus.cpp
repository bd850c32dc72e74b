#include "platform/RegisterBus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#if defined(__linux__)
#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

std::string fault_text(RegAddr a, unsigned w, bool wr) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "bus fault: %u-bit %s at 0x%08X", w * 8,
                  wr ? "write" : "read", static_cast<unsigned>(a));
    return buf;
}

// Accesses in a row from one thread before the bus is lent to it: enough
// that calling a loan back (a barrier on every thread) is rare next to them.
constexpr u32 LOAN_STREAK = 4096;

// The barrier on every thread of the process that calling a loan back
// needs. Without it (another system, an emulator that lacks it) the bus is
// never lent and every access takes the lock.
bool barrier_available() {
#if defined(__linux__) && defined(SYS_membarrier)
    static const bool ok = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
    return ok;
#else
    return false;
#endif
}

void barrier_all() {
#if defined(__linux__) && defined(SYS_membarrier)
    if (syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) == 0) return;
#endif
    // Registered but refused: the holder could be inside unseen.
    std::fputs("register bus: memory barrier failed\n", stderr);
    std::abort();
}

}  // namespace

BusFault::BusFault(RegAddr a, unsigned w, bool wr)
    : std::runtime_error(fault_text(a, w, wr)), addr(a), width(w), is_write(wr) {}

void RegisterBus::Lock::wait() { std::this_thread::yield(); }

// A thread that ends while holding the loan gives it back. It takes the
// lock even when it holds none: a thread calling its loan back may still be
// looking at its flag.
RegisterBus::User::~User() {
    RegisterBus& b = bus();
    std::lock_guard<Lock> lock(b.m_lock);
    if (b.m_loan.load(std::memory_order_relaxed) == this) b.m_loan.store(nullptr, std::memory_order_relaxed);
    if (b.m_streak_user == this) b.m_streak_user = nullptr;
}

// With the lock held: the bus is no longer lent, and its holder is not
// inside an access.
void RegisterBus::loan_recall() {
    User* holder = m_loan.load(std::memory_order_relaxed);
    if (!holder) return;
    m_loan.store(nullptr, std::memory_order_seq_cst);
    if (holder == &user()) return;
    barrier_all();
    while (holder->inside.load(std::memory_order_acquire)) std::this_thread::yield();
}

u32 RegisterBus::access_locked(RegAddr a, unsigned w, bool wr, u32 v) {
    const User* me = &user();
    std::lock_guard<Lock> lock(m_lock);
    loan_recall();
    if (m_streak_user != me) {
        m_streak_user = me;
        m_streak = 0;
    }
    if (++m_streak >= LOAN_STREAK && barrier_available()) {
        m_streak = 0;
        m_loan.store(&user(), std::memory_order_relaxed);
    }
    return cycle(a, w, wr, v);
}

void RegisterBus::map(RegAddr base, u32 size, BusDevice* dev) {
    std::lock_guard<Lock> lock(m_lock);
    loan_recall();
    m_ranges.push_back(Range{base, size, dev, false});
    shadows_update();
}

void RegisterBus::unmap(BusDevice* dev) {
    std::lock_guard<Lock> lock(m_lock);
    loan_recall();
    m_ranges.erase(std::remove_if(m_ranges.begin(), m_ranges.end(),
                                  [dev](const Range& r) { return r.dev == dev; }),
                   m_ranges.end());
    shadows_update();
}

void RegisterBus::unmap_all() {
    std::lock_guard<Lock> lock(m_lock);
    loan_recall();
    m_ranges.clear();
    shadows_update();
}

// Marks every range that a newer one overlaps, and forgets every route:
// only an unshadowed range may be a route, since a shadowed one can hide a
// newer device at another address inside it.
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
    for (Route& r : m_routes) r = Route{0, 0, nullptr};
}

// The access [a, a+w) must lie wholly inside one mapped range; the newest
// mapping that covers it wins.
BusDevice* RegisterBus::find(RegAddr a, unsigned w, bool wr) {
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        u64 off = static_cast<u64>(a) - it->base;
        if (a < it->base || off + w > it->size) continue;
        if (!it->shadowed) m_routes[(a >> ROUTE_SHIFT) & (ROUTES - 1)] = Route{it->base, it->size, it->dev};
        return it->dev;
    }
    throw BusFault(a, w, wr);
}

}  // namespace platform
