// nandjob: drives the load module on the simulated programmer as the host
// firmware does: load the module, hand it the host object in signal 3, talk
// to the algorithm it returns, destroy it with signal 4.
//
//   nandjob info    the device parameters the algorithm reports
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "FlashAlg"
#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "platform/Mpc850.h"
#include "platform/Runtime.h"
#include "sim/Module.h"
#include "sim/SimHost.h"

namespace {

// Exit codes.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;     // the module or the job failed
constexpr int EXIT_BAD_USAGE = 2;  // bad option or argument

// The programmer's controller board: FPGA on chip select 3.
constexpr u32 BOARD_WAIT_STATES = 2;

// What went wrong, for the user; the end of the module's debug channel
// often says why.
struct Failure {
    std::string what;
};

void print_failure(const Failure& f) {
    std::fprintf(stderr, "nandjob: %s\n", f.what.c_str());
    std::string debug = rt::debug_text();
    if (!debug.empty()) {
        const size_t keep = 2000;
        if (debug.size() > keep) debug = "..." + debug.substr(debug.size() - keep);
        std::fprintf(stderr, "nandjob: module debug output:\n%s", debug.c_str());
        if (debug.back() != '\n') std::fputc('\n', stderr);
    }
}

// The host's split of a page: NAND pages of this family carry one spare
// byte per 32 data bytes (512 + 16, 2048 + 64, 4096 + 128).
u32 spare_bytes_of(u32 page_bytes) { return page_bytes / 33; }

void print_device(ZelAlgorithm* alg, FlashAlg* flash) {
    const DEVPARMS* p = alg->GetDevParms();
    if (!p) throw Failure{"the algorithm has no device parameters"};
    const DEVSECTORS* sectors = flash->GetDevSectors();
    const u32 blocks = flash->GetNumSectors();
    if (!sectors || blocks == 0) throw Failure{"the algorithm has no sector table"};
    if (p->page_bytes == 0) throw Failure{"the algorithm reports a page size of 0"};
    const u32 block_bytes = sectors[0].end_addr - sectors[0].beg_addr + 1;
    const u32 spare = spare_bytes_of(p->page_bytes);
    const u32 type = alg->AlgoTypeGet();

    std::printf("device:          %s\n", HYN_H27U1G8F2BTR_J207_TSOP48_Name);
    std::printf("adapter:         0x%08X\n", static_cast<unsigned>(p->adapter_num));
    std::printf("algorithm kind:  %u\n", static_cast<unsigned>(type & 0xFFFF));
    std::printf("ID bytes:        0x%02X 0x%02X\n", static_cast<unsigned>(p->mfr_id),
                static_cast<unsigned>(p->dev_id));
    std::printf("blocks:          %u\n", static_cast<unsigned>(blocks));
    std::printf("pages per block: %u\n", static_cast<unsigned>(block_bytes / p->page_bytes));
    std::printf("page size:       %u bytes (%u data + %u spare)\n",
                static_cast<unsigned>(p->page_bytes), static_cast<unsigned>(p->page_bytes - spare),
                static_cast<unsigned>(spare));
    std::printf("bus width:       %u bits\n", static_cast<unsigned>(p->data_width));
    std::printf("erase polls:     %u\n", static_cast<unsigned>(p->erase_polls));
    std::printf("program polls:   %u\n", static_cast<unsigned>(p->prog_polls));
}

int run_info() {
    mpc850::board_set(mpc850::FpgaChipSelect::CS3, BOARD_WAIT_STATES);
    sim::SimHost host;
    sim::Module module;
    try {
        ZelAlgorithm* alg = module.start(&host);
        if (!host.errors().empty())
            throw Failure{"the module reported " + host.errors().front().text() +
                          " during the handshake"};
        FlashAlg* flash = module.flash_algorithm();
        if (!flash) throw Failure{"the module's algorithm is not a flash algorithm"};
        print_device(alg, flash);
        if (!module.destroy()) throw Failure{"the module did not answer signal 4"};
        module.unload();
    } catch (const Failure& f) {
        print_failure(f);
        return EXIT_FAILED;
    } catch (const sim::ModuleError& e) {
        print_failure(Failure{e.what()});
        return EXIT_FAILED;
    } catch (const sim::HostError& e) {
        print_failure(Failure{"the module reported " + e.text()});
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"nandjob: runs the NAND programming algorithm's load module on the "
                 "simulated programmer, as the programmer's host firmware does."};
    app.require_subcommand(1);
    CLI::App* info = app.add_subcommand(
        "info",
        "Load the module, do the signal-3 handshake, print the device parameters the "
        "algorithm reports (device, ID bytes, blocks, pages, page and spare size, bus "
        "width, poll counts), then destroy the algorithm with signal 4.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? EXIT_OK : EXIT_BAD_USAGE;
    }
    if (*info) return run_info();
    return EXIT_BAD_USAGE;
}
