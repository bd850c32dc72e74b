// nandjob: drives the load module on the simulated programmer as the host
// firmware does: load the module, hand it the host object in signal 3, talk
// to the algorithm it returns, destroy it with signal 4.
//
//   nandjob info      the device parameters the algorithm reports
//   nandjob run       a whole production job on the simulated programmer
//   nandjob schemes   the registered bad-block schemes
//   nandjob bench     full-device erase, program and verify, timed
#include <cstdio>
#include <string>

#include <CLI/CLI.hpp>

#include "FlashAlg"
#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "platform/Mpc850.h"
#include "platform/Runtime.h"
#include "sim/Module.h"
#include "sim/SimHost.h"
#include "tools/JobOptions.h"
#include "tools/JobRun.h"

namespace {

using nandjob::BOARD_WAIT_STATES;
using nandjob::EXIT_BAD_USAGE;
using nandjob::EXIT_FAILED;
using nandjob::EXIT_OK;

// What went wrong, for the user; the end of the module's debug channel
// often says why.
struct Failure {
    // One line of text without prefix or newline; print_failure adds "nandjob: " in front and the
    // line end behind.
    std::string what;
};

// Writes to stderr, so the parameters that print_device puts on stdout stay free of error text.
// The debug text is read at the moment of the call and left out altogether when it is empty.
void print_failure(const Failure& f) {
    std::fprintf(stderr, "nandjob: %s\n", f.what.c_str());
    std::string debug = rt::debug_text();
    if (!debug.empty()) {
        // The cut keeps the end of the text, where the last messages stand. A text of 2500
        // characters loses its first 500 and prints as "..." plus 2000; one of exactly 2000 prints
        // whole.
        const size_t keep = 2000;
        if (debug.size() > keep) debug = "..." + debug.substr(debug.size() - keep);
        std::fprintf(stderr, "nandjob: module debug output:\n%s", debug.c_str());
        // back() needs a non-empty string, which the test above guarantees. The added newline
        // keeps whatever is printed next off the last debug line.
        if (debug.back() != '\n') std::fputc('\n', stderr);
    }
}

// The host's split of a page: NAND pages of this family carry one spare
// byte per 32 data bytes (512 + 16, 2048 + 64, 4096 + 128).
u32 spare_bytes_of(u32 page_bytes) { return page_bytes / 33; }

// Takes the same algorithm through two interfaces: alg gives the parameters and the type, flash
// gives the block table. Everything is checked and computed before the first printf, so a Failure
// thrown here leaves nothing half printed on stdout.
void print_device(ZelAlgorithm* alg, FlashAlg* flash) {
    const DEVPARMS* p = alg->GetDevParms();
    if (!p) throw Failure{"the algorithm has no device parameters"};
    const DEVSECTORS* sectors = flash->GetDevSectors();
    const u32 blocks = flash->GetNumSectors();
    if (!sectors || blocks == 0) throw Failure{"the algorithm has no sector table"};
    // The page size is the divisor for the pages per block further down, so a 0 must be stopped
    // here.
    if (p->page_bytes == 0) throw Failure{"the algorithm reports a page size of 0"};
    // end_addr is the last address inside the block, hence the + 1. Block 0 stands for all blocks:
    // the table's other entries are not looked at. A block from 0 to 135167 has 135168 bytes,
    // which at 2112 bytes a page prints as 64 pages.
    const u32 block_bytes = sectors[0].end_addr - sectors[0].beg_addr + 1;
    // page_bytes counts data and spare together. For 2112 the spare is 2112 / 33 = 64, and the
    // 2048 left over are printed as data.
    const u32 spare = spare_bytes_of(p->page_bytes);
    const u32 type = alg->AlgoTypeGet();

    std::printf("device:          %s\n", HYN_H27U1G8F2BTR_J207_TSOP48_Name);
    std::printf("adapter:         0x%08X\n", static_cast<unsigned>(p->adapter_num));
    // Only the low 16 bits are the kind shown here; a type of 0x00020005 would print as 5.
    std::printf("algorithm kind:  %u\n", static_cast<unsigned>(type & 0xFFFF));
    // The casts here and below make each argument match its printf conversion whatever integer
    // type the field has.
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

// Runs the module through one whole life: start, print, destroy, unload. Each step relies on the
// one before it, and any of the three exception types below ends the sequence with EXIT_FAILED.
int run_info() {
    // The board is set up before the module starts, so that the module's first code already runs
    // with this chip select and these wait states.
    mpc850::board_set(mpc850::FpgaChipSelect::CS3, BOARD_WAIT_STATES);
    // Both objects stand outside the try block, so they still exist while a handler prints the
    // failure. The host is declared first and so is destroyed last, after the module that was
    // given its address.
    sim::SimHost host;
    sim::Module module;
    try {
        ZelAlgorithm* alg = module.start(&host);
        // start() can return normally although the host has recorded errors, so the list is
        // checked as well. Only the first entry is named.
        if (!host.errors().empty())
            throw Failure{"the module reported " + host.errors().front().text() +
                          " during the handshake"};
        // A null result means the algorithm is of another kind; print_device calls through this
        // pointer without a check of its own.
        FlashAlg* flash = module.flash_algorithm();
        if (!flash) throw Failure{"the module's algorithm is not a flash algorithm"};
        print_device(alg, flash);
        // The parameters are already printed by now, so a run can show them in full and still exit
        // with EXIT_FAILED.
        if (!module.destroy()) throw Failure{"the module did not answer signal 4"};
        // Unloading comes after destroy, which still needs the module to answer. Neither alg nor
        // flash may be used from here on.
        module.unload();
    } catch (const Failure& f) {
        print_failure(f);
        return EXIT_FAILED;
    } catch (const sim::ModuleError& e) {
        // Wrapped in a Failure so that this error gets the same prefix and the same tail of debug
        // output as the others.
        print_failure(Failure{e.what()});
        return EXIT_FAILED;
    } catch (const sim::HostError& e) {
        print_failure(Failure{"the module reported " + e.text()});
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

// An option given an empty value was still given: running with the default
// in its place would do a job the user did not ask for.
void empty_values_refuse(const CLI::App& cmd)
{
    for (const CLI::Option* opt : cmd.get_options()) {
        // A type size of 0 marks a flag such as --help, which takes no value. A count of 0 means
        // the option was not on the command line, so its default stands.
        if (opt->get_type_size() == 0 || opt->count() == 0)
            continue;
        // Results are the strings as typed, one for each value of a repeatable option, so a single
        // empty --set among several good ones is enough to refuse the command.
        for (const std::string& v : opt->results())
            if (v.empty())
                throw nandjob::UsageError(opt->get_name() + ": empty value");
    }
}

}  // namespace

// The compiler joins the adjacent literals into one string, so each piece must carry its own
// trailing space, and only an explicit \n starts a new line. When behaviour or exit statuses
// change, this text has to change with them.
const char* const RUN_HELP =
    "Run a production job on the simulated programmer as the host firmware does: load the "
    "module, hand it the host object in signal 3, then Initialize, PowerUp, the operations "
    "of --ops in order, and PowerDown, on one to four H27U1G8F2BTR devices.\n"
    "\n"
    "Sockets are numbered 1 to 4 as the programmer shows them (socket number = 4 - socket "
    "index). Blocks and pages in --bad and --fault are the device's own.\n"
    "\n"
    "Standard output: each step with its simulated device time and host time (a progress "
    "line on long operations when it is a terminal), each socket-failure report (socket, "
    "operation, block and page, address as block << 12 | page, expected value), any error "
    "report (code, file, line, text), the scheme's bad-block report, and at the end one line "
    "per socket that holds a device, 'socket N: pass' or 'socket N: fail: <reason>'.\n"
    "\n"
    "Written into --out: socket-N.bin (the whole device as raw pages, 2048 data then 64 spare "
    "bytes, like nanddump --oob output), socket-N.bad (its bad blocks as the device reports "
    "them, one decimal block number a line), events.log (the host event log) and, after a "
    "read, read-N.bin (what was read from socket N, in the image's layout).\n"
    "\n"
    "Exit status: 0 when every operation passed on every socket that holds a device; 1 when "
    "a socket failed, an error report stopped the job, or a result file could not be written "
    "at the end (the message names it); 2, before anything runs and with the output directory "
    "left as it was, for a bad or empty option value, an image or dump that cannot be read or "
    "is not whole pages within the device, an image larger than the blocks the scheme "
    "programs, a settings file line that is not NAME=VALUE or holds a NUL byte, or an output "
    "directory that cannot be created or written (one line naming the option or file).";

// Declares the options first, each bound to a local variable, then parses, then runs the one
// chosen subcommand. CLI11 only collects strings here; turning them into a request happens after
// the parse, where a UsageError becomes one line on stderr and exit status 2.
int main(int argc, char** argv) {
    CLI::App app{
        "nandjob: runs the NAND programming algorithm's load module on the "
        "simulated programmer (an FPGA and four H27U1G8F2BTR sockets), as the "
        "programmer's host firmware does."};
    // Exactly one subcommand is demanded, so a bare "nandjob" is a parse error, and at most one of
    // the tests after the parse can hold.
    app.require_subcommand(1);
    // Like every other refusal: one line.
    app.failure_message([](const CLI::App*, const CLI::Error& e) {
        return std::string("nandjob: ") + e.what() + " (see --help)\n";
    });
    CLI::App* info = app.add_subcommand(
        "info",
        "Load the module, do the signal-3 handshake, print the device parameters the "
        "algorithm reports (device, ID bytes, blocks, pages, page and spare size, bus "
        "width, poll counts), then destroy the algorithm with signal 4.");

    CLI::App* run = app.add_subcommand("run", RUN_HELP);
    // add_option keeps references to these variables, so they must live until the parse is done.
    // Those that start empty use the empty string to mean "not given"; the others hold their
    // default, which capture_default_str copies into the help and which therefore must be set
    // beforehand.
    std::string image, scheme, settings_file, sockets = nandjob::DEFAULT_SOCKETS, fpga = "standard",
                                              ops = nandjob::DEFAULT_OPS, out = "nandjob-out";
    std::vector<std::string> sets, bads, faults, loads;
    run->add_option("--image", image,
                    "Image file: pages of 2048 data bytes followed by 64 spare bytes (the "
                    "layout of nandwrite --oob input); a shorter image covers the first blocks "
                    "(a last block it covers in part is filled with erased pages), and past its "
                    "end the host's buffer reads erased up to the device's last block. Default: "
                    "a generated image (deterministic pseudo-random data, spare byte 0xFF where "
                    "the bad-block marks lie) that fills the blocks the scheme programs; a "
                    "scheme that programs every block of the device gets none.")
        ->type_name("FILE");
    // Bound to a string instead of a number so that "not given" can be told apart from any ID, and
    // so that number_parse decides which spellings count.
    run->add_option("--scheme", scheme,
                    "The \"Bad block handling type\": the scheme's ID, decimal or 0x hex "
                    "(nandjob schemes lists them). Default 1 (\"Skip Bad Blocks\"), or the "
                    "value a setting gives.")
        ->type_name("ID");
    run->add_option("--set", sets,
                    "NAME=VALUE: a special feature (repeatable). A value in decimal or 0x hex "
                    "is numeric; anything else, or a value in double quotes, is a string. "
                    "Overrides --settings.")
        ->take_all()
        ->type_name("NAME=VALUE");
    run->add_option("--settings", settings_file,
                    "File of special features: one NAME=VALUE a line, as for --set; blank "
                    "lines and lines starting with # are skipped.")
        ->type_name("FILE");
    run->add_option("--sockets", sockets, "Comma list of the sockets (1-4) that hold a device.")
        ->capture_default_str()
        ->type_name("LIST");
    // No delimiter is set, so CLI11 does not split at commas: "2:5,77" reaches bad_parse as one
    // string. The comma lists of --sockets and --ops work the same way.
    run->add_option("--bad", bads, "S:B[,B...]: factory bad blocks of socket S, e.g. 2:5,77 (repeatable).")
        ->take_all()
        ->type_name("S:B[,B...]");
    run->add_option("--fault", faults,
                    "S:KIND[:ARGS]: a device fault on socket S (repeatable): program-fail:B:P, "
                    "erase-fail:B, grows-bad:B:N (the block fails from its Nth program or erase "
                    "on), bitflips:B:P:COUNT (bits flipped at every read of the page), "
                    "prog-noop:B:P (the program's status passes, the page keeps its old bits), "
                    "stuck-busy, wrong-id:XX:XX:XX:XX (hex READ ID bytes), empty (the socket "
                    "holds no device although the job counts on one).")
        ->take_all()
        ->type_name("S:KIND[:ARGS]");
    run->add_option("--fpga", fpga,
                    "The programmer's FPGA: standard (processor-driven path), accelerated "
                    "(page state machine), fast (state machine and the fast combined "
                    "program-and-verify mode fed from the mass-storage stream).")
        ->capture_default_str()
        ->type_name("KIND");
    // The list stays one string until ops_parse, since the order of the operations is part of the
    // request.
    run->add_option("--ops", ops, "Comma list of operations in order: erase, blank, program, verify, read.")
        ->capture_default_str()
        ->type_name("LIST");
    run->add_option("--load", loads,
                    "S:FILE: socket S's device starts with the contents of a dump (raw pages "
                    "as socket-N.bin holds them; a shorter dump leaves the rest erased) "
                    "(repeatable).")
        ->take_all()
        ->type_name("S:FILE");
    run->add_option("--out", out, "Directory for the dumps, bad-block lists, event log and reads.")
        ->capture_default_str()
        ->type_name("DIR");

    CLI::App* schemes = app.add_subcommand(
        "schemes", "List the registered bad-block schemes in registry order, one a line: the ID "
                   "in hex, then the name. Select one with nandjob run --scheme ID. A scheme "
                   "that writes pages of its own with a byte other than 0xFF at the bad-block "
                   "mark position needs --set \"Check BB Marker In DataFile=0\" (otherwise "
                   "power-down reports those blocks as newly marked bad).");

    CLI::App* bench = app.add_subcommand(
        "bench",
        "First the default job (nandjob run without options) in a process of its own: bench "
        "job=default peak_rss_bytes=N device_bytes=D ratio=N/D (its peak resident memory beside "
        "the four devices' bytes). Then full-device erase, program and verify on four devices "
        "with the scheme None, on each "
        "path the FPGA kinds allow; one line per path and operation: bench path=plain|sm|fast "
        "op=erase|program|verify pages=N sim_s=X bound_s=Y ratio=X/Y host_s=H (sim_s: "
        "simulated device time; bound_s: the devices' bound from the simulator's own timing, "
        "program = pages x (program time + 2112 write cycles), verify = pages x (read time + "
        "2112 read cycles), erase = blocks x erase time; host_s: wall-clock time). The path "
        "is the one that actually ran. Then each spare-area codec over a full device of "
        "sectors (512 bytes, or the codec's own block of 520 to 528): one line per codec, bench "
        "codec=NAME bytes=N host_s=H (bch13-bytewise and hamming512-bytewise: the byte-wise "
        "forms the engines replaced), and whether the word-wise and byte-wise forms agree on "
        "random sectors: bench check=CODE sectors=N agree=yes|no. NAND_BUS_SINGLE=1 in the "
        "environment makes every register access one at a time.");
    // Stays empty when --fpga is not given; the default of all three kinds is filled in after the
    // parse.
    std::vector<std::string> bench_kinds;
    bench->add_option("--fpga", bench_kinds,
                      "FPGA kind to run (repeatable): standard, accelerated, fast. Default: all three.")
        ->take_all()
        ->type_name("KIND");

    try {
        // A request for help also leaves parse() as a ParseError, so the handler serves both help
        // and real mistakes.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // exit() prints the help or the message and returns 0 only for the former. CLI11's various
        // non-zero codes are all turned into 2, the status documented for bad usage.
        return app.exit(e) == 0 ? EXIT_OK : EXIT_BAD_USAGE;
    }
    // An App converts to true when it was chosen on the command line. These two subcommands define
    // no options with values, so they need neither the empty-value check nor the UsageError
    // handler.
    if (*info) return run_info();
    if (*schemes)
        return nandjob::schemes_list();
    try {
        if (*bench) {
            empty_values_refuse(*bench);
            std::vector<nandjob::FpgaChoice> kinds;
            // Kinds are kept in the order given and repeats are not removed: --fpga fast --fpga
            // fast passes two entries on.
            for (const std::string& k : bench_kinds) kinds.push_back(nandjob::fpga_choice_parse(k));
            if (kinds.empty())
                kinds = {nandjob::FpgaChoice::STANDARD, nandjob::FpgaChoice::ACCELERATED,
                         nandjob::FpgaChoice::FAST};
            return nandjob::bench_run(kinds);
        }
        if (*run) {
            // Must come before the values are used: the code below reads an empty scheme or
            // settings file name as "not given", and would pass over an empty value the user
            // typed.
            empty_values_refuse(*run);
            nandjob::JobRequest req;
            req.image_file = image;
            // The file is read first so that the --set values stored afterwards replace entries of
            // the same name.
            if (!settings_file.empty()) nandjob::settings_file_read(settings_file, req.settings);
            for (const std::string& s : sets) {
                auto kv = nandjob::setting_parse(s);
                // Assignment through operator[] lets the last one win: after --set A=1 --set A=2
                // the value of A is 2.
                req.settings[kv.first] = kv.second;
            }
            // The scheme is settled in rising priority: the request's own default, then this
            // setting, then --scheme. The lookup has to wait until the file and the --set values
            // are merged.
            auto type = req.settings.find("Bad block handling type");
            if (type != req.settings.end()) {
                // A value in double quotes is a string even if it holds digits, so "1" with its
                // quotes is refused here. This happens even when --scheme is given too, as that is
                // only looked at afterwards.
                if (!type->second.numeric)
                    throw nandjob::UsageError("setting \"Bad block handling type\" is not a number");
                req.scheme = type->second.number;
            }
            // number_parse writes straight into req.scheme, replacing what the setting put there:
            // with 5 from a setting and --scheme 0x10, the job runs scheme 16.
            if (!scheme.empty() && !nandjob::number_parse(scheme, &req.scheme))
                throw nandjob::UsageError("--scheme: " + nandjob::quoted(scheme) +
                                          " is not a number");
            req.socket_used = nandjob::sockets_parse(sockets);
            // This parser and the two after it add to the request instead of returning a value, so
            // repeated options accumulate. They receive it with socket_used already filled in.
            for (const std::string& b : bads) nandjob::bad_parse(b, req);
            for (const std::string& f : faults) nandjob::fault_parse(f, req);
            for (const std::string& l : loads) nandjob::load_parse(l, req);
            req.fpga = nandjob::fpga_choice_parse(fpga);
            req.ops = nandjob::ops_parse(ops);
            req.out_dir = out;
            // Called inside the try, so a UsageError raised while the job is being prepared also
            // ends in exit status 2. Otherwise the job's own status becomes that of the process.
            return nandjob::job_run(req);
        }
    } catch (const nandjob::UsageError& e) {
        std::fprintf(stderr, "nandjob: %s\n", e.what());
        return EXIT_BAD_USAGE;
    }
    // With one subcommand required, one of the branches above has already returned; this gives
    // main a defined status should a subcommand be added without a branch.
    return EXIT_BAD_USAGE;
}
