// Jobs on the accelerated FPGA (page state machine) and on the fast-mode
// FPGA with the image streamed from the host's mass storage, checked against
// what the plain path leaves on each device for the same job.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kBlocks = 4;
constexpr u32 kPageBytes = 2112;
// Physical blocks compared: every block the image can land on, and beyond.
constexpr u32 kCompareBlocks = 8;
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{1}, {2}, {}, {1, 3}}};

// Scheme that writes logical block kGenBlock itself, one page per socket:
// it builds the page in the window (as a scheme that generates its pages in
// place does) and gives socket i a copy with byte 0 = 0xD0 + i; socket
// kNullDut gets no buffer for page kNullPage.
constexpr u32 kGenId = 0x7F3;
constexpr u32 kGenBlock = 2;
constexpr int kNullDut = 3;
constexpr u32 kNullPage = 7;

// The spare area stays 0xFF but for its last byte: no bad-block mark.
u8 GenByte(u32 page, u32 k)
{
    return k >= 2048 && k + 1 < kPageBytes ? 0xFF : static_cast<u8>(0x5A ^ (page * 13 + k));
}

class GenScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<GenScheme>(p); }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override {
        BBMgr_Skip::PageDataGet(blk, page, mode, data, img);
        if (blk != kGenBlock || !data[0])
            return;
        for (u32 k = 0; k < m_page_buf_sz_bytes; ++k)
            data[0][k] = GenByte(page, k);
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_pages[i].assign(data[0], data[0] + m_page_buf_sz_bytes);
            m_pages[i][0] = static_cast<u8>(0xD0 + i);
            data[i] = (i == kNullDut && page == kNullPage) ? nullptr : m_pages[i].data();
        }
    }

private:
    std::array<std::vector<u8>, MAX_SOCKET_NUM> m_pages;
};

BB_SCHEME_REGISTRATION("Engine path test generator", "GenScheme", kGenId, GenScheme::Construct)

// FastMemory: the fast-mode FPGA with a window in memory (state machine).
enum class Path { Plain, Sm, Fast, FastMemory };

const char* Name(Path p)
{
    const char* names[] = {"plain", "sm", "fast", "fast, window in memory"};
    return names[static_cast<int>(p)];
}

// What the devices hold after a job: pages of the first physical blocks.
using Contents = std::array<std::vector<u8>, MAX_SOCKET_NUM>;

class PathJob : public EngineJob {
protected:
    // A fresh programmer for the path, the module loaded, powered up.
    void power_up(Path path, u32 scheme = 1) {
        if (m_module.loaded()) {
            m_module.destroy();
            m_module.unload();
        }
        if (path == Path::Sm)
            rebuild(sim::FpgaKind::accelerated());
        else if (path == Path::Fast || path == Path::FastMemory)
            rebuild(sim::FpgaKind::fast(2));
        else
            rebuild(sim::FpgaKind::standard());
        for (const auto& f : m_features)
            host().feature_set(f.first, f.second);
        host().current_op_set(m_currentOp);
        factory_bad(kBad);
        image_make(kBlocks);
        if (path == Path::Fast) {
            m_window.data_src = IMG_SRC_MASS_STORAGE;
            m_window.stream_offset = 0;
        }
        start(scheme);
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }
    // Special features and the host's current operation for the next job.
    std::vector<std::pair<std::string, u32>> m_features;
    int m_currentOp = 0;

