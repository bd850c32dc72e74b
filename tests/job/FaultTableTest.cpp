// Every device fault the simulated programmer can inject, on the FPGA path
// this program is built for (FAULT_FPGA: standard, accelerated or fast),
// each in a real job on four sockets with different factory bad blocks:
// the faulty socket fails with a final line that names the operation,
// block, page, address and cause, every other socket passes and holds the
// image where the skip rule puts it, and the same fault where the job
// never goes (or within what the job allows) passes.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/job/NandjobProcess.h"

namespace {

using namespace job_test;

constexpr unsigned kImageBlocks = 3;

// The factory bad blocks of every job, by socket; the faults go on socket 3,
// whose logical blocks 0 and 1 lie on blocks 0 and 1.
const std::set<unsigned> kBad[5] = {{}, {}, {1}, {2}, {1, 3}};

struct Failure {
    int socket;
    std::string line;  // the start of the final line after "socket N: fail: "
};

struct Cell {
    const char* name;
    std::vector<std::string> args;         // faults, settings, operations
    std::vector<Failure> failures;         // none: a control, every socket passes
    std::vector<unsigned> extraBad3 = {};  // more factory bad blocks on socket 3
    unsigned readFlips = 0;                // bits socket 3's read of block 1 page 0 differs in
};

std::vector<std::string> bad_blocks(unsigned from, unsigned count)
{
    std::string list = "3:";
    for (unsigned b = from; b < from + count; ++b)
        list += (b > from ? "," : "") + std::to_string(b);
    return {"--bad", list};
}

std::vector<unsigned> range(unsigned from, unsigned count)
{
    std::vector<unsigned> v;
    for (unsigned b = from; b < from + count; ++b)
        v.push_back(b);
    return v;
}

const std::string kAllow2 = "Error bits allowed in one page=2";
const std::string kVap = "Verify After Programming=1";
const std::string kSmallBlank = "BB: max allowed=1018";
const std::string kStuck =
    "timed out: the device stayed busy in power-up at block 0 page 0 (address 0x00000000)";

// The final lines: the report's address is block << 12 | page of the image
// block (here the device block too); a scheme's failure shows the line it
// posted to the event log.
std::vector<Cell> cells()
{
    return {
        {"ProgramFailMidImage",
         {"--fault", "3:program-fail:1:3"},
         {{3, "program failed at block 1 page 3 (address 0x00001003)"}}},
        {"ProgramFailLastPageOfBlock",
         {"--fault", "3:program-fail:1:63"},
         {{3, "program failed at block 1 page 63 (address 0x0000103F)"}}},
        {"ProgramFailLastPageOfImage",
         {"--fault", "3:program-fail:3:63"},
         {{3, "program failed at block 2 page 63 (address 0x0000203F)"}}},
        {"ProgramFailWhereTheJobNeverGoes", {"--fault", "3:program-fail:900:3"}, {}},
        // The block's second operation is its first program.
        {"GrowsBadOnProgram",
         {"--fault", "3:grows-bad:1:2"},
         {{3, "program failed at block 1 page 0 (address 0x00001000)"}}},
        {"GrowsBadOnErase",
         {"--fault", "3:grows-bad:1:1"},
         {{3, "erase failed at block 1 page 0 (address 0x00001000)"}}},
        {"GrowsBadWhereTheJobNeverGoes", {"--fault", "3:grows-bad:900:2"}, {}},
        {"EraseFail",
         {"--fault", "3:erase-fail:1"},
         {{3, "erase failed at block 1 page 0 (address 0x00001000)"}}},
        // Block 2 is factory bad on socket 3: erase leaves it alone.
        {"EraseFailOnAFactoryBadBlock", {"--fault", "3:erase-fail:2"}, {}},
        {"VerifyOneFlipNoAllowance",
         {"--fault", "3:bitflips:1:4:1"},
         {{3, "verify failed at block 1 page 4 (address 0x00001004)"}}},
        {"VerifyFlipsUnderTheAllowance", {"--fault", "3:bitflips:1:4:1", "--set", kAllow2}, {}},
        {"VerifyFlipsAtTheAllowance", {"--fault", "3:bitflips:1:4:2", "--set", kAllow2}, {}},
        {"VerifyFlipsOverTheAllowance",
         {"--fault", "3:bitflips:1:4:3", "--set", kAllow2},
         {{3, "verify failed at block 1 page 4 (address 0x00001004)"}}},
        // 17 and 18 bits: a 4-bit count would read 1 and 2.
        {"VerifyFlipsFarOverTheAllowance",
         {"--fault", "3:bitflips:1:4:17", "--set", kAllow2},
         {{3, "verify failed at block 1 page 4 (address 0x00001004)"}}},
        // Over the largest allowance, 16: more than a 4-bit count holds.
        {"VerifyFlipsOverTheLargestAllowance",
         {"--fault", "3:bitflips:1:4:17", "--set", "Error bits allowed in one page=16"},
         {{3, "verify failed at block 1 page 4 (address 0x00001004)"}}},
        {"VerifyFlipsFarFarOverTheAllowance",
         {"--fault", "3:bitflips:1:4:300", "--set", kAllow2},
         {{3, "verify failed at block 1 page 4 (address 0x00001004)"}}},
        {"VerifyFlipsWhereTheJobNeverGoes", {"--fault", "3:bitflips:900:4:40"}, {}},
        // The blank check covers every block the scheme may program: with
        // room for 1018 bad blocks that is the first 6, not the device.
        {"BlankCheckFlips",
         {"--fault", "3:bitflips:1:0:1", "--ops", "erase,blank", "--set", kSmallBlank},
         {{3, "blank check failed at block 1 page 0 (address 0x00001000)"}}},
        {"BlankCheckFlipsOnAFactoryBadBlock",
         {"--fault", "3:bitflips:2:0:1", "--ops", "erase,blank", "--set", kSmallBlank},
         {}},
        // Read compares nothing: the flipped bits reach the read file as
        // the device gives them, and the verify after it fails the socket.
        {"ReadFlipsThenVerify",
         {"--fault", "3:bitflips:1:0:5", "--ops", "erase,program,read,verify"},
         {{3, "verify failed at block 1 page 0 (address 0x00001000)"}},
         {},
         5},
        {"PageDoesNotStickCaughtByVerify",
         {"--fault", "3:prog-noop:1:5"},
         {{3, "verify failed at block 1 page 5 (address 0x00001005)"}}},
        {"PageDoesNotStickCaughtByVerifyAfterProgramming",
         {"--fault", "3:prog-noop:1:5", "--set", kVap, "--ops", "erase,program"},
         {{3, "verify failed at block 1 page 5 (address 0x00001005)"}}},
        {"PageDoesNotStickWhereTheJobNeverGoes",
         {"--fault", "3:prog-noop:900:5", "--set", kVap, "--ops", "erase,program,verify"},
         {}},
        {"StuckBusy", {"--fault", "3:stuck-busy"}, {{3, kStuck}}},
        {"WrongIdByte",
         {"--fault", "3:wrong-id:AD:F2:00:00"},
         {{3, "ID check failed (address 0x00000000), expected 0x00F1"}}},
        {"EmptySocket",
         {"--fault", "3:empty"},
         {{3, "ID check failed (address 0x00000000), expected 0x00AD"}}},
        // Factory bad blocks under "Skip Bad Blocks": skipped up to the
        // device's limit of 20; block 0 bad or one more fails the socket.
        {"TwentyFactoryBadBlocks", bad_blocks(4, 19), {}, range(4, 19)},
        {"TooManyFactoryBadBlocks",
         bad_blocks(4, 20),
         {{3, "To many bad blocks on Skt3, need:22 blocks (power-up)"}},
         range(4, 20)},
        {"FactoryBadBlock0", bad_blocks(0, 1), {{3, "Block 0 is bad on Skt3 (power-up)"}}, {0}},
        // Two sockets failing on neighbouring pages of the same run, each
        // under its own page.
        {"TwoSocketsOnDifferentPages",
         {"--fault", "1:program-fail:0:10", "--fault", "4:program-fail:0:11"},
         {{1, "program failed at block 0 page 10 (address 0x0000000A)"},
          {4, "program failed at block 0 page 11 (address 0x0000000B)"}}},
    };
}

void PrintTo(const Cell& c, std::ostream* os)
{
    *os << c.name;
}

class FaultTable : public NandjobRun, public ::testing::WithParamInterface<Cell> {};

bool has_op(const std::vector<std::string>& args, const char* op)
{
    for (size_t k = 0; k + 1 < args.size(); ++k)
        if (args[k] == "--ops")
            return args[k + 1].find(op) != std::string::npos;
    return std::string("erase,program,verify").find(op) != std::string::npos;
}

unsigned bit_difference(const Bytes& a, const Bytes& b)
{
    unsigned n = 0;
    for (size_t k = 0; k < a.size() && k < b.size(); ++k)
        for (unsigned v = a[k] ^ b[k]; v; v &= v - 1)
            ++n;
    return n;
}

TEST_P(FaultTable, FaultySocketAloneFailsAndSaysWhy)
{
    const Cell& c = GetParam();
    const Bytes image = image_make(kImageBlocks);
    file_put(at("image.bin"), image);
    std::vector<std::string> args = {"run",          "--image",  at("image.bin").string(),
                                     "--fpga",       FAULT_FPGA, "--out",
                                     out().string(), "--bad",    "2:1",
                                     "--bad",        "3:2",      "--bad",
                                     "4:1,3"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run(args);
    EXPECT_EQ(r.rc, c.failures.empty() ? 0 : 1) << r.out;

    std::set<unsigned> bad[5] = {kBad[0], kBad[1], kBad[2], kBad[3], kBad[4]};
    bad[3].insert(c.extraBad3.begin(), c.extraBad3.end());
    const bool programs = has_op(args, "program");
    for (int s = 1; s <= 4; ++s) {
        const std::string n = std::to_string(s);
        const Failure* f = nullptr;
        for (const Failure& x : c.failures)
            if (x.socket == s)
                f = &x;
        if (f) {
            EXPECT_HAS(r.out, "\nsocket " + n + ": fail: " + f->line);
            continue;
        }
        EXPECT_HAS(r.out, "\nsocket " + n + ": pass\n");
        // What landed on the device: the image where the skip rule puts
        // it, or erased blocks where the job did not program.
        const fs::path dump = out() / ("socket-" + n + ".bin");
        for (unsigned lb = 0; lb < kImageBlocks; ++lb) {
            const unsigned pb = skip_phys(lb, bad[s]);
            for (unsigned pg = 0; pg < kPages; ++pg) {
                const Bytes got = dump_page(dump, pb, pg);
                if (programs)
                    ASSERT_EQ(got, image_page(image, lb, pg))
                        << "socket " << s << " block " << pb << " page " << pg;
                else
                    ASSERT_TRUE(erased(got)) << "socket " << s << " block " << pb << " page " << pg;
            }
        }
    }
    if (c.readFlips) {
        // Socket 3's logical block 1 is its block 1: the read file is the
        // image but for the flipped bits of that page.
        const Bytes read = file_bytes(out() / "read-3.bin");
        ASSERT_EQ(read.size(), image.size());
        EXPECT_EQ(bit_difference(
                      Bytes(read.begin() + kBlockBytes, read.begin() + kBlockBytes + kPageBytes),
                      image_page(image, 1, 0)),
                  c.readFlips);
        EXPECT_EQ(bit_difference(read, image), c.readFlips) << "no other page differs";
    }
}

// Every other cell of the table (FAULT_HALF 0 or 1), so that two programs
// share each path's jobs.
std::vector<Cell> half_of_the_cells()
{
    std::vector<Cell> all = cells(), half;
    for (size_t k = FAULT_HALF; k < all.size(); k += 2)
        half.push_back(all[k]);
    return half;
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTable, ::testing::ValuesIn(half_of_the_cells()),
                         [](const ::testing::TestParamInfo<Cell>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
