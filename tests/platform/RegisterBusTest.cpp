#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"

using namespace platform;

namespace {

// Byte-addressed memory that answers with the bus's big-endian convention.
class Memory : public BusDevice {
public:
    Memory(RegAddr base, u32 size) : m_base(base), m_bytes(size, 0) {}
    u32 read(RegAddr a, unsigned w) override {
        u32 v = 0;
        for (unsigned i = 0; i < w; ++i) v = (v << 8) | m_bytes.at(a - m_base + i);
        return v;
    }
    void write(RegAddr a, unsigned w, u32 v) override {
        for (unsigned i = 0; i < w; ++i) m_bytes.at(a - m_base + i) = static_cast<u8>(v >> (8 * (w - 1 - i)));
    }
    u8 byte(u32 off) const { return m_bytes.at(off); }

private:
    RegAddr m_base;
    std::vector<u8> m_bytes;
};

class RegisterBusTest : public ::testing::Test {
protected:
    void TearDown() override { bus().unmap_all(); }
};

TEST_F(RegisterBusTest, WidthsAndByteOrder) {
    Memory mem(0x1000, 16);
    bus().map(0x1000, 16, &mem);

    reg_write32(0x1000, 0x11223344);
    EXPECT_EQ(mem.byte(0), 0x11);
    EXPECT_EQ(mem.byte(3), 0x44);
    EXPECT_EQ(reg_read8(0x1001), 0x22);
    EXPECT_EQ(reg_read16(0x1000), 0x1122);
    EXPECT_EQ(reg_read16(0x1002), 0x3344);

    reg_write16(0x1004, 0xA1B2);
    reg_write8(0x1006, 0xC3);
    reg_write8(0x1007, 0xD4);
    EXPECT_EQ(reg_read32(0x1004), 0xA1B2C3D4u);
    EXPECT_EQ(reg_read32(0x100C), 0u);  // last word of the range
}

TEST_F(RegisterBusTest, UnmappedAccessFaults) {
    Memory mem(0x1000, 16);
    bus().map(0x1000, 16, &mem);

    struct Case {
        RegAddr addr;
        unsigned width;
    } cases[] = {{0x0FFF, 1}, {0x1010, 1}, {0x100E, 4}, {0x100F, 2}, {0xFFFFFFFE, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addr);
        try {
            if (c.width == 1) reg_read8(c.addr);
            else if (c.width == 2) reg_read16(c.addr);
            else reg_read32(c.addr);
            ADD_FAILURE() << "no fault";
        } catch (const BusFault& f) {
            EXPECT_EQ(f.addr, c.addr);
            EXPECT_EQ(f.width, c.width);
            EXPECT_FALSE(f.is_write);
        }
    }
    EXPECT_THROW(reg_write16(0x2000, 1), BusFault);

    bus().unmap(&mem);
    EXPECT_THROW(reg_read8(0x1000), BusFault);
}

TEST_F(RegisterBusTest, LaterMapShadowsAndUnmapUncovers) {
    Memory low(0x1000, 0x100), high(0x1080, 0x10);
    bus().map(0x1000, 0x100, &low);
    reg_write8(0x1080, 1);
    bus().map(0x1080, 0x10, &high);
    reg_write8(0x1080, 2);
    EXPECT_EQ(low.byte(0x80), 1);
    EXPECT_EQ(high.byte(0), 2);
    EXPECT_EQ(reg_read8(0x1080), 2);
    // An access elsewhere in the older range must not make it answer for
    // the newer one afterwards.
    reg_write8(0x1010, 3);
    EXPECT_EQ(reg_read8(0x1080), 2);
    bus().unmap(&high);
    EXPECT_EQ(reg_read8(0x1080), 1);
}

TEST_F(RegisterBusTest, CountsAccessesAndAdvancesTime) {
    Memory mem(0x1000, 16);
    bus().map(0x1000, 16, &mem);
    bus().reset_counters();
    u64 t0 = simclock::now_ns();
    reg_write32(0x1000, 1);
    reg_read16(0x1000);
    reg_read8(0x1000);
    EXPECT_THROW(reg_read8(0x2000), BusFault);  // a fault is no access
    EXPECT_EQ(bus().writes(), 1u);
    EXPECT_EQ(bus().reads(), 2u);
    EXPECT_EQ(simclock::now_ns() - t0, 3 * simclock::bus_access_ns());

    // Another board's bus timing, and back.
    simclock::bus_access_ns_set(250);
    t0 = simclock::now_ns();
    reg_read32(0x1000);
    EXPECT_EQ(simclock::now_ns() - t0, 250u);
    simclock::bus_access_ns_set(simclock::default_bus_access_ns);
}

// A device that notices two accesses inside it at once.
class Exclusive : public BusDevice {
public:
    u32 read(RegAddr, unsigned) override {
        enter();
        u32 v = m_value;
        leave();
        return v;
    }
    void write(RegAddr, unsigned, u32 v) override {
        enter();
        m_value = v;
        leave();
    }
    int overlaps() const { return m_overlaps.load(); }

private:
    void enter() {
        if (m_inside.exchange(true)) ++m_overlaps;
    }
    void leave() { m_inside.store(false); }
    std::atomic<bool> m_inside{false};
    std::atomic<int> m_overlaps{0};
    u32 m_value = 0;
};

// Long runs from one thread (which the bus serves without its lock) mixed
// with other threads taking their turn: never two accesses at once, and
// every access counted and timed.
TEST_F(RegisterBusTest, ThreadsNeverShareTheBus) {
    Exclusive dev;
    bus().map(0x3000, 4, &dev);
    bus().reset_counters();
    const u64 t0 = simclock::now_ns();
    constexpr int THREADS = 4;
    constexpr int RUNS = 3;
    constexpr int RUN = 10000;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([] {
            for (int r = 0; r < RUNS; ++r) {
                for (int i = 0; i < RUN; ++i) {
                    if (i & 1) reg_write32(0x3000, static_cast<u32>(i));
                    else reg_read32(0x3000);
                }
                std::this_thread::yield();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(dev.overlaps(), 0);
    EXPECT_EQ(bus().reads() + bus().writes(), static_cast<u64>(THREADS) * RUNS * RUN);
    EXPECT_EQ(bus().reads(), bus().writes());
    // The simulated clock is advanced without a read-modify-write, so only a
    // lower bound holds when threads really run at once.
    EXPECT_GT(simclock::now_ns(), t0);
}

}  // namespace
