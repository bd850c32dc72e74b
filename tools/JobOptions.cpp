/*
 * Turns the text of command-line options and settings files into the values a job request holds.
 * Input that does not fit is refused with a UsageError that names the option or file and, in most
 * cases, quotes the text. The parsers share a few helpers for trimming, splitting and
 * range-checked numbers, and those that fill a JobRequest store by socket number. Repeated
 * bad-block and fault options therefore add up, while a second load file for the same socket is an
 * error.
 */
#include "tools/JobOptions.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace nandjob {
namespace {

// Text of blanks alone gives an empty string. The carriage return is among the blanks, so lines
// with CR LF endings parse like others.
std::string trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    const size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return "";
    const size_t e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

// Empty parts are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty part. A
// stray comma thus reaches the caller's own check and is refused there.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = s.find(sep, start);
        parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

// The limit itself is excluded, so a result can be used directly as an index below it.
u32 number_in(const std::string& text, u32 limit, const std::string& what, const std::string& option) {
    u32 v = 0;
    if (!number_parse(text, &v) || v >= limit)
        throw UsageError(option + ": " + what + " " + quoted(text) + " is not a number below " +
                         std::to_string(limit));
    return v;
}

// Sockets count from 1, and the result indexes arrays such as the SOCKETS + 1 flags of
// sockets_parse, where slot 0 stays unused.
int socket_in(const std::string& text, const std::string& option) {
    u32 v = 0;
    if (!number_parse(text, &v) || v < 1 || v > SOCKETS)
        throw UsageError(option + ": socket " + quoted(text) + " is not 1, 2, 3 or 4");
    return static_cast<int>(v);
}

}  // namespace

std::string quoted(const std::string& text)
{
    // Keeps an error message short whatever was typed: a text of 50 characters shows its first 40,
    // then "...' (50 characters)".
    constexpr size_t KEEP = 40;
    std::string shown = text.substr(0, KEEP);
    // A control character would otherwise act on the terminal or break the message across lines.
    for (char& c : shown)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    if (text.size() <= KEEP)
        return "'" + shown + "'";
    return "'" + shown + "...' (" + std::to_string(text.size()) + " characters)";
}

const char* op_name(Op op) {
    switch (op) {
    case Op::ERASE: return "erase";
    case Op::BLANK: return "blank";
    case Op::PROGRAM: return "program";
    case Op::VERIFY: return "verify";
    case Op::READ: return "read";
    }
    // Reached only by a value that is none of the enumerators.
    return "?";
}

// The match is exact: blanks around the word or capital letters are refused.
FpgaChoice fpga_choice_parse(const std::string& text) {
    if (text == "standard")
        return FpgaChoice::STANDARD;
    if (text == "accelerated") return FpgaChoice::ACCELERATED;
    if (text == "fast") return FpgaChoice::FAST;
    throw UsageError("--fpga: " + quoted(text) + " is not standard, accelerated or fast");
}

const char* fpga_choice_name(FpgaChoice f) {
    switch (f) {
    case FpgaChoice::STANDARD: return "standard";
    case FpgaChoice::ACCELERATED: return "accelerated";
    case FpgaChoice::FAST: return "fast";
    }
    return "?";
}

// Accepts decimal digits, or hex digits after 0x or 0X, and writes *value only on success. A
// leading zero does not mean octal: "010" is 10. "0x" alone fails, since without digits after it
// the text is taken as decimal and the x is refused.
bool number_parse(const std::string& text, u32* value) {
    if (text.empty()) return false;
    int base = 10;
    std::string digits = text;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        digits = text.substr(2);
    }
    // strtoull by itself would accept leading blanks, a sign, a second 0x prefix, or stop quietly
    // at the first odd character, so each character is checked first.
    for (char c : digits) {
        const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                   : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    // strtoull leaves errno alone on success, so an old ERANGE would look like an overflow here.
    errno = 0;
    const unsigned long long v = std::strtoull(digits.c_str(), nullptr, base);
    // Two limits: ERANGE catches what does not fit strtoull's own type, the comparison what fits
    // there but not in 32 bits, such as 4294967296.
    if (errno == ERANGE || v > 0xFFFFFFFFull) return false;
    *value = static_cast<u32>(v);
    return true;
}

