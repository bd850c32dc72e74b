#include "tools/JobRun.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "FlashAlg"
#include "ImagePageInfo.h"
#include "bbm/BadBlockMgr.h"
#include "engine/StdNand.h"
#include "frame/LM_Phapi.h"
#include "platform/Mpc850.h"
#include "platform/RegisterBus.h"
#include "platform/Runtime.h"
#include "platform/SimClock.h"
#include "sim/FpgaMap.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "sim/SimHost.h"
#include "tools/JobImage.h"

namespace fs = std::filesystem;

namespace nandjob {
namespace {

// DUT register: the read socket's DUT index in bits 8-9.
constexpr u16 READ_SOCKET_SHIFT = 8;
constexpr u16 READ_SOCKET_MASK = 0x0300;

int dut_of(int socket) { return sim::Programmer::dut_of_socket(socket); }
int socket_of(int dut) { return sim::Programmer::socket_of_dut(dut); }

const char* result_name(int r) {
    switch (r) {
    case OP_PASS: return "pass";
    case OP_ABORTED: return "stopped by the host";
    case OP_TIMEOUT: return "time-out";
    case OP_BLANK_FAIL: return "blank-check failure";
    case OP_PROG_FAIL: return "program failure";
    case OP_ERASE_FAIL: return "erase failure";
    case OP_VERIFY_FAIL: return "verify failure";
    case OP_READ_FAIL: return "read failure";
    default: return "failure";
    }
}

const char* report_op_name(AlgorithmTypes::DEV_OP_E op) {
    switch (op) {
    case AlgorithmTypes::IDCHECK: return "ID check";
    case AlgorithmTypes::BLANKCHECK: return "blank check";
    case AlgorithmTypes::ERASE: return "erase";
    case AlgorithmTypes::PROGRAM: return "program";
    case AlgorithmTypes::VERIFY: return "verify";
    case AlgorithmTypes::READ: return "read";
    case AlgorithmTypes::BBDETECT: return "bad-block detection";
    default: return "operation";
    }
}

std::string hex(u32 v, int digits) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, static_cast<unsigned>(v));
    return b;
}

// One socket-failure report as the user reads it (without the socket), in
// the step it came in. A report of operation READ or BBDETECT that the
// engine did not make (`engine`) is a scheme's, whatever its value: the
// scheme said why in the event-log line it posted just before (`cause`).
// Of the engine's READ reports, the power-down's mark check posts its
// "Inconsistent Bad Block Info" lines first; the others are busy waits that
// timed out.
std::string report_text(const sim::MisCompareReport& r, const std::string& step,
                        const std::string& cause, bool engine)
{
    const std::string where = "block " + std::to_string(r.address >> 12) + " page " +
                              std::to_string(r.address & 0xFFF) + " (address " + hex(r.address, 8) +
                              ")";
    if (r.op == AlgorithmTypes::IDCHECK)
        return std::string("ID check failed (address ") + hex(r.address, 8) + "), expected " + hex(r.data, 4);
    const bool scheme =
        !engine && (r.op == AlgorithmTypes::READ || r.op == AlgorithmTypes::BBDETECT);
    if (scheme && !cause.empty())
        return cause + " (" + step + ")";
    if (scheme)
        return "the scheme failed the socket (" + step + ")";
    if (r.op == AlgorithmTypes::READ) {
        if (cause.rfind("Inconsistent Bad Block Info", 0) == 0)
            return cause + " (" + step + ")";
        return "timed out: the device stayed busy in " + step + " at " + where;
    }
    return std::string(report_op_name(r.op)) + " failed at " + where + ", expected " +
           hex(r.data, 4);
}

std::string error_text(const sim::HostError& e) {
    std::string t = "error " + std::to_string(e.code) + " in " + e.file + " line " + std::to_string(e.line);
    if (e.has_message) t += ": " + e.message;
    while (!t.empty() && t.back() == '\n') t.pop_back();
    return t;
}

// The host as the job runner drives it: the simulated host, plus a progress
// line on the terminal while an operation polls the stop request.
class JobHost : public sim::SimHost {
public:
    // `blocks`: how many blocks the operation goes through; 0 = not known.
    void progress_begin(const char* op, u32 blocks) {
        m_op = op;
        m_blocks = blocks;
        m_polls = 0;
        m_sim0 = simclock::now_ns();
        m_last = std::chrono::steady_clock::now();
        m_shown = false;
    }
    void progress_end() {
        if (m_shown) std::printf("\r%*s\r", 60, "");
        m_op = nullptr;
        std::fflush(stdout);
    }
    void progress_enable(bool on) { m_progress = on; }

