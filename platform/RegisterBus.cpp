#include "platform/RegisterBus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

void RegisterBus::loan_streak()
{
    const User* me = &user();
    loan_recall();
    if (m_streak_user != me) {
        m_streak_user = me;
        m_streak = 0;
    }
    if (++m_streak >= LOAN_STREAK && barrier_available()) {
        m_streak = 0;
        m_loan.store(&user(), std::memory_order_relaxed);
    }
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

bool RegisterBus::bursts_default()
{
    const char* v = std::getenv("NAND_BUS_SINGLE");
    return !(v && *v && std::strcmp(v, "0") != 0);
}

// The newest range that answers the whole access, or null.
const RegisterBus::Range* RegisterBus::range_of(RegAddr a, unsigned w) const
{
    for (auto it = m_ranges.rbegin(); it != m_ranges.rend(); ++it) {
        u64 off = static_cast<u64>(a) - it->base;
        if (a >= it->base && off + w <= it->size)
            return &*it;
    }
    return nullptr;
}

u32 RegisterBus::run_serve(BusRun& r, u32 n)
{
    const bool block = r.block();
    const unsigned w = block ? 4 : 2;
    const Range* pr = range_of(r.port, w);
    if (!pr)
        return 0;
    if (block) {
        // Every word must be the same device's.
        if (pr->shadowed)
            return 0;
        n = static_cast<u32>(
            std::min<u64>(n, (static_cast<u64>(pr->base) + pr->size - r.port) / 4));
    }
    if (r.kind == BusRun::COMPARE8 || r.kind == BusRun::COMPARE16) {
        const Range* c = range_of(r.compare, 2);
        if (!c || c->dev != pr->dev)
            return 0;
    }
    const u64 ns = simclock::bus_access_ns();
    const u32 served = std::min(n, pr->dev->run(r, n, ns));
    m_reads += static_cast<u64>(served) * r.reads_per_element();
    m_writes += static_cast<u64>(served) * r.writes_per_element();
    const u64 accesses =
        static_cast<u64>(served) * (r.reads_per_element() + r.writes_per_element());
    m_served += accesses;
    simclock::advance_ns(accesses * ns);
    return served;
}

u32 RegisterBus::reads_skip(RegAddr a, unsigned w, u32 n)
{
    const Range* pr = range_of(a, w);
    if (!pr)
        return 0;
    const u64 until = pr->dev->read_stable_until(a, w);
    const u64 now = simclock::now_ns();
    if (until <= now)
        return 0;
    // The next read comes at now + ns, the k-th at now + k ns: those before
    // `until` answer alike.
    const u64 ns = simclock::bus_access_ns();
    const u32 k = ns ? static_cast<u32>(std::min<u64>(n, (until - now - 1) / ns)) : n;
    m_reads += k;
    m_served += k;
    simclock::advance_ns(static_cast<u64>(k) * ns);
    return k;
}

namespace {

// After a run the device would not serve, this many single accesses before
// it is asked again: what stops it (an event due, a busy device) lasts.
constexpr u32 RUN_RETRY = 16;

// Moves a run on past `k` elements.
void run_advance(BusRun& r, u32 k)
{
    if (r.bytes)
        r.bytes += static_cast<size_t>(k) * (r.kind == BusRun::BLOCK_WRITE32 ? 4 : 1);
    if (r.words)
        r.words += k;
    if (r.words32)
        r.words32 += k;
    if (r.block())
        r.port += 4 * k;
}

}  // namespace

// The stretches the device serves, single accesses between: single(r) makes
// the run's first element alone.
template <class Single>
void RegisterBus::run_loop(BusRun& r, u32 n, Single single)
{
    u32 retry = 0;
    while (n) {
        if (m_bursts && retry == 0) {
            const u32 served = held([&] { return run_serve(r, n); });
            run_advance(r, served);
            n -= served;
            if (served)
                continue;
            retry = RUN_RETRY;
            if (!n)
                break;
        }
        if (retry)
            --retry;
        single(r);
        run_advance(r, 1);
        --n;
    }
}

void RegisterBus::port_write8(RegAddr port, const u8* bytes, u32 n)
{
    BusRun r{BusRun::PORT_WRITE8, port, 0, bytes, nullptr, 0};
    run_loop(r, n, [this](const BusRun& e) { write16(e.port, e.bytes[0]); });
}

void RegisterBus::port_write16(RegAddr port, const u16* words, u32 n)
{
    BusRun r{BusRun::PORT_WRITE16, port, 0, nullptr, words, 0};
    run_loop(r, n, [this](const BusRun& e) { write16(e.port, e.words[0]); });
}

u16 RegisterBus::compare_run(BusRun& r, u32 n)
{
    run_loop(r, n, [this](BusRun& e) {
        write16(e.compare, e.bytes ? e.bytes[0] : e.words[0]);
        e.fail = static_cast<u16>(e.fail | read16(e.port));
    });
    return r.fail;
}

u16 RegisterBus::compare8(RegAddr compare, RegAddr port, const u8* bytes, u32 n)
{
    BusRun r{BusRun::COMPARE8, port, compare, bytes, nullptr, 0};
    return compare_run(r, n);
}

u16 RegisterBus::compare16(RegAddr compare, RegAddr port, const u16* words, u32 n)
{
    BusRun r{BusRun::COMPARE16, port, compare, nullptr, words, 0};
    return compare_run(r, n);
}

void RegisterBus::write32_be(RegAddr base, const u8* bytes, u32 words)
{
    BusRun r{BusRun::BLOCK_WRITE32, base, 0, bytes, nullptr, 0};
    run_loop(r, words, [this](const BusRun& e) {
        const u8* b = e.bytes;
        write32(e.port, static_cast<u32>(b[0]) << 24 | static_cast<u32>(b[1]) << 16 |
                            static_cast<u32>(b[2]) << 8 | b[3]);
    });
}

void RegisterBus::write32_block(RegAddr base, const u32* words, u32 n)
{
    BusRun r{BusRun::BLOCK_FILL32, base, 0, nullptr, nullptr, 0};
    r.words32 = words;
    run_loop(r, n, [this](const BusRun& e) { write32(e.port, e.words32[0]); });
}

bool RegisterBus::read32_equal(RegAddr base, const u32* words, u32 n)
{
    BusRun r{BusRun::BLOCK_CHECK32, base, 0, nullptr, nullptr, 0};
    r.words32 = words;
    run_loop(r, n, [this](BusRun& e) {
        if (read32(e.port) != e.words32[0])
            e.equal = false;
    });
    return r.equal;
}

u32 RegisterBus::read32_while(RegAddr a, u32 mask, u32 value, u32 max)
{
    for (u32 i = 0; i < max && (value & mask);) {
        value = read32(a);
        ++i;
        if ((value & mask) && m_bursts && i < max)
            i += held([&] { return reads_skip(a, 4, max - i); });
    }
    return value;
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
