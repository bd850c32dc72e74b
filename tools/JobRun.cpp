// The job runner's run: the devices and the host made ready as the job
// asks, the image fitted to the blocks the scheme programs, and the job's
// steps one after the other (initialize, power-up, the operations,
// power-down), each with its time and its reports.
#include "tools/JobRun.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "FlashAlg"
#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"
#include "platform/SimClock.h"
#include "sim/FpgaMap.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "sim/SimHost.h"
#include "tools/Job.h"
#include "tools/JobImage.h"

namespace nandjob {

void fail_socket(SocketState& s, const std::string& why) {
    if (s.failed) return;
    s.failed = true;
    s.reason = why;
}

u32 mark_offset_of(const JobRequest& req)
{
    auto it = req.settings.find("BB: mark position");
    if (it != req.settings.end() && it->second.numeric && it->second.number < PAGE_SPARE_BYTES)
        return it->second.number;
    return 0;
}

namespace {

// DUT register: the read socket's DUT index in bits 8-9.
constexpr u16 READ_SOCKET_SHIFT = 8;
constexpr u16 READ_SOCKET_MASK = 0x0300;

void settings_apply(sim::SimHost& host, const JobRequest& req) {
    for (const auto& kv : req.settings) {
        if (kv.second.numeric)
            host.feature_set(kv.first, kv.second.number);
        else
            host.feature_string_set(kv.first, kv.second.text);
    }
    host.feature_set("Bad block handling type", req.scheme);
}

u8 dut_mask_of(const JobRequest& req) {
    u8 m = 0;
    for (int s = 1; s <= SOCKETS; ++s)
        if (req.socket_used[s]) m = static_cast<u8>(m | 1u << dut_of(s));
    return m;
}

void device_prepare(sim::Programmer& prog, const JobRequest& req,
                    const std::array<std::vector<u8>, SOCKETS + 1>& loads) {
    for (int s = 1; s <= SOCKETS; ++s) {
        const int dut = dut_of(s);
        if (!req.socket_used[s]) {
            prog.socket_empty(dut);
            continue;
        }
        bool empty = false;
        for (const Fault& fault : req.faults[s])
            empty = empty || fault.kind == Fault::EMPTY;
        if (empty) {
            prog.socket_empty(dut);
            continue;
        }
        sim::NandDevice& dev = prog.dev(dut);
        if (!loads[s].empty()) dev.load(loads[s]);
        for (u32 b : req.bad[s]) dev.mark_bad(b);
        sim::NandFaults& f = dev.faults();
        for (const Fault& fault : req.faults[s]) {
            switch (fault.kind) {
            case Fault::PROGRAM_FAIL: f.program_fail_pages.insert({fault.block, fault.page}); break;
            case Fault::ERASE_FAIL: f.erase_fail_blocks.insert(fault.block); break;
            case Fault::GROWS_BAD: f.bad_from_op[fault.block] = fault.count; break;
            case Fault::BITFLIPS: f.read_flips_pages[{fault.block, fault.page}] = fault.count; break;
            case Fault::PROG_NOOP: f.no_stick_pages.insert({fault.block, fault.page}); break;
            case Fault::STUCK_BUSY: f.stuck_busy = true; break;
            case Fault::WRONG_ID: dev.id_set(fault.id); break;
            case Fault::EMPTY:
                break;
            }
        }
    }
}

void host_prepare(sim::SimHost& host, sim::Programmer& prog, const JobRequest& req) {
    host.programmer_attach(&prog);
    host.dut_register_attach(true);
    host.sockets_set(dut_mask_of(req));
    settings_apply(host, req);
    bool programs = false;
    for (Op op : req.ops) programs = programs || op == Op::PROGRAM;
    host.job_type_set(programs ? 1 : 0);
}

// The host's buffer covers the device's whole user area, every block of
// it, however short the image: past the image it reads erased.
constexpr u64 USER_AREA_BYTES = DEVICE_BYTES;

// The scheme's name, as the registry gives it.
const char* scheme_name(u32 id)
{
    const char* name = "?";
    BadBlockMgr::BBQueryFunc q = nullptr;
    if (BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &q) && q)
        BadBlockMgr::BBSchemeGetName(q, &name);
    return name;
}

// The blocks the scheme programs, as the module reports them after
// Initialize on this job's settings and image (null: none yet, the host's
// buffer all erased); false when the module does not get that far (the job
// itself then reports why).
bool scheme_blocks_probe(sim::Programmer& prog, const JobRequest& req,
                         const std::shared_ptr<const sim::ImageSource>& image, u32* blocks)
{
    sim::SimHost host;
    host_prepare(host, prog, req);
    host.image_set(image, USER_AREA_BYTES);
    sim::Module module;
    bool found = false;
    try {
        ZelAlgorithm* alg = module.start(&host);
        alg->Initialize();
        auto* engine = dynamic_cast<StdNand*>(module.flash_algorithm());
        if (engine && engine->SchemeGet()) {
            *blocks = engine->SchemeGet()->NumBlocksProgGet();
            found = true;
        }
    } catch (const sim::HostError&) {
    } catch (const sim::ModuleError&) {
    }
    module.unload();
    return found;
}

}  // namespace

