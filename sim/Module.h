// The simulated RTOS loader and the host firmware's side of the module's
// signal protocol: load the module, hand it the host object in signal 3,
// take the algorithm back, destroy it with signal 4, and unload the module
// so that the next job (or test) starts as after a fresh load.
//
// The host's side runs in the calling thread, which becomes an RTOS process
// of its own; the module answers whichever process sent the signal. The
// module's state is global, so one Module is loaded at a time.
#ifndef SIM_MODULE_H
#define SIM_MODULE_H

#include <stdexcept>
#include <string>

#include "AlgImagePaging.h"
#include "FlashAlg"
#include "ProgAPI.h"
#include "ZelAlgorithm.h"
#include "platform/Ose.h"

namespace sim {

// The module could not be loaded or did not answer as the protocol says.
struct ModuleError : std::runtime_error {
    explicit ModuleError(const std::string& what) : std::runtime_error(what) {}
};

class Module {
public:
    Module() {}
    ~Module();  // unloads
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Starts the module's main process as the loader does; returns once the
    // module's algorithm process runs.
    void load();

    // Signal 3 with `host` to the algorithm process, from the calling thread;
    // waits until the module has dealt with it. Returns the algorithm view
    // from the reply, or null when the module went idle without answering.
    ZelAlgorithm* handshake(ProgAPI* host);

    // load() and handshake(); a missing reply is a ModuleError.
    ZelAlgorithm* start(ProgAPI* host);

    // Signal 4 from the calling thread; true when the module answered it.
    // The algorithm is forgotten either way.
    bool destroy();

    // Destroys the algorithm still held (signal 4), ends every process
    // (ose::shutdown) and forgets the module's state.
    void unload();

    bool loaded() const { return m_loaded; }
    ZelAlgorithm* algorithm() const { return m_alg; }
    // The other views of the same object, as the host reaches them.
    FlashAlg* flash_algorithm() const;
    AlgImagePaging* image_paging() const;

    // --- the protocol step by step, for tests ---
    ose::PROCESS main_process() const { return m_main; }
    ose::PROCESS alg_process() const;
    // Sends to the algorithm process from the calling thread.
    void send(ose::SIGNAL* sig);
    // Waits until the algorithm process has nothing left to do with what it
    // was sent (it waits for a signal it does not have, or has ended).
    void wait_idle();
    // A signal numbered `signo` queued for the calling thread, or null.
    ose::SIGNAL* take(ose::SIGSELECT signo);

private:
    bool m_loaded = false;
    ose::PROCESS m_main = 0;
    ZelAlgorithm* m_alg = nullptr;
};

}  // namespace sim

#endif
