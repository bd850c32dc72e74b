// `nandjob run` and `nandjob bench`: whole jobs on the simulated programmer,
// driven the way the host firmware drives the load module.
#ifndef TOOLS_JOB_RUN_H
#define TOOLS_JOB_RUN_H

#include <vector>

#include "tools/JobOptions.h"

namespace nandjob {

// Exit statuses.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;     // a socket failed, or the job stopped with an error report
constexpr int EXIT_BAD_USAGE = 2;  // bad option, unreadable file, image too large; nothing written

// Runs the job and writes its results into spec.out_dir.
int job_run(const JobSpec& spec);

// Prints the registered schemes, one a line: ID in hex, then the name.
int schemes_list();

// Full-device erase, program and verify on four devices, per FPGA kind.
int bench_run(const std::vector<FpgaChoice>& kinds);

}  // namespace nandjob

#endif
