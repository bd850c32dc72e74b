// The job runner's parts that its source files share and nobody else
// needs: the host as the runner drives it, where each socket stands, the
// job itself and the helpers its steps and its report have in common.
// JobRun.cpp runs the job, JobReport.cpp tells and writes what it found,
// JobRequest.cpp checks the request before anything runs.
#ifndef TOOLS_JOB_H
#define TOOLS_JOB_H

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "AlgorithmTypes.h"
#include "ImagePageInfo.h"
#include "frame/LM_Phapi.h"
#include "platform/SimClock.h"
#include "sim/ImageSource.h"
#include "sim/Module.h"
#include "sim/Programmer.h"
#include "sim/SimHost.h"
#include "tools/JobOptions.h"
#include "tools/JobRun.h"

namespace nandjob {

inline int dut_of(int socket)
{
    return sim::Programmer::dut_of_socket(socket);
}
inline int socket_of(int dut)
{
    return sim::Programmer::socket_of_dut(dut);
}

// The user's words for an operation's result code.
const char* result_name(int r);
// v in hex with at least `digits` digits, "0x" first.
std::string hex(u32 v, int digits);

// The host as the job runner drives it: the simulated host, plus a progress
// line on the terminal while an operation polls the stop request.
class JobHost : public sim::SimHost {
public:
    // `blocks`: how many blocks the operation goes through; 0 = not known.
    void progress_begin(const char* op, u32 blocks)
    {
        m_op = op;
        m_blocks = blocks;
        m_polls = 0;
        m_sim0 = simclock::now_ns();
        m_last = std::chrono::steady_clock::now();
        m_shown = false;
    }
    void progress_end()
    {
        if (m_shown)
            std::printf("\r%*s\r", 60, "");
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

    int SysEvtChk() override
    {
        if (m_progress && m_op) {
            ++m_polls;
            const auto now = std::chrono::steady_clock::now();
            if (now - m_last > std::chrono::milliseconds(500)) {
                m_last = now;
                m_shown = true;
                const double sim_s = static_cast<double>(simclock::now_ns() - m_sim0) / 1e9;
                if (m_blocks)
                    std::printf("\r%s: block %u of %u, sim %.1f s ", m_op,
                                static_cast<unsigned>(m_polls), static_cast<unsigned>(m_blocks),
                                sim_s);
                else
                    std::printf("\r%s: block %u, sim %.1f s ", m_op, static_cast<unsigned>(m_polls),
                                sim_s);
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

// A socket keeps the first reason it failed for.
void fail_socket(SocketState& s, const std::string& why);

// The mark offset the job uses: "BB: mark position" when the job sets it
// within the spare area, else the device's (spare byte 0).
u32 mark_offset_of(const JobRequest& req);

// One job: its programmer, host and module, run step by step.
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

// The request as the user gave it, checked before anything runs: the
// scheme registered, every socket an option names holding a device, an
// operation and an output directory; the image file opened and the load
// files read into `image` and `loads`. UsageError otherwise.
void request_check(const JobRequest& req, std::shared_ptr<const sim::ImageSource>& image,
                   std::array<std::vector<u8>, SOCKETS + 1>& loads);

// The output directory must take files before anything runs, or the job
// would end with its results lost: create it and a probe file in it. What
// this made is removed again when the probe fails.
void out_dir_probe(const std::string& dir);

}  // namespace nandjob

#endif
