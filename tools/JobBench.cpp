// `nandjob bench`: the default job's peak memory; a full-device erase,
// program and verify on four devices, on each path the FPGA kinds allow,
// timed against the devices' own bound; then the spare-area codecs over a
// full device of sectors.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "FlashAlg"
#include "bench/CodecBench.h"
#include "ImagePageInfo.h"
#include "platform/Mpc850.h"
#include "platform/Runtime.h"
#include "platform/SimClock.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "sim/SimHost.h"
#include "tools/JobRun.h"

namespace nandjob {
namespace {

namespace fs = std::filesystem;

// Passed to the host as the "Bad block handling type" feature in each bench_one run.
constexpr u32 SCHEME_NONE = 0;

// What one call cost on two clocks: sim_s is time on the simulated clock, host_s real time on the
// machine running the bench. A result of 0 is success; line() reports other values as a failure.
struct Timed {
    int result = 0;
    double sim_s = 0;
    double host_s = 0;
};

// Runs body exactly once between two readings of both clocks. Both times are differences, so the
// simulated clock need not start at zero: readings of 1,000,000,000 and 3,500,000,000 ns give
// sim_s = 2.5. If body throws, no Timed comes back and the caller prints no line for that
// operation.
template <class F>
Timed timed(F body) {
    Timed t;
    const u64 sim0 = simclock::now_ns();
    const auto host0 = std::chrono::steady_clock::now();
    t.result = body();
    t.sim_s = static_cast<double>(simclock::now_ns() - sim0) / 1e9;
    t.host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host0).count();
    return t;
}

// A ratio of 1.000 means the operation took just the bound, and anything above it is overhead. A
// bound of zero or less prints 0.000 instead of dividing by it.
void line(const char* path, const char* op, u64 pages, const Timed& t, double bound_s) {
    std::printf("bench path=%s op=%s pages=%llu sim_s=%.3f bound_s=%.3f ratio=%.3f host_s=%.3f\n", path, op,
                static_cast<unsigned long long>(pages), t.sim_s, bound_s, bound_s > 0 ? t.sim_s / bound_s : 0.0,
                t.host_s);
    if (t.result != 0) std::printf("bench path=%s op=%s failed with result %d\n", path, op, t.result);
    // Pushes the line out before the next long operation starts, also when stdout is a pipe or a
    // file and so fully buffered.
    std::fflush(stdout);
}

// The image of the whole device: every page different, no bad-block mark.
// Byte k of page q's data is q x 7 + k x 3 + k / 256 (low 8 bits); the spare
// bytes are 0xFF.
class BenchImage : public sim::ImageSource {
public:
    BenchImage()
    {
        // Holds page 0 ready made, so that read() only adds a constant per page. Byte 300 is 900 +
        // 1 = 901, low 8 bits 133; on page 2 it becomes 133 + 14 = 147.
        for (u32 k = 0; k < PAGE_DATA_BYTES; ++k)
            m_page0[k] = static_cast<u8>(k * 3 + (k >> 8));
    }
    u64 size() const override { return DEVICE_BYTES; }
    // Accepts any offset and length, also a start inside a spare area. Only the first page can
    // begin at k > 0; the loop step resets k to 0 for those after it.
    void read(u64 offset, u8* dst, size_t n) const override
    {
        u64 q = offset / PAGE_BYTES;
        size_t k = static_cast<size_t>(offset % PAGE_BYTES);
        for (size_t i = 0; i < n; ++q, k = 0) {
            const u8 add = static_cast<u8>(q * 7);
            // Zero when the read starts in the spare area; the subtraction is then not evaluated
            // and cannot wrap.
            const size_t data =
                k < PAGE_DATA_BYTES ? std::min<size_t>(PAGE_DATA_BYTES - k, n - i) : 0;
            for (size_t j = 0; j < data; ++j)
                dst[i + j] = static_cast<u8>(m_page0[k + j] + add);
            i += data;
            k += data;
            // If the request ended within the data, n - i is 0 here and no spare byte is written.
            // Otherwise k has reached the spare area and the rest of the page, or of the request,
            // is filled.
            const size_t spare = std::min<size_t>(PAGE_BYTES - k, n - i);
            std::memset(dst + i, 0xFF, spare);
            i += spare;
        }
    }

private:
    u8 m_page0[PAGE_DATA_BYTES];
};

// The default job (`nandjob run` without options: four sockets, the
// generated image over the whole device) in a process of its own; its peak
// resident memory beside the four devices' bytes.
int bench_memory()
{
    std::error_code ec;
    fs::path dir = fs::temp_directory_path(ec);
    if (ec)
        dir = "/tmp";
    dir /= "nandjob-bench-" + std::to_string(static_cast<long>(getpid()));
    // The child inherits a copy of the stdio buffer, and its freopen would write that copy out, so
    // pending text would appear twice.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // The child's own report must not mix with the bench lines, so both streams are discarded
        // and the exit status alone tells how the job went.
        if (std::freopen("/dev/null", "w", stdout) == nullptr ||
            std::freopen("/dev/null", "w", stderr) == nullptr)
            _exit(EXIT_FAILED);
        JobRequest req;
        req.socket_used = sockets_parse(DEFAULT_SOCKETS);
        req.ops = ops_parse(DEFAULT_OPS);
        req.out_dir = dir.string();
        const int rc = job_run(req);
        std::fflush(stdout);
        // _exit ends the child without running the atexit handlers and static destructors it
        // shares with the parent.
        _exit(rc);
    }
    int status = 0;
    struct rusage ru = {};
    // The test for child > 0 keeps a failed fork away from wait4, where -1 would mean any child.
    // wait4 is used because it gives the resource usage of this one child.
    const bool waited = child > 0 && wait4(child, &status, 0, &ru) == child;
    // The job's output directory goes whether or not the job succeeded; ec keeps a failed removal
    // from throwing.
    fs::remove_all(dir, ec);
    if (!waited || !WIFEXITED(status) || WEXITSTATUS(status) != EXIT_OK) {
        std::printf("bench job=default failed\n");
        return EXIT_FAILED;
    }
#ifdef __APPLE__
    // macOS reports ru_maxrss in bytes, Linux in kilobytes.
    const u64 peak = static_cast<u64>(ru.ru_maxrss);
#else
    const u64 peak = static_cast<u64>(ru.ru_maxrss) * 1024;  // kilobytes
#endif
    const u64 devices = static_cast<u64>(SOCKETS) * DEVICE_BYTES;
    std::printf("bench job=default peak_rss_bytes=%llu device_bytes=%llu ratio=%.3f\n",
                static_cast<unsigned long long>(peak), static_cast<unsigned long long>(devices),
                static_cast<double>(peak) / static_cast<double>(devices));
    std::fflush(stdout);
    return EXIT_OK;
}

