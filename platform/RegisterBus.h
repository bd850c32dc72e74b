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

// A run of accesses that a routine makes back to back, one element after
// another (see the run helpers of RegisterBus).
struct BusRun {
    enum Kind : u8 {
        PORT_WRITE8,    // write16(port, bytes[k])
        PORT_WRITE16,   // write16(port, words[k])
        COMPARE8,       // write16(compare, bytes[k]); fail |= read16(port)
        COMPARE16,      // write16(compare, words[k]); fail |= read16(port)
        BLOCK_WRITE32,  // write32(port + 4k, bytes[4k..4k+3] big-endian)
        BLOCK_FILL32,   // write32(port + 4k, words32[k])
        BLOCK_CHECK32,  // equal = equal && read32(port + 4k) == words32[k]
    };
    Kind kind;
    RegAddr port;
    RegAddr compare;
    const u8* bytes;
    const u16* words;
    u16 fail;  // COMPARE*: the results of the gang reads, or'ed
    const u32* words32 = nullptr;
    bool equal = true;  // BLOCK_CHECK32: every word read back as given

    bool block() const
    {
        return kind == BLOCK_WRITE32 || kind == BLOCK_FILL32 || kind == BLOCK_CHECK32;
    }

    unsigned reads_per_element() const
    {
        return kind == COMPARE8 || kind == COMPARE16 || kind == BLOCK_CHECK32 ? 1 : 0;
    }
    unsigned writes_per_element() const { return kind == BLOCK_CHECK32 ? 0 : 1; }
};

// A device on the bus. `width` is 1, 2 or 4 bytes; values are big-endian:
// a 16-bit read at A returns byte A in bits 8-15 and byte A+1 in bits 0-7.
class BusDevice {
public:
    virtual ~BusDevice() {}
    virtual u32 read(RegAddr addr, unsigned width) = 0;
    virtual void write(RegAddr addr, unsigned width, u32 value) = 0;
    // Serves the first elements of a run at once, exactly as their single
    // accesses would (the first of them `access_ns` after the clock's now,
    // each next one `access_ns` later), and returns how many it served: at
    // most n, 0 when it cannot. The bus counts them and moves the clock.
    virtual u32 run(BusRun& /*r*/, u32 /*n*/, u64 /*access_ns*/) { return 0; }
    // Until when (simulated ns) a read at addr keeps returning what the last
    // one returned, with nothing else changing: a read at any earlier time
    // may be answered from the last one. 0 promises nothing.
    virtual u64 read_stable_until(RegAddr /*addr*/, unsigned /*width*/) { return 0; }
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

    // Runs: what a loop of the single accesses named does, in that order,
    // and on the target nothing else. Here the device may serve a stretch of
    // the run in one call (counted and timed as the accesses it replaces)
    // when nothing it models can happen inside it.
    void port_write8(RegAddr port, const u8* bytes, u32 n);
    void port_write16(RegAddr port, const u16* words, u32 n);
    // The gang reads' results, or'ed.
    u16 compare8(RegAddr compare, RegAddr port, const u8* bytes, u32 n);
    u16 compare16(RegAddr compare, RegAddr port, const u16* words, u32 n);
    // Word k from bytes 4k..4k+3, high byte first.
    void write32_be(RegAddr base, const u8* bytes, u32 words);
    // write32(base + 4k, words[k]); and the reads that check them: every
    // word is read, true when all read back as given.
    void write32_block(RegAddr base, const u32* words, u32 n);
    bool read32_equal(RegAddr base, const u32* words, u32 n);
    // Poll: while (value & mask) and fewer than max reads, value = read32(a);
    // starts from `value` and returns the last. Reads the device promises
    // to answer alike are counted and timed without being made.
    u32 read32_while(RegAddr a, u32 mask, u32 value, u32 max);

    // Bursts and skipped polls on (default) or off: off, every access is
    // made one at a time. The environment variable NAND_BUS_SINGLE=1 starts
    // the bus off.
    void bursts_set(bool on) { m_bursts = on; }
    bool bursts() const { return m_bursts; }

    // Access counters, for tests and benchmarks.
    u64 reads() const { return m_reads; }
    u64 writes() const { return m_writes; }
    void reset_counters() { m_reads = m_writes = 0; }
    // Accesses counted without being made one by one (runs served, polls
    // answered at once): 0 while runs are off.
    u64 served() const { return m_served; }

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
    // With the lock held: calls a loan back, and lends the bus to a thread
    // that has made many accesses in a row.
    void loan_streak();
    void loan_recall();
    struct Range;
    const Range* range_of(RegAddr a, unsigned w) const;
    // With the bus held: serves what the device takes of a run, or polls it
    // promises to answer alike.
    u32 run_serve(BusRun& r, u32 n);
    template <class Single>
    void run_loop(BusRun& r, u32 n, Single single);
    u16 compare_run(BusRun& r, u32 n);
    u32 reads_skip(RegAddr a, unsigned w, u32 n);
    static bool bursts_default();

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

    // Runs f with the bus held, as every access enters it: on the loan
    // without the lock, else under the lock (out of line, being rare).
    template <class F>
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    u32
    held(F f)
    {
        User& me = user();
        if (m_loan.load(std::memory_order_relaxed) == &me) {
            me.inside.store(true, std::memory_order_relaxed);
            std::atomic_signal_fence(std::memory_order_seq_cst);
            if (m_loan.load(std::memory_order_relaxed) == &me) {
                struct Leave {
                    User& u;
                    ~Leave() { u.inside.store(false, std::memory_order_release); }
                } leave{me};
                return f();
            }
            me.inside.store(false, std::memory_order_release);
        }
        return held_locked(f);
    }
    template <class F>
#if defined(__GNUC__)
    __attribute__((noinline))
#endif
    u32
    held_locked(F f)
    {
        std::lock_guard<Lock> lock(m_lock);
        loan_streak();
        return f();
    }

    // Inline at every register access, so that width and direction fold.
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    u32
    access(RegAddr a, unsigned w, bool wr, u32 v)
    {
        return held([this, a, w, wr, v] { return cycle(a, w, wr, v); });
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
    bool m_bursts = bursts_default();
    u64 m_served = 0;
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
