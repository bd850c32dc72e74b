// The algorithm process lm_alg_main and its signal handshake with the host.
#include "frame/lm_alg.h"

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "platform/Runtime.h"

using namespace ose;

PROCESS lm_alg_main_ = 0;
const u32 __heap_size = LM_HEAP_SIZE;

namespace {

const SIGSELECT kSelProgApi[] = {1, LM_SIG_PROGAPI};
const SIGSELECT kSelAny[] = {0};

// A host call that reports an error does not return: the host unwinds it.
// In these processes there is no host caller to unwind to, so the unwinding
// ends here and the protocol goes on; the host already has the report. A
// kill of the process is passed on.
template <typename F>
void HostCall(F f)
{
    try {
        f();
    } catch (const ProcessKilled&) {
        throw;
    } catch (...) {
    }
}

}  // namespace

void LmAlgInit()
{
    ZelAlgorithm* alg = AlgoCreate();
    if (alg) {
        SIGNAL* sig = receive(kSelProgApi);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        // A signal too short to carry the pointer hands over no host object.
        ProgAPI* api = nullptr;
        if (sigsize(&sig) >= sizeof(LmProgApiSignal))
            api = reinterpret_cast<LmProgApiSignal*>(sig)->progApi_p;
        HostCall([&] { alg->ProgApiPtrSet(api); });

        SIGNAL* reply = alloc(sizeof(LmZelAlgSignal), LM_SIG_PROGAPI);
        reinterpret_cast<LmZelAlgSignal*>(reply)->alg_p = alg;
        send(&reply, sender(&sig));
        dbgprintf("LmAlgInit():  Sent ptr to ZelAlgorithm.\n");
        free_buf(&sig);
    } else {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    }

    for (;;) {
        SIGNAL* sig = receive(kSelAny);
        if (sig->sig_no == LM_SIG_DESTROY) {
            if (alg) {
                HostCall([&] { ZelAlgorithm::AlgorithmDestruct(alg); });
                alg = nullptr;
            }
            SIGNAL* reply = alloc(sizeof(SIGSELECT), LM_SIG_DESTROY);
            send(&reply, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf(&sig);
    }
}

void lm_alg_main()
{
    LmAlgInit();
    stop(current_process());
}