// Each FPGA kind gets its own programmer, host and module, so no state of one run is carried to
// the next through them; only the read-only image is shared. The board is set and the debug state
// cleared before the programmer is built.
int bench_one(FpgaChoice choice, const std::shared_ptr<const sim::ImageSource>& image)
{
    mpc850::board_set(mpc850::FpgaChipSelect::CS3, BOARD_WAIT_STATES);
    rt::debug_clear();
    sim::Programmer prog(sim::NandParams::H27U1G8F2BTR(), fpga_kind(choice));
    sim::SimHost host;
    host.programmer_attach(&prog);
    host.dut_register_attach(true);
    host.feature_set("Bad block handling type", SCHEME_NONE);
    host.image_set(image, DEVICE_BYTES);
    // Only the FAST choice takes the image as a stream; this flag picks both data_src and
    // stream_offset below.
    const bool stream = choice == FpgaChoice::FAST;
    sim::Module module;
    try {
        ZelAlgorithm* alg = module.start(&host);
        alg->Initialize();
        alg->PowerUp();
        FlashAlg& flash = *module.flash_algorithm();
        AlgImagePaging& paging = *module.image_paging();
        ImagePageInfo w = ImagePageInfo();
        w.beg_data_p = host.image().data();
        // end_data_p points at the last byte, not one past it, hence the size less 1.
        w.end_data_p = host.image().data() + (host.image().size() - 1);
        w.num_blks = DEVICE_BLOCKS;
        w.data_src = stream ? IMG_SRC_MASS_STORAGE : 0;
        w.stream_offset = stream ? 0 : ~0ull;

        const sim::NandTiming& nt = prog.dev(0).params().timing;
        const u64 cycle = prog.fpga().timing().nand_cycle_ns;
        const u64 pages = static_cast<u64>(DEVICE_BLOCKS) * PAGES_PER_BLOCK;
        // The bounds count array time, and for program and verify also one bus cycle for each byte
        // of a page, spare included. Command cycles, address cycles and polling are left out. They
        // cover the blocks of one device with no factor for the sockets, so the ratio also shows
        // how far the devices work in parallel.
        const double erase_bound = static_cast<double>(DEVICE_BLOCKS * nt.erase_ns) / 1e9;
        const double prog_bound = static_cast<double>(pages * (nt.program_ns + PAGE_BYTES * cycle)) / 1e9;
        const double verify_bound = static_cast<double>(pages * (nt.read_ns + PAGE_BYTES * cycle)) / 1e9;

        // Which path ran shows in the FPGA: state-machine runs, stream loads.
        auto path_of = [&](u32 runs0, u32 loads0) {
            // Loads are tested first, so an operation that moved both counters is reported as
            // "fast".
            if (prog.fpga().loads() != loads0) return "fast";
            if (prog.fpga().state_machine_runs() != runs0) return "sm";
            return "plain";
        };
        u32 runs0 = prog.fpga().state_machine_runs(), loads0 = prog.fpga().loads();
        Timed e = timed([&] { return flash.Erase(); });
        line(path_of(runs0, loads0), "erase", pages, e, erase_bound);
        // Both counters are read again before each operation; with the old values, the runs made
        // by the erase would label the program line "sm".
        runs0 = prog.fpga().state_machine_runs();
        loads0 = prog.fpga().loads();
        host.current_op_set(CURRENT_OP_PROGRAM);
        Timed p = timed([&] { return paging.Program(w); });
        line(path_of(runs0, loads0), "program", pages, p, prog_bound);
        runs0 = prog.fpga().state_machine_runs();
        loads0 = prog.fpga().loads();
        host.current_op_set(CURRENT_OP_VERIFY_IN_PROGRAM);
        Timed v = timed([&] { return paging.Verify(w); });
        line(path_of(runs0, loads0), "verify", pages, v, verify_bound);
        alg->PowerDown();
        module.unload();
        // Results of 0 are not enough: a miscompare recorded by the host also fails the run.
        return e.result == 0 && p.result == 0 && v.result == 0 && host.miscompares().empty() ? EXIT_OK
                                                                                             : EXIT_FAILED;
    } catch (const sim::HostError& e) {
        std::printf("bench fpga=%s: error report: %s\n", fpga_choice_name(choice), e.text().c_str());
    } catch (const sim::ModuleError& e) {
        std::printf("bench fpga=%s: module: %s\n", fpga_choice_name(choice), e.what());
    }
    // Reached only after one of the two errors above, since the normal path has unloaded the
    // module and returned. Other exceptions pass through to the caller.
    module.unload();
    return EXIT_FAILED;
}

}  // namespace

// A failure is kept in status but does not stop the bench, so the remaining kinds and the codecs
// still run and print. With no kinds given, only the memory figure and the codec results are
// produced.
int bench_run(const std::vector<FpgaChoice>& kinds) {
    // First, while this process is small: the child starts from it.
    int status = bench_memory();
    const std::shared_ptr<const sim::ImageSource> image = std::make_shared<BenchImage>();
    for (FpgaChoice k : kinds)
        if (bench_one(k, image) != EXIT_OK) status = EXIT_FAILED;
    for (const CodecBenchResult& r : CodecBenchAll())
        CodecBenchPrint(r);
    if (!CodecBenchAgree())
        status = EXIT_FAILED;
    return status;
}

}  // namespace nandjob
