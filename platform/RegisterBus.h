// The controller's register bus: every register the system touches (FPGA,
// processor memory controller, timers) is reached through here, with 8-, 16-
// or 32-bit big-endian accesses at 32-bit addresses. On the target these are
// plain loads and stores; here they are routed to the simulated devices
// mapped at the address.
//
// The algorithms spend most of their time polling registers, and each poll
// costs the simulated bus cycle, so the route of an access is kept short:
// everything up to the device's own read or write is inline, and a small
// direct-mapped table of recent routes answers almost every access without
// a search.
#ifndef PLATFORM_REGISTER_BUS_H
#define PLATFORM_REGISTER_BUS_H

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "nand_types.h"
#include "platform/SimClock.h"

namespace platform {

// A device on the bus. `width` is 1, 2 or 4 bytes; values are big-endian:
// a 16-bit read at A returns byte A in bits 8-15 and byte A+1 in bits 0-7.
class BusDevice {
public:
    virtual ~BusDevice() {}
    virtual u32 read(RegAddr addr, unsigned width) = 0;
    virtual void write(RegAddr addr, unsigned width, u32 value) = 0;
};

// An access that no device answers.
struct BusFault : std::runtime_error {
    BusFault(RegAddr a, unsigned w, bool wr);
    RegAddr addr;
    unsigned width;
    bool is_write;
};

class RegisterBus {
public:
    // Maps [base, base+size) to dev; later maps shadow earlier ones.
    void map(RegAddr base, u32 size, BusDevice* dev);
    void unmap(BusDevice* dev);
    void unmap_all();

    u8 read8(RegAddr a) { return static_cast<u8>(access(a, 1, false, 0)); }
    u16 read16(RegAddr a) { return static_cast<u16>(access(a, 2, false, 0)); }
    u32 read32(RegAddr a) { return access(a, 4, false, 0); }
    void write8(RegAddr a, u8 v) { access(a, 1, true, v); }
    void write16(RegAddr a, u16 v) { access(a, 2, true, v); }
    void write32(RegAddr a, u32 v) { access(a, 4, true, v); }

    // Access counters, for tests and benchmarks.
    u64 reads() const { return m_reads; }
    u64 writes() const { return m_writes; }
    void reset_counters() { m_reads = m_writes = 0; }

private:
    // One access at a time, as on the real bus. Accesses are short and
    // almost never contended (all algorithm work runs in one process at a
    // time), so a spin lock that yields serves. No device reaches the bus
    // while answering, so it need not be recursive.
    class Lock {
    public:
        void lock() {
            while (m_flag.test_and_set(std::memory_order_acquire)) wait();
        }
        void unlock() { m_flag.clear(std::memory_order_release); }

    private:
        static void wait();
        std::atomic_flag m_flag = ATOMIC_FLAG_INIT;
    };

    // Even an uncontended lock costs more than the rest of an access, and a
    // poll loop makes millions of them from one thread. So the bus is lent
    // to a thread that has made many accesses in a row: while it holds the
    // loan it enters without the lock, announcing itself only in its own
    // flag. A thread that wants the bus meanwhile takes the lock, calls the
    // loan back, makes every thread pass a memory barrier (so the holder
    // either sees the loan gone or shows its flag) and waits for the flag.
    struct User {
        std::atomic<bool> inside{false};
        ~User();
    };
    static User& user() {
        static thread_local User u;
        return u;
    }
    u32 access_locked(RegAddr a, unsigned w, bool wr, u32 v);
    void loan_recall();

    struct Range {
        RegAddr base;
        u32 size;
        BusDevice* dev;
        bool shadowed;  // a newer mapping overlaps part of it
    };
    // A range that answers every access lying wholly inside it, filed under
    // the 64 KiB page of an address it answered. An empty route has size 0.
    struct Route {
        RegAddr base;
        u32 size;
        BusDevice* dev;
    };
    static constexpr unsigned ROUTE_SHIFT = 16;
    static constexpr unsigned ROUTES = 256;

    void shadows_update();
    BusDevice* find(RegAddr a, unsigned w, bool wr);

    // Inline at every register access, so that width and direction fold.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    u32 access(RegAddr a, unsigned w, bool wr, u32 v) {
        User& me = user();
        if (m_loan.load(std::memory_order_relaxed) == &me) {
            me.inside.store(true, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_loan.load(std::memory_order_relaxed) == &me) {
                struct Leave {
                    User& u;
                    ~Leave() { u.inside.store(false, std::memory_order_release); }
                } leave{me};
                return cycle(a, w, wr, v);
            }
            me.inside.store(false, std::memory_order_release);
        }
        return access_locked(a, w, wr, v);
    }

    // One bus cycle, with the bus held: routed, counted and paid for in
    // simulated time.
    u32 cycle(RegAddr a, unsigned w, bool wr, u32 v) {
        const Route& r = m_routes[(a >> ROUTE_SHIFT) & (ROUTES - 1)];
        BusDevice* d = r.dev;
        if (a < r.base || static_cast<u64>(a - r.base) + w > r.size) d = find(a, w, wr);
        ++(wr ? m_writes : m_reads);
        simclock::advance_ns(simclock::bus_access_ns());
        if (!wr) return d->read(a, w);
        d->write(a, w, v);
        return 0;
    }

    Lock m_lock;
    std::atomic<User*> m_loan{nullptr};
    // Under the lock: who made the latest accesses, and how many in a row.
    const User* m_streak_user = nullptr;
    u32 m_streak = 0;
    std::vector<Range> m_ranges;
    Route m_routes[ROUTES] = {};
    u64 m_reads = 0;
    u64 m_writes = 0;
};

// The one bus of the board.
inline RegisterBus& bus() {
    static RegisterBus b;
    return b;
}

inline u8 reg_read8(RegAddr a) { return bus().read8(a); }
inline u16 reg_read16(RegAddr a) { return bus().read16(a); }
inline u32 reg_read32(RegAddr a) { return bus().read32(a); }
inline void reg_write8(RegAddr a, u8 v) { bus().write8(a, v); }
inline void reg_write16(RegAddr a, u16 v) { bus().write16(a, v); }
inline void reg_write32(RegAddr a, u32 v) { bus().write32(a, v); }

}  // namespace platform

#endif