template <class F>
bool Job::step(const char* name, F body, u32 blocks) {
    const size_t reports = m_host.miscompares().size();
    const size_t log_from = m_host.event_log().size();
    const u64 sim0 = simclock::now_ns();
    const auto host0 = std::chrono::steady_clock::now();
    std::string outcome;
    bool ok = true;
    m_host.progress_begin(name, blocks);
    try {
        outcome = body();
    } catch (const sim::HostError& e) {
        m_host.progress_end();
        outcome = "stopped by error " + std::to_string(e.code);
        ok = false;
        error_report(e);
    }
    m_host.progress_end();
    const double sim_s = static_cast<double>(simclock::now_ns() - sim0) / 1e9;
    const double host_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - host0).count();
    std::printf("%-12s %-28s sim %9.3f s  host %7.3f s\n", name, outcome.c_str(), sim_s, host_s);
    reports_since(reports, log_from, name);
    return ok;
}

bool Job::sockets_left() const {
    for (int s = 1; s <= SOCKETS; ++s)
        if (m_sockets[s].used && !m_sockets[s].failed) return true;
    return false;
}

// On the fast-mode FPGA, Program and Verify take their pages from the
// mass-storage stream (the window still points at the image in memory).
// The window's blocks are the image's; its memory reaches `reach` bytes, so
// that a scheme looking at a page past the image finds it erased.
void Job::window_set(ImagePageInfo& w, u8* data, u64 bytes, u64 reach, bool stream)
{
    w = ImagePageInfo();
    w.beg_data_p = data;
    w.end_data_p = reach ? data + (reach - 1) : data;
    w.img_offset_lo = 0;
    w.img_offset_hi = 0;
    w.beg_blk = 0;
    w.num_blks = static_cast<u32>(bytes / BLOCK_BYTES);
    w.data_src = stream ? IMG_SRC_MASS_STORAGE : 0;
    w.stream_offset = stream ? 0 : ~0ull;
}

// An operation that returns a failure code while sockets are still in the
// job fails those sockets with it.
int Job::op_run(Op op, bool after_program) {
    ImagePageInfo w;
    int r = OP_PASS;
    switch (op) {
    case Op::ERASE:
        r = m_module.flash_algorithm()->Erase();
        break;
    case Op::BLANK:
        r = m_module.flash_algorithm()->BlankCheck();
        break;
    case Op::PROGRAM:
        m_host.current_op_set(CURRENT_OP_PROGRAM);
        window_set(w, image().data(), image().size(), image().span(),
                   m_req.fpga == FpgaChoice::FAST);
        r = m_module.image_paging()->Program(w);
        break;
    case Op::VERIFY:
        m_host.current_op_set(after_program ? CURRENT_OP_VERIFY_IN_PROGRAM : CURRENT_OP_VERIFY);
        window_set(w, image().data(), image().size(), image().span(),
                   m_req.fpga == FpgaChoice::FAST);
        r = m_module.image_paging()->Verify(w);
        break;
    case Op::READ:
        return read_all();
    }
    return r;
}