    // The event log's length when each socket-failure report came, so a
    // report can be read with the line posted just before it; and whether
    // the engine made it. The engine keeps each socket's last failure (its
    // operation and address) and sets it for the report's sockets just
    // before it reports; a scheme reports without it. A report is the
    // engine's when each of its sockets got its operation and address
    // there anew.
    bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 dutMask, u32 address, u16 data) override
    {
        m_log_at_report.push_back(event_log().size());
        bool engine = (dutMask & ((1u << SOCKETS) - 1)) != 0;
        for (int dut = 0; dut < SOCKETS; ++dut) {
            if (!(dutMask & (1u << dut)))
                continue;
            FailRecord now;
            LM_Phapi::SocketFailStatusGet(dut, now.op, now.address);
            engine =
                engine && now.op == op && now.address == address &&
                !(now.op == m_record_seen[dut].op && now.address == m_record_seen[dut].address);
            m_record_seen[dut] = now;
        }
        m_engine_report.push_back(engine);
        return sim::SimHost::MisCompare(op, dutMask, address, data);
    }
    size_t log_at_report(size_t k) const
    {
        return k < m_log_at_report.size() ? m_log_at_report[k] : 0;
    }
    bool engine_report(size_t k) const { return k < m_engine_report.size() && m_engine_report[k]; }

    int SysEvtChk() override {
        if (m_progress && m_op) {
            ++m_polls;
            const auto now = std::chrono::steady_clock::now();
            if (now - m_last > std::chrono::milliseconds(500)) {
                m_last = now;
                m_shown = true;
                const double sim_s = static_cast<double>(simclock::now_ns() - m_sim0) / 1e9;
                if (m_blocks)
                    std::printf("\r%s: block %u of %u, sim %.1f s ", m_op, static_cast<unsigned>(m_polls),
                                static_cast<unsigned>(m_blocks), sim_s);
                else
                    std::printf("\r%s: block %u, sim %.1f s ", m_op, static_cast<unsigned>(m_polls), sim_s);
                std::fflush(stdout);
            }
        }
        return sim::SimHost::SysEvtChk();
    }

private:
    struct FailRecord {
        AlgorithmTypes::DEV_OP_E op = AlgorithmTypes::NO_OP;
        u64 address = 0;
    };

    bool m_progress = false;
    std::vector<size_t> m_log_at_report;
    std::vector<bool> m_engine_report;
    // Each socket's failure record as the last report on it found it.
    FailRecord m_record_seen[SOCKETS];
    const char* m_op = nullptr;
    u32 m_blocks = 0;
    u32 m_polls = 0;
    u64 m_sim0 = 0;
    bool m_shown = false;
    std::chrono::steady_clock::time_point m_last;
};

// Where the job stands, socket by socket.
struct SocketState {
    bool used = false;
    bool failed = false;
    std::string reason;
};

void fail_socket(SocketState& s, const std::string& why) {
    if (s.failed) return;
    s.failed = true;
    s.reason = why;
}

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

