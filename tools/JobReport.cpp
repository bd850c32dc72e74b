// What the job runner tells of a job and leaves behind: the words for its
// results, the socket-failure and error reports as the user reads them, the
// scheme's bad-block report, and the results files (the device dumps, the
// bad-block lists, the read-back and the event log).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "tools/Job.h"

namespace fs = std::filesystem;

namespace nandjob {

const char* result_name(int r)
{
    switch (r) {
    case OP_PASS:
        return "pass";
    case OP_ABORTED:
        return "stopped by the host";
    case OP_TIMEOUT:
        return "time-out";
    case OP_BLANK_FAIL:
        return "blank-check failure";
    case OP_PROG_FAIL:
        return "program failure";
    case OP_ERASE_FAIL:
        return "erase failure";
    case OP_VERIFY_FAIL:
        return "verify failure";
    case OP_READ_FAIL:
        return "read failure";
    default:
        return "failure";
    }
}

std::string hex(u32 v, int digits)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%0*X", digits, static_cast<unsigned>(v));
    return b;
}

namespace {

const char* report_op_name(AlgorithmTypes::DEV_OP_E op)
{
    switch (op) {
    case AlgorithmTypes::IDCHECK:
        return "ID check";
    case AlgorithmTypes::BLANKCHECK:
        return "blank check";
    case AlgorithmTypes::ERASE:
        return "erase";
    case AlgorithmTypes::PROGRAM:
        return "program";
    case AlgorithmTypes::VERIFY:
        return "verify";
    case AlgorithmTypes::READ:
        return "read";
    case AlgorithmTypes::BBDETECT:
        return "bad-block detection";
    default:
        return "operation";
    }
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
        return std::string("ID check failed (address ") + hex(r.address, 8) + "), expected " +
               hex(r.data, 4);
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

std::string error_text(const sim::HostError& e)
{
    std::string t =
        "error " + std::to_string(e.code) + " in " + e.file + " line " + std::to_string(e.line);
    if (e.has_message)
        t += ": " + e.message;
    while (!t.empty() && t.back() == '\n')
        t.pop_back();
    return t;
}

void file_write(const fs::path& path, const u8* data, size_t n)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// The whole device, page by page: data then spare, a block per write.
void dump_write(const fs::path& path, sim::NandDevice& dev)
{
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

}  // namespace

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
            if (!(r.dut_mask & (1u << dut)))
                continue;
            const int s = socket_of(dut);
            std::printf("  socket %d: %s\n", s, text.c_str());
            if (m_sockets[s].used)
                fail_socket(m_sockets[s], text);
        }
    }
}

void Job::error_report(const sim::HostError& e)
{
    const std::string text = error_text(e);
    std::printf("error report: code %u, file %s, line %u: %s\n", static_cast<unsigned>(e.code),
                e.file.c_str(), static_cast<unsigned>(e.line),
                e.has_message ? e.message.c_str() : "(no text)");
    if (!m_stopped) {
        for (int s = 1; s <= SOCKETS; ++s)
            if (m_sockets[s].used)
                fail_socket(m_sockets[s], "job stopped: " + text);
    }
    m_stopped = true;
}

// The scheme's bad-block report: the event-log lines from the first
// "Skt... bad blocks=" line of the power-up to the last.
void Job::bad_block_report(size_t from)
{
    const auto& log = m_host.event_log();
    size_t first = log.size(), last = 0;
    for (size_t k = from; k < log.size(); ++k) {
        if (log[k].rfind("Skt", 0) == 0 && log[k].find("bad blocks=") != std::string::npos) {
            if (first == log.size())
                first = k;
            last = k;
        }
    }
    if (first == log.size())
        return;
    // The lines of the last socket's list run on until a line that does not
    // continue it (its continuation lines start with a blank).
    while (last + 1 < log.size() && !log[last + 1].empty() && log[last + 1][0] == ' ')
        ++last;
    std::printf("bad-block report:\n");
    for (size_t k = first; k <= last; ++k) {
        std::string line = log[k];
        while (!line.empty() && line.back() == '\n')
            line.pop_back();
        std::printf("  %s\n", line.c_str());
    }
}

void Job::outputs_write()
{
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
        if (line.empty() || line.back() != '\n')
            log += '\n';
    }
    file_write(dir / "events.log", reinterpret_cast<const u8*>(log.data()), log.size());
}

}  // namespace nandjob
