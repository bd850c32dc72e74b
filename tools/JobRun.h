// `nandjob run` and `nandjob bench`: whole jobs on the simulated programmer,
// driven the way the host firmware drives the load module.
#ifndef TOOLS_JOB_RUN_H
#define TOOLS_JOB_RUN_H

#include <vector>

#include "sim/Fpga.h"
#include "tools/JobOptions.h"

namespace nandjob {

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;     // a socket failed, or the job stopped with an error report
constexpr int EXIT_BAD_USAGE = 2;  // bad option, unreadable file, image too large; nothing written

// The programmer's controller board: FPGA on chip select 3, these wait states.
constexpr u32 BOARD_WAIT_STATES = 2;
// Host operation codes the module asks for with CurrentOpGet.
constexpr int CURRENT_OP_PROGRAM = 3;
constexpr int CURRENT_OP_VERIFY_IN_PROGRAM = 10;
constexpr int CURRENT_OP_VERIFY = 13;

sim::FpgaKind fpga_kind(FpgaChoice f);

// Runs the job and writes its results into req.out_dir.
int job_run(const JobRequest& req);

// Prints the registered schemes, one a line: ID in hex, then the name.
int schemes_list();

// Full-device erase, program and verify on four devices, per FPGA kind.
int bench_run(const std::vector<FpgaChoice>& kinds);

}  // namespace nandjob

#endif