// The mark offset the job uses: "BB: mark position" when the job sets it
// within the spare area, else the device's (spare byte 0).
u32 mark_offset_of(const JobRequest& req) {
    auto it = req.settings.find("BB: mark position");
    if (it != req.settings.end() && it->second.numeric && it->second.number < PAGE_SPARE_BYTES)
        return it->second.number;
    return 0;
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

void file_write(const fs::path& path, const u8* data, size_t n) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

// The whole device, page by page: data then spare, a block per write.
void dump_write(const fs::path& path, sim::NandDevice& dev) {
    // A dump from an earlier job is written over in place: its file keeps
    // its pages in the system's cache instead of giving them back and
    // taking as many anew. Anything past the new end is cut off after.
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    if (!out.is_open())
        out.open(path, std::ios::binary | std::ios::out | std::ios::trunc);
    const sim::NandGeometry& g = dev.geometry();
    const std::vector<char> erased(static_cast<size_t>(g.pages_per_block) * g.page_bytes(),
                                   static_cast<char>(0xFF));
    for (u32 b = 0; b < g.blocks && out; ++b) {
        const u8* raw = dev.block_contents(b);
        out.write(raw ? reinterpret_cast<const char*>(raw) : erased.data(),
                  static_cast<std::streamsize>(erased.size()));
    }
    out.close();
    std::error_code ec;
    if (out.fail() || (fs::file_size(path, ec) != erased.size() * g.blocks &&
                       (fs::resize_file(path, erased.size() * g.blocks, ec), ec)))
        throw std::runtime_error("cannot write " + path.string());
}

class Job {
public:
    // A null image: the generated one.
    Job(const JobRequest& req, std::shared_ptr<const sim::ImageSource> image,
        std::array<std::vector<u8>, SOCKETS + 1> loads)
        : m_req(req),
          m_image(std::move(image)),
          m_loads(std::move(loads)),
          m_prog(sim::NandParams::H27U1G8F2BTR(), fpga_kind(req.fpga))
    {}

    // Throws UsageError when the image does not fit what the scheme programs.
    void prepare();
    int run();

private:
    // One step of the job: its line with the simulated and host time.
    template <class F>
    bool step(const char* name, F body, u32 blocks = 0);
    void reports_since(size_t from, size_t log_from, const char* step);
    std::string line_before_report(size_t k, size_t from) const;
    void error_report(const sim::HostError& e);
    bool sockets_left() const;
    int op_run(Op op, bool after_program);
    int read_all();
    void window_set(ImagePageInfo& w, u8* data, u64 bytes, u64 reach, bool stream);
    // The job's image: the host's once the job runs.
    sim::HostImage& image() { return m_host.image(); }
    void bad_block_report(size_t from);
    void outputs_write();

    const JobRequest& m_req;
    std::shared_ptr<const sim::ImageSource> m_image;
    std::array<std::vector<u8>, SOCKETS + 1> m_loads;
    sim::Programmer m_prog;
    JobHost m_host;
    sim::Module m_module;
    SocketState m_sockets[SOCKETS + 1];
    std::vector<std::vector<u8>> m_read{SOCKETS + 1};
    bool m_stopped = false;
};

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

// The last event-log line posted after `from` (the step's start or the
// report before) and before report k, leaving out blank lines and the
// bad-block report's own lines; without the tabs some lines start with.
std::string Job::line_before_report(size_t k, size_t from) const
{
    const auto& log = m_host.event_log();
    for (size_t n = std::min(m_host.log_at_report(k), log.size()); n > from; --n) {
        std::string line = log[n - 1];
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == ' ')
            continue;
        if (line.rfind("Skt", 0) == 0 && line.find("bad blocks=") != std::string::npos)
            continue;
        line.erase(0, line.find_first_not_of('\t'));
        if (line.empty())
            continue;
        return line;
    }
    return "";
}

void Job::reports_since(size_t from, size_t log_from, const char* step)
{
    const auto& all = m_host.miscompares();
    for (size_t k = from; k < all.size(); ++k) {
        const sim::MisCompareReport& r = all[k];
        const size_t after = k > from ? std::max(log_from, m_host.log_at_report(k - 1)) : log_from;
        const std::string text =
            report_text(r, step, line_before_report(k, after), m_host.engine_report(k));
        for (int dut = 0; dut < SOCKETS; ++dut) {
            if (!(r.dut_mask & (1u << dut))) continue;
            const int s = socket_of(dut);
            std::printf("  socket %d: %s\n", s, text.c_str());
            if (m_sockets[s].used) fail_socket(m_sockets[s], text);
        }
    }
}