// The read socket is chosen in the FPGA's DUT register; every socket still
// in the job is read in turn into a window of the image's size.
int Job::read_all() {
    int worst = OP_PASS;
    for (int s = SOCKETS; s >= 1; --s) {
        if (!m_sockets[s].used || m_sockets[s].failed) continue;
        const u16 reg = platform::reg_read16(sim::fpga_map::DUT);
        platform::reg_write16(sim::fpga_map::DUT,
                              static_cast<u16>((reg & ~READ_SOCKET_MASK) |
                                               (static_cast<u16>(dut_of(s)) << READ_SOCKET_SHIFT)));
        m_read[s].assign(image().size(), 0xFF);
        ImagePageInfo w;
        window_set(w, m_read[s].data(), m_read[s].size(), m_read[s].size(), false);
        const int r = m_module.image_paging()->Read(w);
        if (r != OP_PASS) {
            fail_socket(m_sockets[s], std::string("read ended with ") + result_name(r) + " (" +
                                          std::to_string(r) + ")");
            worst = r;
        }
    }
    return worst;
}

// The devices as the job finds them, and the image: generated to fill the
// blocks the scheme programs, or the user's, which must fit in them (the
// module would leave the rest out without a word). A scheme that programs
// every block of the device gets no generated image.
void Job::prepare() {
    device_prepare(m_prog, m_req, m_loads);
    for (int s = 1; s <= SOCKETS; ++s) m_sockets[s].used = m_req.socket_used[s];
    u32 blocks = 0;
    const bool known = scheme_blocks_probe(m_prog, m_req, m_image, &blocks);
    if (!m_image) {
        if (known && blocks >= DEVICE_BLOCKS)
            throw UsageError("scheme " + hex(m_req.scheme, 2) + " (" + scheme_name(m_req.scheme) +
                             ") programs every block of the device and gets no generated image: "
                             "give it one with --image, whole " +
                             std::to_string(PAGE_BYTES) + "-byte pages, up to " +
                             std::to_string(DEVICE_BLOCKS) + " blocks (" +
                             std::to_string(DEVICE_BYTES) + " bytes)");
        m_image = std::make_shared<GeneratedImage>(known ? blocks : 0, mark_offset_of(m_req));
    } else if (known && m_image->size() / BLOCK_BYTES > blocks) {
        throw UsageError("--image: " + m_req.image_file + " holds " +
                         std::to_string(m_image->size() / BLOCK_BYTES) +
                         " blocks; the scheme programs " + std::to_string(blocks));
    }
}

