/*
 * Plays the host in the signal exchange with the module's algorithm process. A session runs load,
 * handshake, destroy and unload; start joins the first two, and unload sends the destroy signal
 * itself while m_alg is still set. Each exchange sends a signal, waits for the algorithm process
 * to go idle and only then polls for the reply. g_module_loaded, shared by all Module objects,
 * refuses a second load until unload clears it.
 */
#include "sim/Module.h"

#include "engine/StdNand.h"
#include "frame/lm_alg.h"

namespace sim {

namespace {

// The module's globals allow one loaded module in the process.
bool g_module_loaded = false;

void attach_host_thread() { ose::attach_current_thread("host"); }

}  // namespace

Module::~Module() {
    try {
        unload();
    } catch (...) {
        // A destructor must not throw; the kernel is left as it is.
    }
}

void Module::load() {
    if (m_loaded) throw ModuleError("module already loaded");
    if (g_module_loaded) throw ModuleError("another module is loaded");
    attach_host_thread();
    // A real load brings the module's statics in fresh from its image.
    StdNand::ModuleStaticsReset();
    m_main = LmModuleStart();
    // Both flags go up before the check below, because unload returns at once while m_loaded is
    // false and would leave what was started running.
    m_loaded = g_module_loaded = true;
    if (lm_alg_main_ == 0 || !ose::alive(lm_alg_main_)) {
        unload();
        throw ModuleError("module did not start its algorithm process");
    }
}

ose::PROCESS Module::alg_process() const { return m_loaded ? lm_alg_main_ : 0; }

void Module::send(ose::SIGNAL* sig) {
    if (!m_loaded) throw ModuleError("module not loaded");
    attach_host_thread();
    ose::send(&sig, lm_alg_main_);
}

void Module::wait_idle() {
    if (m_loaded) ose::wait_until_idle(lm_alg_main_);
}

ose::SIGNAL* Module::take(ose::SIGSELECT signo) {
    attach_host_thread();
    const ose::SIGSELECT sel[] = {1, signo};
    return ose::receive_w_tmo(0, sel);
}

ZelAlgorithm* Module::handshake(ProgAPI* host) {
    ose::SIGNAL* sig = ose::alloc(sizeof(LmProgApiSignal), LM_SIG_PROGAPI);
    reinterpret_cast<LmProgApiSignal*>(sig)->progApi_p = host;
    send(sig);
    wait_idle();

    ose::SIGNAL* reply = take(LM_SIG_PROGAPI);
    if (!reply) return nullptr;
    ZelAlgorithm* alg = nullptr;
    bool whole = ose::sigsize(&reply) >= sizeof(LmZelAlgSignal);
    if (whole) alg = reinterpret_cast<LmZelAlgSignal*>(reply)->alg_p;
    // The size verdict is already in whole, so the buffer is given back before the throw and a
    // short reply does not leak it.
    ose::free_buf(&reply);
    if (!whole) throw ModuleError("signal 3 reply too short");
    m_alg = alg;
    return alg;
}

ZelAlgorithm* Module::start(ProgAPI* host) {
    load();
    ZelAlgorithm* alg = handshake(host);
    if (!alg) throw ModuleError("the module did not answer signal 3");
    return alg;
}

bool Module::destroy() {
    send(ose::alloc(sizeof(ose::SIGSELECT), LM_SIG_DESTROY));
    wait_idle();
    // Forgotten before the reply is looked at, so that a later unload does not send a second
    // destroy signal when no answer came.
    m_alg = nullptr;
    ose::SIGNAL* reply = take(LM_SIG_DESTROY);
    if (!reply) return false;
    ose::free_buf(&reply);
    return true;
}

void Module::unload() {
    if (!m_loaded) return;
    // The host destroys the algorithm it holds before the module goes.
    if (m_alg && ose::alive(lm_alg_main_)) destroy();
    // Cleared only after destroy, whose send throws once m_loaded is false.
    m_loaded = false;
    m_alg = nullptr;
    m_main = 0;
    ose::shutdown();
    LmModuleReset();
    g_module_loaded = false;
}

FlashAlg* Module::flash_algorithm() const { return dynamic_cast<FlashAlg*>(m_alg); }

AlgImagePaging* Module::image_paging() const { return dynamic_cast<AlgImagePaging*>(m_alg); }

}  // namespace sim