    Contents contents() {
        Contents c;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b = 0; b < kCompareBlocks; ++b)
                for (u32 pg = 0; pg < 64; ++pg) {
                    std::vector<u8> p = page(i, b, pg);
                    c[i].insert(c[i].end(), p.begin(), p.end());
                }
        return c;
    }
    // The physical block of a logical block on a socket under Skip.
    u32 landed(int dut, u32 lb) {
        u32 b = 0;
        for (u32 n = 0;; ++b) {
            bool bad = false;
            for (u32 x : kBad[dut])
                bad = bad || x == b;
            if (!bad && n++ == lb)
                return b;
        }
    }
    void expect_path_ran(Path path) {
        if (path == Path::Plain) {
            EXPECT_EQ(prog().fpga().state_machine_runs(), 0u);
        } else if (path == Path::Sm || path == Path::FastMemory) {
            EXPECT_GT(prog().fpga().state_machine_runs(), 0u);
            EXPECT_EQ(prog().fpga().loads(), 0u);
        } else {
            // The window's image came through the stream; Verify found the
            // stream where Program left it, so nothing was sought.
            EXPECT_GT(prog().fpga().loads(), 0u);
            EXPECT_EQ(host().stream().seeks(), 0u);
            EXPECT_EQ(host().stream().advances().size(), 2u);
        }
    }
    // A full job: blank check, program, verify; the devices afterwards.
    Contents job(Path path, u32 scheme, const std::vector<u32>& selected) {
        power_up(path, scheme);
        // The blank check covers the selected blocks; keep it small.
        select_only(1, selected.empty() ? std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7} : selected);
        try {
            EXPECT_EQ(flash().BlankCheck(), OP_PASS) << Name(path);
            EXPECT_EQ(paging().Program(m_window), OP_PASS) << Name(path);
            EXPECT_EQ(paging().Verify(m_window), OP_PASS) << Name(path);
        } catch (const sim::HostError& e) {
            ADD_FAILURE() << Name(path) << ": " << e.text();
        }
        EXPECT_TRUE(host().miscompares().empty()) << Name(path);
        expect_path_ran(path);
        return contents();
    }
};

// The same job on every path leaves the same devices, with all blocks
// selected and with a block left out of the window (the stream must skip
// its bytes), under Skip and under a scheme with per-socket pages.
TEST_F(PathJob, AcceleratedAndFastPathsLeaveWhatThePlainPathLeaves)
{
    struct Case {
        const char* what;
        u32 scheme;
        std::vector<u32> selected;
    };
    const Case cases[] = {
        {"all blocks", 1, {}},
        {"block 1 not selected", 1, {0, 2, 3}},
        {"per-socket pages in block 2", kGenId, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Contents plain = job(Path::Plain, c.scheme, c.selected);
        // The reference itself: logical block 3 on each socket's good block.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::vector<u8> want = image_page(3, 63);
            size_t at = (static_cast<size_t>(landed(i, 3)) * 64 + 63) * kPageBytes;
            ASSERT_TRUE(std::equal(want.begin(), want.end(), plain[i].begin() + at)) << "DUT " << i;
        }
        for (Path p : {Path::Sm, Path::Fast, Path::FastMemory}) {
            Contents got = job(p, c.scheme, c.selected);
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                EXPECT_TRUE(got[i] == plain[i]) << Name(p) << " DUT " << i;
        }
    }
}

// The per-socket pages really are per socket, and a socket without a buffer
// keeps its page erased.
TEST_F(PathJob, PerSocketPagesLandOnTheirOwnSockets)
{
    for (Path p : {Path::Sm, Path::Fast}) {
        SCOPED_TRACE(Name(p));
        job(p, kGenId, {});
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            u32 pb = landed(i, kGenBlock);
            for (u32 pg : {0u, kNullPage, 63u}) {
                std::vector<u8> got = page(i, pb, pg);
                if (i == kNullDut && pg == kNullPage) {
                    EXPECT_TRUE(dev(i).page_erased(pb, pg));
                    continue;
                }
                EXPECT_EQ(got[0], 0xD0 + i);
                EXPECT_EQ(got[1], GenByte(pg, 1));
                EXPECT_EQ(got[kPageBytes - 1], GenByte(pg, kPageBytes - 1));
            }
        }
    }
}