int Job::run() {
    host_prepare(m_host, m_prog, m_req);
    // The host reads the image as the module asks for it, never holding it
    // whole. A job left without any image (the scheme could not be set up
    // to say how much to generate) hands the host no buffer at all: a scheme
    // that needs image data then says what it misses.
    m_host.image_set(m_image, m_image->size() > 0 ? USER_AREA_BYTES : 0);
    m_host.progress_enable(isatty(STDOUT_FILENO) != 0);

    const char* name = scheme_name(m_req.scheme);
    std::string sockets;
    for (int s = 1; s <= SOCKETS; ++s)
        if (m_req.socket_used[s]) sockets += (sockets.empty() ? "" : ",") + std::to_string(s);
    std::printf("job: scheme %s (%s), sockets %s, fpga %s, image %u blocks (%s)\n",
                hex(m_req.scheme, 2).c_str(), name, sockets.c_str(), fpga_choice_name(m_req.fpga),
                static_cast<unsigned>(image().size() / BLOCK_BYTES),
                m_req.image_file.empty() ? "generated" : m_req.image_file.c_str());

    ZelAlgorithm* alg = nullptr;
    try {
        alg = m_module.start(&m_host);
    } catch (const sim::ModuleError& e) {
        std::printf("module: %s\n", e.what());
        for (int s = 1; s <= SOCKETS; ++s)
            if (m_sockets[s].used) fail_socket(m_sockets[s], std::string("module: ") + e.what());
        m_stopped = true;
    }
    bool powered = false;
    if (alg && step("initialize", [&] { alg->Initialize(); return std::string("done"); })) {
        const size_t log_from = m_host.event_log().size();
        powered = true;
        const bool up = step("power-up", [&] { alg->PowerUp(); return std::string("done"); });
        bad_block_report(log_from);
        bool programmed = false;
        for (size_t k = 0; up && k < m_req.ops.size() && sockets_left(); ++k) {
            const Op op = m_req.ops[k];
            int r = OP_PASS;
            const bool ok = step(
                op_name(op),
                [&] {
                    r = op_run(op, programmed);
                    return r == OP_PASS
                               ? std::string("pass")
                               : std::string(result_name(r)) + " (" + std::to_string(r) + ")";
                },
                op == Op::PROGRAM || op == Op::VERIFY
                    ? static_cast<u32>(image().size() / BLOCK_BYTES)
                    : 0);
            // After the socket-failure reports, which name their sockets'
            // failures better; read fails its own socket.
            if (ok && r != OP_PASS && op != Op::READ) {
                for (int s = 1; s <= SOCKETS; ++s)
                    if (m_sockets[s].used)
                        fail_socket(m_sockets[s], std::string(op_name(op)) + " ended with " + result_name(r) +
                                                      " (" + std::to_string(r) + ")");
            }
            programmed = programmed || op == Op::PROGRAM;
            if (!ok) break;
        }
    }
    if (powered) step("power-down", [&] { alg->PowerDown(); return std::string("done"); });
    m_module.unload();

    int status = EXIT_OK;
    for (int s = 1; s <= SOCKETS; ++s) {
        if (!m_sockets[s].used) continue;
        if (m_sockets[s].failed) {
            status = EXIT_FAILED;
            std::printf("socket %d: fail: %s\n", s, m_sockets[s].reason.c_str());
        } else {
            std::printf("socket %d: pass\n", s);
        }
    }
    if (m_stopped) status = EXIT_FAILED;
    std::fflush(stdout);
    try {
        outputs_write();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "nandjob: %s\n", e.what());
        return EXIT_FAILED;
    }
    std::printf("results in %s\n", m_req.out_dir.c_str());
    return status;
}

sim::FpgaKind fpga_kind(FpgaChoice f) {
    switch (f) {
    case FpgaChoice::ACCELERATED: return sim::FpgaKind::accelerated();
    case FpgaChoice::FAST: return sim::FpgaKind::fast();
    case FpgaChoice::STANDARD: break;
    }
    return sim::FpgaKind::standard();
}

int job_run(const JobRequest& req) {
    std::shared_ptr<const sim::ImageSource> image;
    std::array<std::vector<u8>, SOCKETS + 1> loads;
    try {
        request_check(req, image, loads);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "nandjob run: %s\n", e.what());
        return EXIT_BAD_USAGE;
    }

    mpc850::board_set(mpc850::FpgaChipSelect::CS3, BOARD_WAIT_STATES);
    rt::debug_clear();
    Job job(req, std::move(image), std::move(loads));
    try {
        job.prepare();
        out_dir_probe(req.out_dir);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "nandjob run: %s\n", e.what());
        return EXIT_BAD_USAGE;
    }
    return job.run();
}

int schemes_list() {
    for (int k = 0; k < BadBlockMgr::iNumBBQEntries; ++k) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::BBQ_Ptrs[k];
        if (!q) continue;
        const char* name = nullptr;
        void* id = nullptr;
        if (!BadBlockMgr::BBSchemeGetName(q, &name) || !q(BadBlockMgr::BBQ_UNIQUE_ID, &id)) continue;
        std::printf("0x%02X %s\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(id)),
                    name ? name : "");
    }
    return EXIT_OK;
}

}  // namespace nandjob