std::pair<std::string, Setting> setting_parse(const std::string& text)
{
    // Only the first '=' separates, so the value may hold more of them: "A=b=c" sets A to "b=c".
    const size_t eq = text.find('=');
    if (eq == std::string::npos)
        throw UsageError("setting " + quoted(text) + " is not NAME=VALUE");
    const std::string name = trim(text.substr(0, eq));
    const std::string value = trim(text.substr(eq + 1));
    if (name.empty())
        throw UsageError("setting " + quoted(text) + " has no name");
    Setting s;
    // Quotes force a string: "12" in quotes stays text, while a bare 12 becomes a number. They
    // also keep blanks at the ends of the value. The length test stops a single quote character
    // from counting as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        s.text = value.substr(1, value.size() - 2);
    } else if (number_parse(value, &s.number)) {
        s.numeric = true;
    } else {
        // A decimal or hex number too large for a setting is a mistake, not
        // a string.
        const bool hex = value.size() > 2 && value[0] == '0' &&
                         (value[1] == 'x' || value[1] == 'X') &&
                         value.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos;
        const bool dec = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
        if (hex || dec)
            throw UsageError("setting " + quoted(name) + ": " + quoted(value) +
                             " does not fit in 32 bits");
        // What is left is kept as a bare string, an empty value and "-1" among them.
        s.text = value;
    }
    return {name, s};
}

// A name given again replaces the earlier value, also one that was in the map before the call.
// After an error, the settings from the lines before it remain in the map.
void settings_file_read(const std::string& path, std::map<std::string, Setting>& out) {
    std::error_code ec;
    // Asked first because opening a directory as a stream can succeed on some systems and fail
    // only at the read.
    if (std::filesystem::is_directory(path, ec))
        throw UsageError("--settings: " + path + " is a directory");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw UsageError("--settings: cannot read " + path);
    std::string line;
    unsigned n = 0;
    while (std::getline(in, line)) {
        ++n;
        // Editors on some systems start a UTF-8 file with a byte-order mark.
        if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (line.find('\0') != std::string::npos)
            throw UsageError("--settings: " + path + " line " + std::to_string(n) +
                             ": holds a NUL byte");
        const std::string t = trim(line);
        // A '#' starts a comment only as the first character of the trimmed line; further on it is
        // part of the value.
        if (t.empty() || t[0] == '#') continue;
        try {
            auto kv = setting_parse(t);
            out[kv.first] = kv.second;
        } catch (const UsageError& e) {
            // Thrown anew to put the file and line number in front of the message.
            throw UsageError(path + " line " + std::to_string(n) + ": " + e.what());
        }
    }
    // The loop also ends with a failed getline at the normal end of the file, so only bad(), a
    // real read error, counts.
    if (in.bad()) throw UsageError("--settings: cannot read " + path);
}

std::array<bool, SOCKETS + 1> sockets_parse(const std::string& text)
{
    // Naming a socket twice has no further effect: "1,3,3" sets flags 1 and 3.
    std::array<bool, SOCKETS + 1> used{};
    for (const std::string& part : split(text, ',')) used[socket_in(trim(part), "--sockets")] = true;
    return used;
}

void bad_parse(const std::string& text, JobRequest& req) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos)
        throw UsageError("--bad: " + quoted(text) + " is not S:B[,B...]");
    // Blanks are trimmed around block numbers but not around the socket: "2: 5, 17" adds blocks 5
    // and 17 to socket 2.
    const int s = socket_in(text.substr(0, colon), "--bad");
    for (const std::string& b : split(text.substr(colon + 1), ','))
        req.bad[s].push_back(number_in(trim(b), DEVICE_BLOCKS, "block", "--bad"));
}

