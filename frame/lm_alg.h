// The load module's entry points: the main process the RTOS loader starts,
// the algorithm process lm_alg_main and its handshake with the host.
#ifndef LM_ALG_H
#define LM_ALG_H

#include "ZelAlgorithm.h"
#include "platform/Ose.h"

// Signal numbers of the host protocol.
enum : ose::SIGSELECT {
    LM_SIG_PROGAPI = 3,   // host -> module: the host object; reply: the algorithm
    LM_SIG_DESTROY = 4,   // host -> module: destroy; reply: bare signal 4
    LM_SIG_KILL = 252     // to the main process: end the module
};

// Signal 3 from the host. Word 1 holds a pointer, of the host's own size.
struct LmProgApiSignal {
    ose::SIGSELECT sig_no;
    ProgAPI* progApi_p;
};

// Signal 3 back to the host: the algorithm view of the object.
struct LmZelAlgSignal {
    ose::SIGSELECT sig_no;
    ZelAlgorithm* alg_p;
};

// The algorithm process.
extern ose::PROCESS lm_alg_main_;
constexpr u32 LM_ALG_MAIN_STACK = 4000;
constexpr ose::OSPRIORITY LM_ALG_MAIN_PRIORITY = 13;

// The module heap.
constexpr u32 LM_HEAP_SIZE = 108264;
extern const u32 __heap_size;

void lm_alg_main();
void LmAlgInit();

// The body of the module's main process as the RTOS loader starts it:
// creates lm_alg_main, sets up the heap, starts lm_alg_main and then serves
// the main process's signals (252 ends the module).
void lm_main();

// The two data blocks the host's loader reads, each in a section of its
// own: the load-module configuration block ("lm_config") and the algorithm
// information block ("algo_sig").
constexpr u32 LM_CONFIG_SIZE = 4164;
constexpr u32 ALGO_SIG_SIZE = 1052;

// The main process as the loader configures it (configuration block).
extern const char LM_IDENTITY[];             // eight hexadecimal digits
constexpr u32 LM_MAIN_STACK = 0x1000;
constexpr ose::OSPRIORITY LM_MAIN_PRIORITY = 20;

// --- for the simulated loader and tests ---

// Loads the module as the RTOS loader does: creates and starts its main
// process and returns once lm_alg_main has been started. Returns the main
// process; lm_alg_main_ holds the algorithm process.
ose::PROCESS LmModuleStart();

// Forgets all module state (host link layer, pool, processes' IDs) so that
// the next test starts as after a fresh load. Call after the RTOS stand-in
// has shut its processes down.
void LmModuleReset();

#endif
