// The same jobs with runs and skipped polls on and off (off: every register
// access made one at a time, as NAND_BUS_SINGLE=1 starts the bus): the
// simulated time of every step, the access counts, the devices' counters
// and contents, the failure reports and the event log must come out alike.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kBlocks = 3;
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{1}, {}, {2}, {0, 3}}};

struct Outcome {
    std::vector<int> results;
    std::vector<u64> step_ns;
    std::vector<u64> step_reads;
    u64 reads = 0, writes = 0;
    std::vector<std::vector<u64>> counters;            // per DUT
    std::vector<std::vector<std::vector<u8>>> blocks;  // per DUT, per block; empty = erased
    std::vector<std::string> log;
    std::vector<std::string> reports;
    bool verify_failed = false, erase_failed = false, program_failed = false;  // DUT 1, 2, 0
    u64 served = 0;
};

std::vector<u64> CounterList(const sim::NandCounters& c)
{
    return {c.commands,     c.page_reads,   c.programs,      c.erases,  c.resets,  c.id_reads,
            c.status_reads, c.ignored_busy, c.protected_ops, c.data_in, c.data_out};
}

enum class Path { Plain, Sm, Fast };

class BothWays : public EngineJob, public ::testing::WithParamInterface<Path> {
protected:
    Outcome job(bool runs)
    {
        platform::bus().bursts_set(runs);
        Outcome o;
        const Path path = GetParam();
        rebuild(path == Path::Plain ? sim::FpgaKind::standard()
                : path == Path::Sm  ? sim::FpgaKind::accelerated()
                                    : sim::FpgaKind::fast(2));
        factory_bad(kBad);
        // A page whose program does not stick on DUT 1 (compares that fail
        // inside a run), a block whose erase fails on DUT 2 and, on the
        // plain path, a page whose program fails on DUT 0 (sockets dropped
        // half-way; on the state machine a failed program ends the run for
        // every socket, which would leave nothing to verify).
        dev(1).faults().no_stick_pages.insert({1, 5});
        dev(2).faults().erase_fail_blocks.insert(4);
        if (path == Path::Plain)
            dev(0).faults().program_fail_pages.insert({3, 10});
        image_make(kBlocks);
        if (path == Path::Fast) {
            m_window.data_src = IMG_SRC_MASS_STORAGE;
            m_window.stream_offset = 0;
        }
        // Both jobs start alike: at the same phase of the microsecond clock
        // and of the 16-bit timer (a wait on them takes as many reads), with
        // the same random numbers.
        const u64 period = 65536 * mpc850::TCN1_TICK_NS;
        simclock::advance_ns(period - simclock::now_ns() % period);
        rt::srand(1);
        platform::bus().reset_counters();
        const u64 served0 = platform::bus().served();
        auto step = [&](auto op) {
            const u64 t0 = simclock::now_ns();
            try {
                o.results.push_back(op());
            } catch (const sim::HostError& e) {
                o.results.push_back(-1);
                o.log.push_back("error report: " + e.text());
            }
            o.step_ns.push_back(simclock::now_ns() - t0);
            o.step_reads.push_back(platform::bus().reads());
        };
        step([&] {
            start(1);
            return 0;
        });
        step([&] {
            m_alg->PowerUp();
            return 0;
        });
        select_only(1, {0, 1, 2, 3, 4});
        step([&] { return static_cast<int>(flash().Erase()); });
        step([&] { return static_cast<int>(flash().BlankCheck()); });
        step([&] { return static_cast<int>(paging().Program(m_window)); });
        step([&] { return static_cast<int>(paging().Verify(m_window)); });
        step([&] {
            m_alg->PowerDown();
            return 0;
        });
        o.reads = platform::bus().reads();
        o.writes = platform::bus().writes();
        o.served = platform::bus().served() - served0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            o.counters.push_back(CounterList(dev(i).counters()));
            std::vector<std::vector<u8>> blocks(1024);
            for (u32 b = 0; b < 1024; ++b)
                if (const u8* p = dev(i).block_contents(b))
                    blocks[b].assign(p, p + 64 * 2112);
            o.blocks.push_back(std::move(blocks));
        }
        for (const std::string& l : host().event_log())
            o.log.push_back(l);
        for (const sim::MisCompareReport& r : host().miscompares()) {
            o.verify_failed =
                o.verify_failed || (r.op == AlgorithmTypes::VERIFY && (r.dut_mask & 2));
            o.erase_failed = o.erase_failed || (r.op == AlgorithmTypes::ERASE && (r.dut_mask & 4));
            o.program_failed =
                o.program_failed || (r.op == AlgorithmTypes::PROGRAM && (r.dut_mask & 1));
            o.reports.push_back(std::to_string(r.op) + " " + std::to_string(r.dut_mask) + " " +
                                std::to_string(r.address) + " " + std::to_string(r.data));
        }
        m_module.destroy();
        m_module.unload();
        return o;
    }
    void TearDown() override
    {
        EngineJob::TearDown();
        platform::bus().bursts_set(true);
    }
};

TEST_P(BothWays, SameTimesCountsDevicesAndLog)
{
    const Outcome single = job(false);
    const Outcome runs = job(true);
    EXPECT_EQ(single.served, 0u);
    EXPECT_GT(runs.served, single.reads / 2) << "most accesses should have been served in runs";
    EXPECT_EQ(runs.results, single.results);
    EXPECT_EQ(runs.step_ns, single.step_ns);
    EXPECT_EQ(runs.step_reads, single.step_reads);
    EXPECT_EQ(runs.reads, single.reads);
    EXPECT_EQ(runs.writes, single.writes);
    EXPECT_EQ(runs.log, single.log);
    EXPECT_EQ(runs.reports, single.reports);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_EQ(runs.counters[i], single.counters[i]) << "DUT " << i;
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_TRUE(runs.blocks[i][b] == single.blocks[i][b]) << "DUT " << i << " block " << b;
    }
    // The faults did their part, and the good socket was programmed.
    EXPECT_TRUE(single.verify_failed) << ::testing::PrintToString(single.reports);
    EXPECT_TRUE(single.erase_failed) << ::testing::PrintToString(single.reports);
    EXPECT_EQ(single.program_failed, GetParam() == Path::Plain)
        << ::testing::PrintToString(single.reports);
    EXPECT_FALSE(single.blocks[0][0].empty());
}

std::string FpgaName(const ::testing::TestParamInfo<Path>& i)
{
    return i.param == Path::Plain ? "standard" : i.param == Path::Sm ? "accelerated" : "fast";
}

INSTANTIATE_TEST_SUITE_P(Fpga, BothWays, ::testing::Values(Path::Plain, Path::Sm, Path::Fast),
                         FpgaName);

}  // namespace
}  // namespace engine_test
