// The register bus's run helpers: without a device that serves runs they
// are the plain loops of single accesses; a device that serves part of a
// run, or promises a poll's answer, leaves the counts, the clock and what
// the device saw as the single accesses would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/RegisterBus.h"
#include "platform/SimClock.h"

namespace {

constexpr RegAddr kBase = 0x40000000;
constexpr RegAddr kPort = kBase + 0x10;
constexpr RegAddr kCompare = kBase + 0x20;
constexpr RegAddr kBuffer = kBase + 0x100;

// Records every access as "w16 10=3f" / "r16 10"; a gang read answers the
// low bit of the last compare value; buffer words are kept. With `serve`
// set it takes up to that many elements of a run per call, recording them
// as the single accesses they stand for.
class Recorder : public platform::BusDevice {
public:
    explicit Recorder(u32 serve = 0) : m_serve(serve) {}
    u32 read(RegAddr a, unsigned w) override
    {
        m_log.push_back("r" + std::to_string(8 * w) + " " + hex(a - kBase));
        return a == kPort ? (m_compare & 1u) : 0;
    }
    void write(RegAddr a, unsigned w, u32 v) override
    {
        m_log.push_back("w" + std::to_string(8 * w) + " " + hex(a - kBase) + "=" + hex(v));
        if (a == kCompare)
            m_compare = v;
    }
    u32 run(platform::BusRun& r, u32 n, u64) override
    {
        const u32 k = std::min(n, m_serve);
        for (u32 j = 0; j < k; ++j) {
            switch (r.kind) {
            case platform::BusRun::PORT_WRITE8:
                write(r.port, 2, r.bytes[j]);
                break;
            case platform::BusRun::PORT_WRITE16:
                write(r.port, 2, r.words[j]);
                break;
            case platform::BusRun::COMPARE8:
            case platform::BusRun::COMPARE16:
                write(r.compare, 2, r.kind == platform::BusRun::COMPARE8 ? r.bytes[j] : r.words[j]);
                r.fail = static_cast<u16>(r.fail | read(r.port, 2));
                break;
            case platform::BusRun::BLOCK_WRITE32:
                write(r.port + 4 * j, 4,
                      static_cast<u32>(r.bytes[4 * j]) << 24 |
                          static_cast<u32>(r.bytes[4 * j + 1]) << 16 |
                          static_cast<u32>(r.bytes[4 * j + 2]) << 8 | r.bytes[4 * j + 3]);
                break;
            case platform::BusRun::BLOCK_FILL32:
                write(r.port + 4 * j, 4, r.words32[j]);
                break;
            case platform::BusRun::BLOCK_CHECK32:
                if (read(r.port + 4 * j, 4) != r.words32[j])
                    r.equal = false;
                break;
            }
        }
        if (k)
            ++m_runs;
        return k;
    }
    static std::string hex(u32 v)
    {
        char b[16];
        std::snprintf(b, sizeof b, "%x", v);
        return b;
    }
    std::vector<std::string> m_log;
    u32 m_serve;
    u32 m_compare = 0;
    u32 m_runs = 0;
};

u8 bytes_at(size_t k)
{
    return static_cast<u8>(k * 29 + 3);
}

struct Result {
    std::vector<std::string> log;
    u64 reads, writes, ns;
    u16 fail;
    u32 runs;
    bool equal;
};

// Every helper once, on a device serving `serve` elements a call.
Result helpers(u32 serve, bool bursts)
{
    platform::RegisterBus& bus = platform::bus();
    Recorder dev(serve);
    bus.map(kBase, 0x1000, &dev);
    bus.bursts_set(bursts);
    bus.reset_counters();
    const u64 t0 = simclock::now_ns();
    std::vector<u8> bytes(37);
    for (size_t k = 0; k < bytes.size(); ++k)
        bytes[k] = bytes_at(k);
    const std::vector<u16> words = {0x1234, 0x0001, 0xFFFE, 0x8000, 0x0010};
    bus.port_write8(kPort, bytes.data(), 37);
    bus.port_write16(kPort, words.data(), 5);
    u16 fail = bus.compare8(kCompare, kPort, bytes.data(), 37);
    fail = static_cast<u16>(fail << 1 | bus.compare16(kCompare, kPort, words.data() + 1, 2));
    bus.write32_be(kBuffer, bytes.data(), 9);
    const u32 zeros[3] = {0, 0, 0}, ones[2] = {0, 1};
    bus.write32_block(kBuffer + 0x40, ones, 2);
    // The buffer reads 0: equal for the zeros, not for {0, 1}; all read.
    const bool equal =
        bus.read32_equal(kBuffer + 0x80, zeros, 3) && !bus.read32_equal(kBuffer, ones, 2);
    Result r{dev.m_log, bus.reads(), bus.writes(), simclock::now_ns() - t0,
             fail,      dev.m_runs,  equal};
    bus.bursts_set(true);
    bus.unmap(&dev);
    return r;
}

TEST(RunHelpers, AreThePlainLoopsOfSingleAccesses)
{
    const Result r = helpers(0, true);
    ASSERT_EQ(r.log.size(), 37u + 5 + 2 * 37 + 2 * 2 + 9 + 2 + 3 + 2);
    EXPECT_EQ(r.log[0], "w16 10=3");
    EXPECT_EQ(r.log[1], "w16 10=20");  // 29 + 3
    EXPECT_EQ(r.log[37], "w16 10=1234");
    EXPECT_EQ(r.log[42], "w16 20=3");  // compare, then the gang read
    EXPECT_EQ(r.log[43], "r16 10");
    EXPECT_EQ(r.log[42 + 74 + 4], "w32 100=3203d5a");  // bytes 3, 32, 61, 90
    EXPECT_EQ(r.log[128],
              "w32 120=" + Recorder::hex(static_cast<u32>(bytes_at(32)) << 24 |
                                         static_cast<u32>(bytes_at(33)) << 16 |
                                         static_cast<u32>(bytes_at(34)) << 8 | bytes_at(35)));
    // The gang read answers the compare value's low bit: byte 0 (3) is odd,
    // and so is word 0x0001.
    EXPECT_EQ(r.log[129], "w32 140=0");
    EXPECT_EQ(r.log[130], "w32 144=1");
    EXPECT_EQ(r.log[131], "r32 180");
    EXPECT_EQ(r.log.back(), "r32 104");
    EXPECT_EQ(r.fail, 0x3);
    EXPECT_TRUE(r.equal);
    EXPECT_EQ(r.reads, 37u + 2 + 3 + 2);
    EXPECT_EQ(r.writes, 37u + 5 + 37 + 2 + 9 + 2);
    EXPECT_EQ(r.ns, (r.reads + r.writes) * simclock::bus_access_ns());
    EXPECT_EQ(r.runs, 0u);
}

TEST(RunHelpers, ServedStretchesCountAndTimeAsSingleAccesses)
{
    const Result plain = helpers(0, true);
    for (u32 serve : {1u, 4u, 1000u}) {
        const Result r = helpers(serve, true);
        EXPECT_GT(r.runs, 0u) << serve;
        EXPECT_EQ(r.log, plain.log) << serve;
        EXPECT_EQ(r.reads, plain.reads) << serve;
        EXPECT_EQ(r.writes, plain.writes) << serve;
        EXPECT_EQ(r.ns, plain.ns) << serve;
        EXPECT_EQ(r.fail, plain.fail) << serve;
        EXPECT_EQ(r.equal, plain.equal) << serve;
    }
    // Switched off, the device is never asked.
    EXPECT_EQ(helpers(1000, false).runs, 0u);
}

// Busy (bit 0 set) until `ready_ns`; promises that much when asked.
class Poller : public platform::BusDevice {
public:
    Poller(u64 ready_ns, bool promise) : m_ready(ready_ns), m_promise(promise) {}
    u32 read(RegAddr, unsigned) override
    {
        ++m_reads;
        return simclock::now_ns() < m_ready ? 0x81u : 0x80u;
    }
    void write(RegAddr, unsigned, u32) override {}
    u64 read_stable_until(RegAddr, unsigned) override
    {
        return m_promise && simclock::now_ns() < m_ready ? m_ready : 0;
    }
    u64 m_ready;
    bool m_promise;
    u64 m_reads = 0;
};

TEST(RunHelpers, PollsAnsweredAtOnceEndWhereSingleReadsEnd)
{
    platform::RegisterBus& bus = platform::bus();
    struct Case {
        u64 ready_after_ns;
        u32 max;
    };
    // Ready between reads, exactly at a read, never within the polls, and
    // already ready.
    for (const Case c : {Case{12345, 1000}, Case{50000, 1000}, Case{1000000, 300}, Case{0, 10}}) {
        u64 ns[2], reads[2];
        u32 value[2];
        u64 made[2];
        for (int promise = 0; promise < 2; ++promise) {
            Poller dev(simclock::now_ns() + c.ready_after_ns, promise == 1);
            bus.map(kBase, 0x1000, &dev);
            bus.reset_counters();
            const u64 t0 = simclock::now_ns();
            value[promise] = bus.read32_while(kPort, 0x1, 0x1, c.max);
            ns[promise] = simclock::now_ns() - t0;
            reads[promise] = bus.reads();
            made[promise] = dev.m_reads;
            bus.unmap(&dev);
        }
        SCOPED_TRACE(c.ready_after_ns);
        EXPECT_EQ(value[1], value[0]);
        EXPECT_EQ(reads[1], reads[0]);
        EXPECT_EQ(ns[1], ns[0]);
        // The reference: reads at 100, 200, ... ns until one finds it ready.
        const u64 step = simclock::bus_access_ns();
        const u64 want =
            std::min<u64>(c.max, std::max<u64>(1, (c.ready_after_ns + step - 1) / step));
        EXPECT_EQ(reads[0], want);
        EXPECT_EQ(value[0], want == c.max && c.ready_after_ns >= want * step ? 0x81u : 0x80u);
        if (c.max > 100 && c.ready_after_ns > 10 * step) {
            EXPECT_LT(made[1], 10u);
        }
    }
}

}  // namespace
