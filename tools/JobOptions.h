// What `nandjob run` was asked to do, and the parsers that turn its option
// texts into it. Every parser throws UsageError with a message for the user;
// nothing here touches the simulated programmer or the file system beyond
// reading the files it is given.
#ifndef TOOLS_JOB_OPTIONS_H
#define TOOLS_JOB_OPTIONS_H

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "nand_types.h"

namespace nandjob {

// A bad option, an unreadable file, an image that does not fit: exit 2.
struct UsageError : std::runtime_error {
    explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// The device in every socket.
constexpr u32 DEVICE_BLOCKS = 1024;
constexpr u32 PAGES_PER_BLOCK = 64;
constexpr u32 PAGE_DATA_BYTES = 2048;
constexpr u32 PAGE_SPARE_BYTES = 64;
constexpr u32 PAGE_BYTES = PAGE_DATA_BYTES + PAGE_SPARE_BYTES;
constexpr u64 BLOCK_BYTES = static_cast<u64>(PAGES_PER_BLOCK) * PAGE_BYTES;
constexpr u64 DEVICE_BYTES = DEVICE_BLOCKS * BLOCK_BYTES;
constexpr int SOCKETS = 4;

// What `nandjob run` does when not told otherwise.
constexpr const char* DEFAULT_SOCKETS = "1,2,3,4";
constexpr const char* DEFAULT_OPS = "erase,program,verify";

enum class Op { ERASE, BLANK, PROGRAM, VERIFY, READ };
const char* op_name(Op op);

enum class FpgaChoice { STANDARD, ACCELERATED, FAST };
FpgaChoice fpga_choice_parse(const std::string& text);
const char* fpga_choice_name(FpgaChoice f);

// One special feature: a number or a string.
struct Setting {
    bool numeric = false;
    u32 number = 0;
    std::string text;
};

// A device fault on one socket; blocks and pages are the device's own.
struct Fault {
    enum Kind {
        PROGRAM_FAIL,
        ERASE_FAIL,
        GROWS_BAD,
        BITFLIPS,
        PROG_NOOP,
        STUCK_BUSY,
        WRONG_ID,
        EMPTY
    };
    Kind kind;
    u32 block = 0;
    u32 page = 0;
    u32 count = 0;        // grows-bad: the failing operation; bitflips: bits
    std::vector<u8> id;   // wrong-id
};

struct JobRequest {
    std::string image_file;  // empty = generated
    u32 scheme = 1;
    bool scheme_given = false;
    std::map<std::string, Setting> settings;
    std::array<bool, SOCKETS + 1> socket_used{};  // by socket number 1-4
    std::array<std::vector<u32>, SOCKETS + 1> bad;
    std::array<std::vector<Fault>, SOCKETS + 1> faults;
    std::array<std::string, SOCKETS + 1> load_file;
    FpgaChoice fpga = FpgaChoice::STANDARD;
    std::vector<Op> ops;
    std::string out_dir = "nandjob-out";
};

// A user's text as a message quotes it: in single quotes, at most a few
// dozen characters (then its length), control characters shown as '?', so
// that a runaway value still gives one short line.
std::string quoted(const std::string& text);

// "0x1F" or "31" -> number; anything else is not numeric.
bool number_parse(const std::string& text, u32* value);

// NAME=VALUE; a value in decimal or 0x hex is numeric, anything else (or a
// value in double quotes) a string. Blanks around name and value are dropped.
std::pair<std::string, Setting> setting_parse(const std::string& text);
// One NAME=VALUE a line; blank lines and lines starting with # are skipped,
// a UTF-8 byte-order mark at the start is passed over, CR LF line ends are
// taken as LF, and a line with a NUL byte is refused.
void settings_file_read(const std::string& path, std::map<std::string, Setting>& out);

// "1,2,3,4"
std::array<bool, SOCKETS + 1> sockets_parse(const std::string& text);
// "2:5,77" -> socket 2, blocks 5 and 77.
void bad_parse(const std::string& text, JobRequest& req);
// "S:KIND[:ARGS]"
void fault_parse(const std::string& text, JobRequest& req);
// "S:FILE"
void load_parse(const std::string& text, JobRequest& req);
// "erase,program,verify"
std::vector<Op> ops_parse(const std::string& text);

// Whole file contents; UsageError when it cannot be read.
std::vector<u8> file_read(const std::string& path, const char* what);

}  // namespace nandjob

#endif