// A socket that stays busy past the state machine's limit in a run is
// reported with the page of that run (bit 4 + i: timed out) and left
// behind; the others are programmed and verified.
TEST_F(PathJob, SocketTimingOutInARunIsLeftBehind)
{
    for (Path p : {Path::Sm, Path::Fast}) {
        SCOPED_TRACE(Name(p));
        power_up(p);
        dev(1).timing().program_ns = 8000000;
        ASSERT_EQ(paging().Program(m_window), OP_PASS);
        ASSERT_GE(host().miscompares().size(), 1u);
        const sim::MisCompareReport& r = host().miscompares()[0];
        EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
        EXPECT_EQ(r.dut_mask, 0x22);
        EXPECT_EQ(r.address, 0u);  // block 0, page 0
        EXPECT_EQ(r.dropped, 0x2);
        EXPECT_EQ(host().miscompares().size(), 1u);
        EXPECT_EQ(paging().Verify(m_window), OP_PASS);
        EXPECT_EQ(host().miscompares().size(), 1u);
        for (int i : {0, 2, 3})
            for (u32 lb = 0; lb < kBlocks; ++lb)
                EXPECT_EQ(page(i, landed(i, lb), 63), image_page(lb, 63)) << "DUT " << i;
        EXPECT_TRUE(dev(1).page_erased(landed(1, 1), 0));
    }
}

// A page that reads back wrong on one socket fails that socket with the
// page's own address, also for the last page of a block (the last run);
// the window still passes on the others. The fast path reports expected 0.
// "Verify Level" 25 has the state machine check pages 0-15 only.
TEST_F(PathJob, CompareFailureInARunFailsThatSocketOnly)
{
    struct Case {
        Path path;
        u32 page;
        u32 level;
        bool reported;
    };
    const Case cases[] = {{Path::Sm, 5, 100, true},    {Path::Sm, 63, 100, true},
                          {Path::Fast, 5, 100, true},  {Path::Fast, 63, 100, true},
                          {Path::Sm, 15, 25, true},    {Path::Sm, 16, 25, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Name(c.path)) + " page " + std::to_string(c.page) + " level " +
                     std::to_string(c.level));
        m_features = {{"Verify Level", c.level}};
        power_up(c.path);
        ASSERT_EQ(paging().Program(m_window), OP_PASS);
        dev(3).faults().read_flips_pages[{landed(3, 1), c.page}] = 1;
        EXPECT_EQ(paging().Verify(m_window), OP_PASS);
        ASSERT_EQ(host().miscompares().size(), c.reported ? 1u : 0u);
        if (!c.reported)
            continue;
        const sim::MisCompareReport& r = host().miscompares()[0];
        EXPECT_EQ(r.op, AlgorithmTypes::VERIFY);
        EXPECT_EQ(r.dut_mask, 0x8);
        EXPECT_EQ(r.address, 1u << 12 | c.page);
        if (c.path == Path::Fast) {
            EXPECT_EQ(r.data, 0u);
        }
    }
}

// With no socket left the window fails with the operation's own code, also
// on a first pass over the stream (which keeps streaming to the window's
// end first).
TEST_F(PathJob, NoSocketLeftFailsTheWindow)
{
    for (Path p : {Path::Sm, Path::Fast}) {
        SCOPED_TRACE(Name(p));
        power_up(p);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            dev(i).timing().program_ns = 8000000;
        EXPECT_EQ(paging().Program(m_window), OP_PROG_FAIL);
        EXPECT_EQ(host().socket_left(), false);
    }
}

// Per-socket pages on the fast path come from a scheme that builds them in
// the window; one that only copies the image page (which the stream, not
// memory, holds) is refused.
TEST_F(PathJob, FastPathRefusesPerSocketPagesCopiedFromTheImage)
{
    power_up(Path::Fast, kRecorderId);
    recorder().per_dut_blk = 1;
    u32 before = host().allocations_live();
    try {
        paging().Program(m_window);
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, "VQ not compatible with this BBM\n");
    }
    EXPECT_EQ(host().allocations_live(), before);
}

// A window further on in the stream is sought; the next pass over it is not.
TEST_F(PathJob, FastPathSeeksOnlyWhenTheStreamIsElsewhere)
{
    power_up(Path::Fast);
    ImagePageInfo second = m_window;
    second.beg_blk = 2;
    second.num_blks = 2;
    second.stream_offset = 2ull * 64 * kPageBytes;
    second.img_offset_lo = static_cast<u32>(second.stream_offset);
    second.beg_data_p = m_image.data() + second.stream_offset;
    ASSERT_EQ(paging().Program(second), OP_PASS);
    EXPECT_EQ(host().stream().seeks(), 1u);
    ASSERT_EQ(paging().Verify(second), OP_PASS);
    EXPECT_EQ(host().stream().seeks(), 1u);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_EQ(page(i, landed(i, 2), 0), image_page(2, 0)) << "DUT " << i;
        EXPECT_EQ(page(i, landed(i, 3), 63), image_page(3, 63)) << "DUT " << i;
        EXPECT_TRUE(dev(i).page_erased(landed(i, 0), 0)) << "DUT " << i;
    }
}

