// `nandjob run` as its users run it: a process with options, an exit status,
// lines on standard output and files in its output directory. Every job
// here uses a small image; the dumps are read back page by page.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "tests/job/NandjobProcess.h"

namespace {

using namespace job_test;

// Four devices with different factory bad blocks: every logical block lands
// on the socket's next good block, the bad blocks keep their marks, nothing
// is written past the image, and a read brings the image back from each.
class NandjobCleanJob : public NandjobRun, public ::testing::WithParamInterface<const char*> {};

TEST_P(NandjobCleanJob, PutsTheImageWhereTheSchemePutsIt) {
    const Bytes image = image_make(3);
    file_put(at("image.bin"), image);
    const std::set<unsigned> bad[5] = {{}, {}, {1}, {2}, {1, 3}};
    const Outcome r = run({"run", "--image", at("image.bin").string(), "--bad", "2:1", "--bad", "3:2", "--bad",
                           "4:1,3", "--ops", "erase,program,verify,read", "--fpga", GetParam(), "--out",
                           out().string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    for (int s = 1; s <= 4; ++s) {
        const std::string n = std::to_string(s);
        EXPECT_HAS(r.out, "socket " + n + ": pass");
        const fs::path dump = out() / ("socket-" + n + ".bin");
        ASSERT_EQ(fs::file_size(dump), kDeviceBytes) << dump;
        for (unsigned lb = 0; lb < 3; ++lb) {
            const unsigned pb = skip_phys(lb, bad[s]);
            for (unsigned pg = 0; pg < kPages; ++pg)
                ASSERT_EQ(dump_page(dump, pb, pg), image_page(image, lb, pg))
                    << "socket " << s << " logical " << lb << " on block " << pb << " page " << pg;
        }
        for (unsigned b : bad[s]) EXPECT_EQ(dump_page(dump, b, 0)[kDataBytes], 0x00) << "socket " << s << " block " << b;
        EXPECT_TRUE(erased(dump_page(dump, skip_phys(3, bad[s]), 0))) << "socket " << s;
        std::string list;
        for (unsigned b : bad[s]) list += std::to_string(b) + "\n";
        EXPECT_EQ(file_text(out() / ("socket-" + n + ".bad")), list) << "socket " << s;
        EXPECT_TRUE(file_bytes(out() / ("read-" + n + ".bin")) == image) << "socket " << s;
    }
    EXPECT_HAS(r.out, "Skt4 bad blocks= < 2> 1, 3,");
    EXPECT_HAS(r.out, "program      pass");
    EXPECT_HAS(file_text(out() / "events.log"), "Bad blocking scheme = Skip Bad Blocks\n");
}

// The same job on each FPGA: processor-driven, state machine, and fast mode
// with the pages taken from the mass-storage stream.
INSTANTIATE_TEST_SUITE_P(Fpga, NandjobCleanJob, ::testing::Values("standard", "accelerated", "fast"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// An injected program failure: that socket fails with the operation and
// the page's address, the other socket finishes with its image.
TEST_F(NandjobRun, ProgramFailureNamesSocketOperationAndAddress) {
    const Bytes image = image_make(2);
    file_put(at("image.bin"), image);
    const Outcome r = run({"run", "--image", at("image.bin").string(), "--sockets", "1,3", "--fault",
                           "3:program-fail:1:5", "--out", out().string()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out, "socket 3: fail: program failed at block 1 page 5 (address 0x00001005)");
    EXPECT_HAS(r.out, "socket 1: pass");
    EXPECT_FALSE(fs::exists(out() / "socket-2.bin"));
    const fs::path dump = out() / "socket-1.bin";
    for (unsigned pg = 0; pg < kPages; ++pg) ASSERT_EQ(dump_page(dump, 1, pg), image_page(image, 1, pg)) << pg;
}

// Without --image the job programs a generated image over the blocks the
// scheme programs: here "BB: max allowed" leaves Skip four of them. It is the
// same on every socket, with the mark byte erased, and ends there.
TEST_F(NandjobRun, GeneratedImageFillsTheSchemesBlocks) {
    {
        std::ofstream s(at("settings.txt"));
        s << "# job settings\n\nBB: max allowed = 1020\nError bits allowed in one page=0x3\n";
    }
    const Outcome r = run({"run", "--settings", at("settings.txt").string(), "--set",
                           "Error bits allowed in one page=2", "--sockets", "1,2", "--bad", "2:1", "--out",
                           out().string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_HAS(r.out, "image 4 blocks (generated)");
    EXPECT_HAS(file_text(out() / "events.log"), "Error bits allowed in one page=2\n");
    const fs::path d1 = out() / "socket-1.bin", d2 = out() / "socket-2.bin";
    for (unsigned lb = 0; lb < 4; ++lb) {
        for (unsigned pg = 0; pg < kPages; pg += 21) {
            const Bytes p1 = dump_page(d1, lb, pg);
            EXPECT_FALSE(erased(p1)) << lb << " " << pg;
            EXPECT_EQ(p1[kDataBytes], 0xFF) << lb << " " << pg;
            EXPECT_EQ(p1, dump_page(d2, skip_phys(lb, {1}), pg)) << lb << " " << pg;
        }
    }
    EXPECT_TRUE(erased(dump_page(d1, 4, 0)));
    EXPECT_TRUE(erased(dump_page(d2, 5, 0)));
}

// A program that reports pass but does not stick, on the job's only
// socket: the verify ends the job, and the socket's reason is the page that
// differs, not just the operation's result.
TEST_F(NandjobRun, LastSocketKeepsTheReportAsItsReason) {
    file_put(at("image.bin"), image_make(1));
    const Outcome r = run({"run", "--image", at("image.bin").string(), "--sockets", "2", "--fault",
                           "2:prog-noop:0:3", "--out", out().string()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out, "verify       verify failure (11)");
    EXPECT_HAS(r.out, "socket 2: fail: verify failed at block 0 page 3 (address 0x00000003)");
}

// A device started from a dump verifies; one left blank fails its verify
// with the first page that differs.
TEST_F(NandjobRun, LoadedDumpVerifiesAndBlankDeviceDoesNot) {
    const Bytes image = image_make(1);
    file_put(at("image.bin"), image);
    const Outcome r = run({"run", "--image", at("image.bin").string(), "--sockets", "1,2", "--load",
                           "1:" + at("image.bin").string(), "--ops", "verify", "--out", out().string()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out, "socket 1: pass");
    EXPECT_HAS(r.out, "socket 2: fail: verify failed at block 0 page 0");
    EXPECT_EQ(dump_page(out() / "socket-1.bin", 0, 9), image_page(image, 0, 9));
}

// A setting the module refuses: the job stops with the error report, which
// names its code, file, line and text, and the socket fails with it.
TEST_F(NandjobRun, ErrorReportStopsTheJob) {
    const Outcome r = run({"run", "--sockets", "4", "--set", "Verify Level=75", "--out", out().string()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out, "error report: code 553, file ");
    EXPECT_HAS(r.out, ": Unexpected setting for Verify Level");
    EXPECT_HAS(r.out, "socket 4: fail: job stopped: error 553");
    EXPECT_EQ(r.out.find("power-up"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(out() / "socket-4.bin"));
}

// The registry in order, one scheme a line: the ID in hex, then the name.
TEST_F(NandjobRun, SchemesListsTheRegistryInOrder) {
    const Outcome r = run({"schemes"});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out.rfind("0x00 None\n0x01 Skip Bad Blocks\n", 0), 0u) << r.out;
    size_t start = 0, lines = 0;
    while (start < r.out.size()) {
        const size_t end = r.out.find('\n', start);
        ASSERT_NE(end, std::string::npos) << r.out;
        const std::string line = r.out.substr(start, end - start);
        EXPECT_EQ(line.rfind("0x", 0), 0u) << line;
        EXPECT_NE(line.find(' '), std::string::npos) << line;
        EXPECT_EQ(line.find_first_not_of("0123456789ABCDEF", 2), line.find(' ')) << line;
        start = end + 1;
        ++lines;
    }
    EXPECT_GT(lines, 2u);
}

struct BadArgs {
    const char* name;
    std::vector<std::string> args;  // after "run"; "@half", "@five", "@big", "@bad-settings": files the test makes
    const char* message;
};

void PrintTo(const BadArgs& b, std::ostream* os) { *os << b.name; }

class NandjobBadArguments : public NandjobRun, public ::testing::WithParamInterface<BadArgs> {};

// Exit 2 with a message, and nothing written.
TEST_P(NandjobBadArguments, ExitTwoWithMessageAndWriteNothing) {
    file_put(at("half.bin"), Bytes(kPageBytes / 2, 0xFF));
    file_put(at("five.bin"), Bytes(5 * kBlockBytes, 0xFF));
    {
        std::ofstream(at("big.bin")).close();
        fs::resize_file(at("big.bin"), kDeviceBytes + kPageBytes);  // sparse
    }
    {
        std::ofstream s(at("bad-settings.txt"));
        s << "# fine\nno equals sign here\n";
    }
    std::vector<std::string> args = {"run", "--out", out().string()};
    for (std::string a : GetParam().args) {
        for (const char* file : {"half.bin", "five.bin", "big.bin", "bad-settings.txt"}) {
            const std::string key = "@" + std::string(file).substr(0, std::string(file).find('.'));
            const size_t p = a.find(key);
            if (p != std::string::npos) a.replace(p, key.size(), at(file).string());
        }
        args.push_back(a);
    }
    const Outcome r = run(args);
    EXPECT_EQ(r.rc, 2) << r.out;
    EXPECT_HAS(r.out, GetParam().message);
    EXPECT_FALSE(fs::exists(out())) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NandjobBadArguments,
    ::testing::Values(
        BadArgs{"UnknownOption", {"--frobnicate"}, "--frobnicate"},
        BadArgs{"SocketOutOfRange", {"--bad", "5:1"}, "--bad: socket '5' is not 1, 2, 3 or 4"},
        BadArgs{"BlockOutOfRange", {"--bad", "2:1024"}, "--bad: block '1024' is not a number below 1024"},
        BadArgs{"BadOnEmptySocket", {"--sockets", "1,2", "--bad", "3:4"}, "--bad: socket 3 holds no device"},
        BadArgs{"UnknownFault", {"--fault", "1:melts"}, "--fault: unknown kind 'melts'"},
        BadArgs{"FaultArguments", {"--fault", "1:program-fail:3"}, "program-fail takes B:P"},
        BadArgs{"PageOutOfRange", {"--fault", "1:bitflips:3:64:1"}, "page '64' is not a number below 64"},
        BadArgs{"WrongIdNotHex", {"--fault", "2:wrong-id:AD:G1:00:00"}, "'G1' is not a hex byte"},
        BadArgs{"UnknownOperation", {"--ops", "erase,burn"}, "--ops: unknown operation 'burn'"},
        BadArgs{"UnknownFpga", {"--fpga", "quantum"}, "--fpga: 'quantum' is not standard, accelerated or fast"},
        BadArgs{"UnknownScheme", {"--scheme", "0x7777"}, "no scheme with ID 0x7777 is registered"},
        BadArgs{"SchemeNotANumber", {"--scheme", "skip"}, "--scheme: 'skip' is not a number"},
        BadArgs{"SettingWithoutValue", {"--set", "Verify Level"}, "is not NAME=VALUE"},
        BadArgs{"SettingTooLarge", {"--set", "Verify Level=4294967296"}, "does not fit in 32 bits"},
        BadArgs{"SettingsFileLine", {"--settings", "@bad-settings"}, "line 2: setting 'no equals sign here' is not NAME=VALUE"},
        BadArgs{"SettingsFileMissing", {"--settings", "/nonexistent/settings"}, "--settings: cannot read"},
        BadArgs{"ImageMissing", {"--image", "/nonexistent/image.bin"}, "--image: cannot read"},
        BadArgs{"ImageNotWholePages", {"--image", "@half"}, "is not a whole number of 2112-byte pages"},
        BadArgs{"ImageLargerThanDevice", {"--image", "@big"}, "more than the device's 138412032"},
        BadArgs{"ImageLargerThanTheSchemesBlocks", {"--set", "BB: max allowed=1020", "--image", "@five"},
                "holds 5 blocks; the scheme programs 4"},
        BadArgs{"LoadLargerThanDevice", {"--load", "2:@big"}, "--load:"},
        BadArgs{"NoSocket", {"--sockets", ""}, "--sockets"}),
    [](const ::testing::TestParamInfo<BadArgs>& i) { return std::string(i.param.name); });

}  // namespace