void Job::error_report(const sim::HostError& e) {
    const std::string text = error_text(e);
    std::printf("error report: code %u, file %s, line %u: %s\n", static_cast<unsigned>(e.code),
                e.file.c_str(), static_cast<unsigned>(e.line),
                e.has_message ? e.message.c_str() : "(no text)");
    if (!m_stopped) {
        for (int s = 1; s <= SOCKETS; ++s)
            if (m_sockets[s].used) fail_socket(m_sockets[s], "job stopped: " + text);
    }
    m_stopped = true;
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

// The scheme's bad-block report: the event-log lines from the first
// "Skt... bad blocks=" line of the power-up to the last.
void Job::bad_block_report(size_t from) {
    const auto& log = m_host.event_log();
    size_t first = log.size(), last = 0;
    for (size_t k = from; k < log.size(); ++k) {
        if (log[k].rfind("Skt", 0) == 0 && log[k].find("bad blocks=") != std::string::npos) {
            if (first == log.size()) first = k;
            last = k;
        }
    }
    if (first == log.size()) return;
    // The lines of the last socket's list run on until a line that does not
    // continue it (its continuation lines start with a blank).
    while (last + 1 < log.size() && !log[last + 1].empty() && log[last + 1][0] == ' ') ++last;
    std::printf("bad-block report:\n");
    for (size_t k = first; k <= last; ++k) {
        std::string line = log[k];
        while (!line.empty() && line.back() == '\n') line.pop_back();
        std::printf("  %s\n", line.c_str());
    }
}

void Job::outputs_write() {
    const fs::path dir(m_req.out_dir);
    // The bad-block lists first: they bring each device up to date, so that
    // the dumps (the bulk of the output) can then be written side by side.
    auto holds = [this](int s) { return m_sockets[s].used && m_prog.device(dut_of(s)) != nullptr; };
    std::array<std::string, SOCKETS + 1> bad;
    for (int s = 1; s <= SOCKETS; ++s)
        if (holds(s))
            for (u32 b : m_prog.dev(dut_of(s)).marked_bad_blocks(mark_offset_of(m_req)))
                bad[s] += std::to_string(b) + "\n";
    std::vector<std::future<void>> dumps;
    for (int s = 1; s <= SOCKETS; ++s) {
        if (!holds(s))
            continue;
        sim::NandDevice* dev = &m_prog.dev(dut_of(s));
        const fs::path path = dir / ("socket-" + std::to_string(s) + ".bin");
        dumps.push_back(std::async(std::launch::async, [path, dev] { dump_write(path, *dev); }));
    }
    for (int s = 1; s <= SOCKETS; ++s) {
        const std::string n = std::to_string(s);
        std::error_code ec;
        if (!holds(s)) {
            // Leave no results of an earlier job for a socket this job had empty.
            fs::remove(dir / ("socket-" + n + ".bin"), ec);
            fs::remove(dir / ("socket-" + n + ".bad"), ec);
            fs::remove(dir / ("read-" + n + ".bin"), ec);
            continue;
        }
        file_write(dir / ("socket-" + n + ".bad"), reinterpret_cast<const u8*>(bad[s].data()),
                   bad[s].size());
        if (!m_read[s].empty())
            file_write(dir / ("read-" + n + ".bin"), m_read[s].data(), m_read[s].size());
        else
            fs::remove(dir / ("read-" + n + ".bin"), ec);
    }
    for (std::future<void>& d : dumps)
        d.get();  // a failed dump raises here
    std::string log;
    for (const std::string& line : m_host.event_log()) {
        log += line;
        if (line.empty() || line.back() != '\n') log += '\n';
    }
    file_write(dir / "events.log", reinterpret_cast<const u8*>(log.data()), log.size());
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

bool scheme_registered(u32 id) {
    BadBlockMgr::BBQueryFunc q = nullptr;
    return BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(id), &q) && q;
}

// A file that must be whole pages and fit the device, read whole.
std::vector<u8> pages_file_read(const std::string& path, const char* what) {
    pages_file_check(path, what);
    return file_read(path, what);
}

// The output directory must take files before anything runs, or the job
// would end with its results lost: create it and a probe file in it. What
// this made is removed again when the probe fails.
void out_dir_probe(const std::string& dir)
{
    std::error_code ec;
    std::vector<fs::path> made;  // deepest first
    for (fs::path p = fs::absolute(dir, ec); !ec && !p.empty() && !fs::exists(p, ec);
         p = p.parent_path()) {
        made.push_back(p);
        if (p == p.parent_path())
            break;
    }
    const auto refuse = [&](const std::string& why) {
        for (const fs::path& p : made)
            fs::remove(p, ec);
        throw UsageError("--out: cannot write into " + dir + ": " + why);
    };
    fs::create_directories(dir, ec);
    if (ec)
        refuse(ec.message());
    const fs::path probe = fs::path(dir) / ".nandjob-probe";
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        if (!out)
            refuse(std::strerror(errno));
    }
    if (!fs::remove(probe, ec) || ec)
        refuse("the probe file " + probe.string() + " cannot be removed");
}

}  // namespace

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
        if (!scheme_registered(req.scheme))
            throw UsageError("--scheme: no scheme with ID " + hex(req.scheme, 2) +
                             " is registered (nandjob schemes lists them)");
        bool any = false;
        for (int s = 1; s <= SOCKETS; ++s) {
            any = any || req.socket_used[s];
            const std::string n = std::to_string(s);
            if (req.socket_used[s]) continue;
            if (!req.bad[s].empty()) throw UsageError("--bad: socket " + n + " holds no device (--sockets)");
            if (!req.faults[s].empty()) throw UsageError("--fault: socket " + n + " holds no device (--sockets)");
            if (!req.load_file[s].empty()) throw UsageError("--load: socket " + n + " holds no device (--sockets)");
        }
        if (!any) throw UsageError("--sockets: no socket holds a device");
        if (req.ops.empty()) throw UsageError("--ops: no operation");
        if (req.out_dir.empty()) throw UsageError("--out: empty directory name");
        if (!req.image_file.empty())
            image = std::make_shared<FileImage>(req.image_file, "--image");
        for (int s = 1; s <= SOCKETS; ++s)
            if (!req.load_file[s].empty()) loads[s] = pages_file_read(req.load_file[s], "--load");
        std::error_code ec;
        if (fs::exists(req.out_dir, ec) && !fs::is_directory(req.out_dir, ec))
            throw UsageError("--out: " + req.out_dir + " is not a directory");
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