// With "Verify After Programming" the state machine compares each page as
// it programs it, the processor reads back the per-socket pages it
// programmed itself, and the separate Verify of a program job reads nothing.
TEST_F(PathJob, VerifyAfterProgrammingChecksEveryPageOnce)
{
    m_features = {{"Verify After Programming", 1}};
    m_currentOp = 10;
    power_up(Path::Sm, kGenId);
    dev(0).faults().no_stick_pages.insert({landed(0, 1), 5});
    dev(2).faults().no_stick_pages.insert({landed(2, kGenBlock), 9});
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    // A state-machine compare names the compare register (the ready bit of
    // the last busy wait); the processor's per-socket compare names 0.
    ExpectReports(host().miscompares(), {{AlgorithmTypes::VERIFY, 0x1, 1u << 12 | 5, 0x40},
                                         {AlgorithmTypes::VERIFY, 0x4, kGenBlock << 12 | 9, 0}});
    u64 reads = dev(1).counters().page_reads;
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    EXPECT_EQ(dev(1).counters().page_reads, reads);
    EXPECT_EQ(host().miscompares().size(), 2u);
}

// A stop request in a first pass over the stream ends the pass, but the
// rest of the window still streams through the page RAM, so the host's
// stream ends where the whole window ends.
TEST_F(PathJob, StopInAFirstFastPassStillStreamsTheWindow)
{
    power_up(Path::Fast);
    host().stop_after(2);  // the pass's own poll and block 0's
    EXPECT_EQ(paging().Program(m_window), OP_ABORTED);
    host().stop_clear();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_EQ(page(i, landed(i, 0), 63), image_page(0, 63)) << "DUT " << i;
        EXPECT_TRUE(dev(i).page_erased(landed(i, 1), 0)) << "DUT " << i;
    }
    // Everything after the bytes the host put in the page RAM first.
    const u64 window = static_cast<u64>(kBlocks) * 64 * kPageBytes;
    ASSERT_EQ(host().stream().advances().size(), 1u);
    EXPECT_EQ(host().stream().advances()[0], window - sim::ImageStream::PRIME_BYTES);
}

// "Disable Velocore" sends a stream window on the fast-mode FPGA down the
// state-machine path, and the fast mode stays off for the module's life,
// also for a later job without the setting.
TEST_F(PathJob, DisabledFastModeStaysOffForTheModulesLife)
{
    power_up(Path::Fast);
    EXPECT_TRUE(paging().IsSupported(AlgorithmTypes::ALG_SUPPORT_FAST_PV, nullptr));
    EXPECT_TRUE(logged("WARNNING: Velocore can't fully support checking BB mark within data file\n"));

    m_features = {{"Disable Velocore", 1}};
    power_up(Path::Fast);
    EXPECT_TRUE(logged("Disable VQ as special feature disabled it\n"));
    EXPECT_FALSE(paging().IsSupported(AlgorithmTypes::ALG_SUPPORT_FAST_PV, nullptr));
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    expect_path_ran(Path::FastMemory);
    EXPECT_EQ(page(0, landed(0, 3), 63), image_page(3, 63));

    host().feature_erase("Disable Velocore");
    m_alg->Initialize();
    EXPECT_FALSE(paging().IsSupported(AlgorithmTypes::ALG_SUPPORT_FAST_PV, nullptr));

    // A new load of the module starts with the fast mode allowed again.
    m_features.clear();
    power_up(Path::Fast);
    EXPECT_TRUE(paging().IsSupported(AlgorithmTypes::ALG_SUPPORT_FAST_PV, nullptr));
}

}  // namespace
}  // namespace engine_test
