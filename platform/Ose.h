// A small stand-in for the OSE real-time kernel: processes (one thread each),
// signal buffers with per-process queues, and the heap set-up call.
//
// A signal buffer starts with its signal number; the user casts the buffer to
// a struct whose first member is `SIGSELECT sig_no`.
#ifndef PLATFORM_OSE_H
#define PLATFORM_OSE_H

#include <stdexcept>
#include <string>

#include "nand_types.h"

namespace ose {

typedef u32 PROCESS;
typedef u32 SIGSELECT;
typedef u32 OSBUFSIZE;
typedef u8 OSPRIORITY;
typedef void OSENTRYPOINT();

struct SIGNAL {
    SIGSELECT sig_no;
};

enum PROCESS_TYPE { OS_PRI_PROC = 0, OS_BG_PROC = 64 };

// Creates a process of the caller's block, not yet running.
PROCESS create_process(PROCESS_TYPE type, const char* name, OSENTRYPOINT* entry,
                       u32 stack_size, OSPRIORITY priority);
void start(PROCESS pid);
PROCESS current_process();
// Stopping the current process parks it until it is killed.
void stop(PROCESS pid);
// Kills a process or, given a block ID, every process of that block. A killed
// process unwinds (ProcessKilled) at its next kernel call.
void kill_proc(PROCESS pid);
PROCESS get_bid(PROCESS pid);

// size >= 4; the buffer is zero-filled, suitably aligned for any struct.
SIGNAL* alloc(OSBUFSIZE size, SIGSELECT signo);
void send(SIGNAL** sig, PROCESS to);
// sel = {count, numbers...}; {0} takes any signal. Blocks until one matches.
SIGNAL* receive(const SIGSELECT* sel);
PROCESS sender(SIGNAL** sig);
OSBUFSIZE sigsize(SIGNAL** sig);
void free_buf(SIGNAL** sig);

// Waits `ms` milliseconds of simulated time.
void delay(u32 ms);

// The module heap in shared mode.
void heap_init_shared(u32 size);

// --- stand-in controls, for the simulated host and tests ---

// Thrown inside a killed process's thread to unwind it.
struct ProcessKilled {};

// Makes the calling thread an RTOS process (so it can send and receive),
// in a block of its own. Idempotent. A thread that is not attached is
// attached (as "thread") by its first kernel call.
PROCESS attach_current_thread(const char* name);
// Creates a process, not yet running, in a new block of its own: what the
// loader does for a load module's main process.
PROCESS create_block_process(const char* name, OSENTRYPOINT* entry, u32 stack_size,
                             OSPRIORITY priority);
// Blocks until `pid` waits in receive with nothing in its queue that it
// selects, is parked by stop, has ended or was never started. Lets a test
// say "nothing more will come".
void wait_until_idle(PROCESS pid);
// Receive with a bound on real waiting, for tests; null when nothing came.
SIGNAL* receive_w_tmo(u32 real_ms, const SIGSELECT* sel);
// Number of signals queued for pid.
u32 queued(PROCESS pid);
bool alive(PROCESS pid);
// Kills every process and joins their threads; buffers still held are
// counted by live_buffers(), signals still queued are dropped. Safe to call
// repeatedly; processes can be created again afterwards. Must be called from
// a thread that is not one of the kernel's own processes.
void shutdown();
u32 live_buffers();
u32 heap_size();  // what heap_init_shared was given, 0 before

}  // namespace ose

#endif