// Field 0 is the socket, field 1 the kind, and the kind's arguments start at field 2. The fault is
// built apart and stored at the very end, so refused text leaves the request unchanged.
void fault_parse(const std::string& text, JobRequest& req) {
    const std::vector<std::string> f = split(text, ':');
    if (f.size() < 2)
        throw UsageError("--fault: " + quoted(text) + " is not S:KIND[:ARGS]");
    const int s = socket_in(f[0], "--fault");
    const std::string& kind = f[1];
    // Must run before any argument is indexed: it demands exactly n fields after the socket and
    // the kind, so f[2] to f[n + 1] exist.
    auto args = [&](size_t n, const char* form) {
        if (f.size() != n + 2)
            throw UsageError("--fault: " + quoted(text) + ": " + kind + " takes " + form);
    };
    const std::string opt = "--fault " + kind;
    Fault fault;
    if (kind == "program-fail" || kind == "prog-noop") {
        args(2, "B:P");
        fault.kind = kind == "program-fail" ? Fault::PROGRAM_FAIL : Fault::PROG_NOOP;
        fault.block = number_in(f[2], DEVICE_BLOCKS, "block", opt);
        fault.page = number_in(f[3], PAGES_PER_BLOCK, "page", opt);
    } else if (kind == "erase-fail") {
        args(1, "B");
        fault.kind = Fault::ERASE_FAIL;
        fault.block = number_in(f[2], DEVICE_BLOCKS, "block", opt);
    } else if (kind == "grows-bad") {
        args(2, "B:N");
        fault.kind = Fault::GROWS_BAD;
        fault.block = number_in(f[2], DEVICE_BLOCKS, "block", opt);
        // The limit is excluded, so the largest count is 4294967294.
        fault.count = number_in(f[3], 0xFFFFFFFFu, "operation", opt);
        if (fault.count == 0)
            throw UsageError(opt + ": N counts from 1 (the first operation)");
    } else if (kind == "bitflips") {
        args(3, "B:P:COUNT");
        fault.kind = Fault::BITFLIPS;
        fault.block = number_in(f[2], DEVICE_BLOCKS, "block", opt);
        fault.page = number_in(f[3], PAGES_PER_BLOCK, "page", opt);
        // One more than the page's data bytes, since the limit is excluded and a count equal to
        // PAGE_DATA_BYTES is allowed.
        fault.count = number_in(f[4], PAGE_DATA_BYTES + 1, "count", opt);
    } else if (kind == "stuck-busy") {
        args(0, "no arguments");
        fault.kind = Fault::STUCK_BUSY;
    } else if (kind == "empty") {
        args(0, "no arguments");
        fault.kind = Fault::EMPTY;
    } else if (kind == "wrong-id") {
        args(4, "XX:XX:XX:XX");
        fault.kind = Fault::WRONG_ID;
        for (size_t k = 2; k < f.size(); ++k) {
            u32 v = 0;
            // Adding 0x makes number_parse read the part as hex, and the length test keeps it to
            // one or two digits, so the cast to a byte loses nothing: "1F" gives 31.
            if (f[k].empty() || f[k].size() > 2 || !number_parse("0x" + f[k], &v))
                throw UsageError(opt + ": " + quoted(f[k]) + " is not a hex byte");
            fault.id.push_back(static_cast<u8>(v));
        }
    } else {
        throw UsageError("--fault: unknown kind " + quoted(kind) +
                         " (program-fail, erase-fail, grows-bad, bitflips, prog-noop, "
                         "stuck-busy, wrong-id, empty)");
    }
    req.faults[s].push_back(fault);
}

void load_parse(const std::string& text, JobRequest& req) {
    const size_t colon = text.find(':');
    // Only the first colon separates, so the file name may hold colons itself; an empty name is
    // refused. Whether the file can be read is not checked here.
    if (colon == std::string::npos || colon + 1 == text.size())
        throw UsageError("--load: " + quoted(text) + " is not S:FILE");
    const int s = socket_in(text.substr(0, colon), "--load");
    // An empty name stands for "not given", which works because the check above never lets an
    // empty one in.
    if (!req.load_file[s].empty()) throw UsageError("--load: socket " + std::to_string(s) + " given twice");
    req.load_file[s] = text.substr(colon + 1);
}

// Order and repeats are kept: "erase,program,erase" gives three operations. The list is never
// empty, since an empty text has one empty part, which is refused as unknown.
std::vector<Op> ops_parse(const std::string& text)
{
    std::vector<Op> ops;
    for (const std::string& part : split(text, ',')) {
        const std::string p = trim(part);
        if (p == "erase") ops.push_back(Op::ERASE);
        else if (p == "blank") ops.push_back(Op::BLANK);
        else if (p == "program") ops.push_back(Op::PROGRAM);
        else if (p == "verify") ops.push_back(Op::VERIFY);
        else if (p == "read") ops.push_back(Op::READ);
        else
            throw UsageError("--ops: unknown operation " + quoted(p) +
                             " (erase, blank, program, verify, read)");
    }
    return ops;
}

std::vector<u8> file_read(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError(std::string(what) + ": cannot read " + path);
    // Reads the whole file into memory. The extra parentheses around the first argument keep this
    // from being parsed as a function declaration.
    std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw UsageError(std::string(what) + ": cannot read " + path);
    return bytes;
}

}  // namespace nandjob
