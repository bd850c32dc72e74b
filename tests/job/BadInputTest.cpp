// Bad input never runs a job the user did not ask for: an empty option value,
// an output directory that cannot take files, a file of the wrong size or a
// settings file with a broken line ends with exit 2 and one line that names
// the option or file, before anything runs, and leaves the output directory
// as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/job/NandjobProcess.h"

namespace {

using namespace job_test;

struct BadInput {
    const char* name;
    // After "run"; "@name" stands for the file or directory `name` of the
    // test's work directory. Without an --out of its own a case writes into
    // "@out", which holds the results of an earlier job.
    std::vector<std::string> args;
    const char* message;
};

void PrintTo(const BadInput& b, std::ostream* os)
{
    *os << b.name;
}

class NandjobBadInput : public NandjobRun, public ::testing::WithParamInterface<BadInput> {
protected:
    void files_make()
    {
        file_put(at("empty.bin"), {});
        file_put(at("half.bin"), Bytes(kPageBytes / 2, 0xFF));
        file_put(at("page-and-a-byte.bin"), Bytes(kPageBytes + 1, 0xFF));
        fs::create_directories(at("dir"));
        file_put(at("file"), Bytes{'x'});
        text_put("bom-bad.txt", "\xEF\xBB\xBFno equals sign\n");
        std::string nul = "Verify Level=1\nBB: max";
        nul += '\0';
        text_put("nul.txt", nul + " allowed=1020\n");
        text_put("crlf-bad.txt", "Verify Level=1\r\n\r\nno equals sign\r\n");
        text_put("long-value.txt",
                 "# a runaway value\nVerify Level=" + std::string(1000000, '7') + "\n");
        text_put("long-line.txt", std::string(1000000, 'x') + "\n");
        fs::create_directories(out());
        text_put("out/keep.txt", "results of an earlier job\n");
    }
    void text_put(const std::string& name, const std::string& text)
    {
        file_put(at(name), Bytes(text.begin(), text.end()));
    }
    // "@name" or "S:@name", the name up to a '/'.
    std::string expand(const std::string& a) const
    {
        const size_t p = a.find('@');
        if (p == std::string::npos || (p > 0 && a[p - 1] != ':') || p + 1 == a.size())
            return a;
        const size_t slash = a.find('/', p);
        const std::string name =
            a.substr(p + 1, slash == std::string::npos ? std::string::npos : slash - p - 1);
        return a.substr(0, p) + at(name).string() +
               (slash == std::string::npos ? "" : a.substr(slash));
    }
};

TEST_P(NandjobBadInput, ExitTwoWithOneLineNamingItAndTheOutputUntouched)
{
    files_make();
    std::vector<std::string> args = {"run"};
    bool own_out = false;
    for (const std::string& a : GetParam().args) {
        own_out = own_out || a == "--out";
        args.push_back(expand(a));
    }
    if (!own_out) {
        args.push_back("--out");
        args.push_back(out().string());
    }
    const Outcome r = run(args);
    EXPECT_EQ(r.rc, 2) << r.out;
    std::string message = GetParam().message;
    const size_t at_sign = message.find('@');
    if (at_sign != std::string::npos) {
        const size_t end = message.find_first_of(" :", at_sign);
        message.replace(at_sign, end - at_sign, expand(message.substr(at_sign, end - at_sign)));
    }
    EXPECT_HAS(r.out, message);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    EXPECT_LT(r.out.size(), 400u) << r.out.substr(0, 400);
    // The earlier job's results as they were, and nothing beside them.
    std::vector<std::string> entries;
    for (const auto& e : fs::directory_iterator(out()))
        entries.push_back(e.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"keep.txt"});
    EXPECT_EQ(file_text(out() / "keep.txt"), "results of an earlier job\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NandjobBadInput,
    ::testing::Values(
        // An empty value is a value: the default would be a job nobody asked for.
        BadInput{"EmptyImage", {"--image", ""}, "nandjob: --image: empty value"},
        BadInput{"EmptySettings", {"--settings", ""}, "nandjob: --settings: empty value"},
        BadInput{"EmptyScheme", {"--scheme", ""}, "nandjob: --scheme: empty value"},
        BadInput{
            "EmptySet", {"--set", "Verify Level=1", "--set", ""}, "nandjob: --set: empty value"},
        BadInput{"EmptySockets", {"--sockets", ""}, "nandjob: --sockets: empty value"},
        BadInput{"EmptyOps", {"--ops", ""}, "nandjob: --ops: empty value"},
        BadInput{"EmptyFpga", {"--fpga", ""}, "nandjob: --fpga: empty value"},
        BadInput{"EmptyBad", {"--bad", "2:5", "--bad", ""}, "nandjob: --bad: empty value"},
        BadInput{"EmptyFault", {"--fault", ""}, "nandjob: --fault: empty value"},
        BadInput{"EmptyLoad", {"--load", ""}, "nandjob: --load: empty value"},
        BadInput{"EmptyOut", {"--out", "", "--sockets", "1"}, "nandjob: --out: empty value"},
        BadInput{"OutGivenTwice",
                 {"--out", "@out", "--out", "@dir"},
                 "nandjob: --out: At Most 1 required but received 2"},
        // Output directories that cannot take the results.
        BadInput{
            "OutIsAFile", {"--out", "@file", "--sockets", "1"}, "--out: @file is not a directory"},
        BadInput{"OutUnderAFile",
                 {"--out", "@file/sub", "--sockets", "1"},
                 "--out: cannot write into @file/sub: "},
        BadInput{"OutInProc",
                 {"--out", "/proc/nandjob-out", "--sockets", "1"},
                 "--out: cannot write into /proc/nandjob-out: "},
        BadInput{"OutExistsButUnwritable",
                 {"--out", "/proc/1", "--sockets", "1"},
                 "--out: cannot write into /proc/1: "},
        // Images and dumps that are not whole pages.
        BadInput{"ImageEmpty", {"--image", "@empty.bin"}, "--image: @empty.bin is empty"},
        BadInput{"ImageIsADirectory", {"--image", "@dir"}, "--image: @dir is a directory"},
        BadInput{"ImageAByteOverAPage",
                 {"--image", "@page-and-a-byte.bin"},
                 "--image: @page-and-a-byte.bin is not a whole number of 2112-byte pages"},
        BadInput{"DumpEmpty", {"--load", "3:@empty.bin"}, "--load: @empty.bin is empty"},
        BadInput{"DumpHalfAPage",
                 {"--load", "3:@half.bin"},
                 "--load: @half.bin is not a whole number of 2112-byte pages"},
        BadInput{"DumpIsADirectory", {"--load", "3:@dir"}, "--load: @dir is a directory"},
        // Settings files: the mark and CR LF are read through, a NUL is not.
        BadInput{"SettingsWithMark",
                 {"--settings", "@bom-bad.txt"},
                 "@bom-bad.txt line 1: setting 'no equals sign' is not NAME=VALUE"},
        BadInput{"SettingsWithNul",
                 {"--settings", "@nul.txt"},
                 "--settings: @nul.txt line 2: holds a NUL byte"},
        BadInput{"SettingsWithCrLf",
                 {"--settings", "@crlf-bad.txt"},
                 "@crlf-bad.txt line 3: setting 'no equals sign' is not NAME=VALUE"},
        BadInput{"SettingsLongValue",
                 {"--settings", "@long-value.txt"},
                 "@long-value.txt line 2: setting 'Verify Level': "
                 "'7777777777777777777777777777777777777777...' "
                 "(1000000 characters) does not fit in 32 bits"},
        BadInput{"SettingsLongLine",
                 {"--settings", "@long-line.txt"},
                 "@long-line.txt line 1: setting 'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...' "
                 "(1000000 characters) is not NAME=VALUE"},
        BadInput{"SettingsIsADirectory", {"--settings", "@dir"}, "--settings: @dir is a directory"},
        BadInput{"LongSetValue",
                 {"--set", "Verify Level=" + std::string(100000, '9')},
                 "setting 'Verify Level': '9999999999999999999999999999999999999999...' (100000 "
                 "characters) "
                 "does not fit in 32 bits"}),
    [](const ::testing::TestParamInfo<BadInput>& i) { return std::string(i.param.name); });

// A byte-order mark and CR LF line ends are read through: the first setting
// still counts ("BB: max allowed" leaves Skip four blocks to program).
TEST_F(NandjobRun, SettingsFileWithMarkAndCrLfIsRead)
{
    const std::string text =
        "\xEF\xBB\xBF"
        "BB: max allowed = 1020\r\n# a note\r\n\r\n";
    file_put(at("settings.txt"), Bytes(text.begin(), text.end()));
    const Outcome r = run({"run", "--settings", at("settings.txt").string(), "--sockets", "2",
                           "--out", out().string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_HAS(r.out, "image 4 blocks (generated)");
}

// "Skip Kelto" with its ninth partition ending one block past the device:
// refused at initialize with the setting's name, before power-up, and the
// device stays erased.
TEST_F(NandjobRun, SchemeSettingPastTheDeviceStopsBeforePowerUp)
{
    std::string text;
    for (unsigned n = 1; n <= 9; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        text += p + " Start=" + std::to_string(10 * n - 9) + "\n" + p +
                " End=" + std::to_string(n == 9 ? 1024 : 10 * n) + "\n" + p + " Length=2\n";
    }
    file_put(at("kelto.txt"), Bytes(text.begin(), text.end()));
    const Outcome r = run({"run", "--scheme", "0x10B", "--settings", at("kelto.txt").string(),
                           "--sockets", "3", "--out", out().string()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out, "error report: code 553, file BBMgr_Skip_Kelto, line ");
    EXPECT_HAS(r.out, ": Parameter out of range: QMP Partition 9 End\n");
    EXPECT_HAS(r.out, "socket 3: fail: job stopped: error 553");
    EXPECT_EQ(r.out.find("power-up"), std::string::npos) << r.out;
    for (unsigned b : {0u, 1u, 2u, 81u})
        EXPECT_TRUE(erased(dump_page(out() / "socket-3.bin", b, 0))) << "block " << b;
}

// A write that fails at the end (here a file-size limit stands for a full
// disk) names the file and exits 1; the job itself passed.
TEST_F(NandjobRun, WriteFailingAtTheEndNamesTheFile)
{
    const Outcome r =
        run({"run", "--set", "BB: max allowed=1022", "--sockets", "1", "--out", out().string()},
            "ulimit -f 2048; trap '' XFSZ; ");
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out, "socket 1: pass");
    EXPECT_HAS(r.out, "nandjob: cannot write " + (out() / "socket-1.bin").string());
    EXPECT_EQ(r.out.find("results in"), std::string::npos) << r.out;
}

}  // namespace
