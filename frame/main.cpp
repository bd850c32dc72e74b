// The load module's configuration block, which the RTOS loader reads before
// the module runs, and the main process it then starts.
#include "frame/ByteBlock.h"
#include "frame/LM_Phapi.h"
#include "frame/lm_alg.h"

using namespace ose;

const char LM_IDENTITY[] = "5A1F2D07";

namespace {

constexpr std::size_t TEXT_AREA = 0x1000;
constexpr std::size_t TEXT_AT = 0x044;

constexpr const char* kKeyLines[] = {
    "OSE_LM_IDENTITY=5A1F2D07",
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000",
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000",
    "OSE_LM_POOL_SIZE=0x8000",
    "OSE_LM_SUPERVISOR_MODE=YES",
    "OSE_LM_MAIN_NAME=5A1F2D07",
    "OSE_LM_MAIN_STACK_SIZE=0x1000",
    "OSE_LM_MAIN_PRIORITY=20",
};

constexpr ByteBlock<LM_CONFIG_SIZE> MakeConfig()
{
    ByteBlock<LM_CONFIG_SIZE> b{};
    b.put_be32(0x000, 0x2BAD4ADA);
    b.put_be32(0x004, TEXT_AREA);
    // 0x014: the block's own load address, which only the loader knows; 0 here.
    b.put_str(0x024, "OSE load module");
    std::size_t at = TEXT_AT;
    for (const char* line : kKeyLines) {
        at = b.put_str(at, line);
        b.bytes[at++] = '\n';
    }
    b.put_be32(0x008, static_cast<u32>(at - TEXT_AT));
    return b;
}

constexpr ByteBlock<LM_CONFIG_SIZE> kConfig = MakeConfig();
static_assert(kConfig.bytes[0x008] == 0 && kConfig.bytes[0x009] == 0 &&
                  kConfig.bytes[0x00A] == 0x01 && kConfig.bytes[0x00B] == 0x0E,
              "the key lines are 270 bytes");

}  // namespace

extern "C" {
__attribute__((section("lm_config"), used))
const ByteBlock<LM_CONFIG_SIZE> lm_configuration = kConfig;
}

void lm_main()
{
    const SIGSELECT any[] = {0};
    lm_alg_main_ = create_process(OS_PRI_PROC, "lm_alg_main", lm_alg_main, LM_ALG_MAIN_STACK,
                                  LM_ALG_MAIN_PRIORITY);
    heap_init_shared(__heap_size);
    // The static initialisers (the host link layer first, then one scheme
    // registration per scheme file, in link order) have run when the module
    // was loaded, before this process started.
    start(lm_alg_main_);

    for (;;) {
        SIGNAL* sig = receive(any);
        const bool kill = sig->sig_no == LM_SIG_KILL;
        free_buf(&sig);
        if (kill)
            kill_proc(get_bid(current_process()));
    }
}

PROCESS LmModuleStart()
{
    const PROCESS mainPid =
        create_block_process(LM_IDENTITY, lm_main, LM_MAIN_STACK, LM_MAIN_PRIORITY);
    start(mainPid);
    // Ready for the host once the start-up serves signals and lm_alg_main
    // waits for signal 3 (or serves signals, when no algorithm was built).
    wait_until_idle(mainPid);
    wait_until_idle(lm_alg_main_);
    return mainPid;
}

void LmModuleReset()
{
    lm_alg_main_ = 0;
    LM_Phapi::Reset();
}
