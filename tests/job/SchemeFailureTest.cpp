// A socket a scheme fails is named by the line the scheme posted to the
// event log, whatever value its report carries; only a busy wait of the
// engine that timed out reads "timed out". Each row is a job in which one
// scheme fails socket 4 with one of the report values the schemes use.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "tests/job/NandjobProcess.h"

namespace {

using namespace job_test;

struct SchemeFailure {
    const char* name;
    std::string settings;           // the job's settings file; empty: none
    std::vector<std::string> args;  // after "run"; "@emp" is a dump the test makes
    unsigned image_blocks;
    const char* line;   // the scheme's event-log line, as the report shows it
    const char* first;  // the socket's reason when an earlier report failed it first; null: `line`
};

void PrintTo(const SchemeFailure& f, std::ostream* os)
{
    *os << f.name;
}

// QMP partitions: blocks 0-9 holding 8 image blocks, then `start` to `end`
// holding `length`; the other fourteen unused.
std::string qmp(unsigned start, unsigned end, unsigned length)
{
    std::string t = "QMP Partition 1 Start=0\nQMP Partition 1 End=9\nQMP Partition 1 Length=8\n";
    t += "QMP Partition 2 Start=" + std::to_string(start) +
         "\nQMP Partition 2 End=" + std::to_string(end) +
         "\nQMP Partition 2 Length=" + std::to_string(length) + "\n";
    for (int n = 3; n <= 16; ++n) {
        const std::string k = "QMP Partition " + std::to_string(n);
        t += k + " Start=0xFFFFFFFF\n" + k + " End=0xFFFFFFFF\n" + k + " Length=0\n";
    }
    return t;
}

// Blocks 0 and 1 of a device whose block 1 is marked in every spare byte:
// the EMP file system's mark (spare bytes 0, 1 and 5) as well as the
// device's.
Bytes emp_block1_bad()
{
    Bytes dump(2 * kBlockBytes, 0xFF);
    std::fill(dump.begin() + static_cast<std::ptrdiff_t>(kBlockBytes), dump.end(), 0x00);
    return dump;
}

class NandjobSchemeFailure : public NandjobRun,
                             public ::testing::WithParamInterface<SchemeFailure> {};

TEST_P(NandjobSchemeFailure, FinalLineNamesTheSchemesLine)
{
    const SchemeFailure& f = GetParam();
    file_put(at("image.bin"), image_make(f.image_blocks));
    file_put(at("emp.bin"), emp_block1_bad());
    std::vector<std::string> args = {"run",       "--image", at("image.bin").string(),
                                     "--sockets", "1,4",     "--ops",
                                     "erase",     "--out",   out().string()};
    if (!f.settings.empty()) {
        file_put(at("settings.txt"), Bytes(f.settings.begin(), f.settings.end()));
        args.insert(args.end(), {"--settings", at("settings.txt").string()});
    }
    for (std::string a : f.args) {
        const size_t p = a.find("@emp");
        if (p != std::string::npos)
            a.replace(p, 4, at("emp.bin").string());
        args.push_back(a);
    }
    const Outcome r = run(args);
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(file_text(out() / "events.log"), f.line);
    EXPECT_HAS(r.out, "\n  socket 4: " + std::string(f.line) + " (power-up)\n");
    EXPECT_HAS(r.out,
               "\nsocket 4: fail: " + std::string(f.first ? f.first : f.line) + " (power-up)\n");
    EXPECT_HAS(r.out, "\nsocket 1: pass\n");
    EXPECT_EQ(r.out.find("timed out"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Values, NandjobSchemeFailure,
    ::testing::Values(
        // 1: the kit's socket-fail report.
        SchemeFailure{"One",
                      qmp(10, 19, 6),
                      {"--scheme", "0x1A", "--bad", "4:3,4,6"},
                      14,
                      "Not enough blocks in partition 0 on SKT 4",
                      nullptr},
        // 0x5555: blocks 1020, 1021 and 1023 bad leave one of the four table blocks.
        SchemeFailure{"Imx27Table5555",
                      qmp(10, 19, 6),
                      {"--scheme", "0x10E", "--bad", "4:1020,1021,1023"},
                      14,
                      "Too many bad (3) blocks in BBTs reserved blocks on DUT4",
                      nullptr},
        // 0x4444: the last partition's top blocks, its table block, its in-place copies.
        SchemeFailure{"Imx25TopBlocks4444",
                      qmp(10, 1023, 4),
                      {"--scheme", "0xFC", "--bad", "4:1019,1020,1021,1022,1023"},
                      12,
                      "Too many bad (5) blocks in part 1 on DUT4",
                      nullptr},
        SchemeFailure{"ImxEccTable4444",
                      qmp(1016, 1023, 2),
                      {"--scheme", "0xAD", "--bad", "4:1018,1019,1020,1021,1022,1023"},
                      10,
                      "Too many bad (6) blocks in partition 1 on DUT4",
                      nullptr},
        SchemeFailure{"Imx35Table4444",
                      qmp(1016, 1023, 2),
                      {"--scheme", "0xDC", "--set", "BBT Enabled=0", "--bad", "4:1023"},
                      10,
                      "Too many bad (1) blocks in partition 1 on DUT4",
                      nullptr},
        SchemeFailure{
            "MeccInPlace4444",
            qmp(1020, 1023, 2),
            {"--scheme", "0xEA", "--set", "BBT Enabled=0", "--bad", "4:1020,1021,1022,1023"},
            10,
            "Too many bad (4) blocks in partition 1 on DUT4",
            nullptr},
        // 0xFF: a block the settings require good.
        SchemeFailure{"MbbsGoodBlockFF",
                      "ALG_MBBS: Partition 0 Start=0\nALG_MBBS: Partition 0 Length=6\nALG_MBBS: "
                      "Partition 0 Size=9\n"
                      "ALG_MBBS: Partition 1 Start=9\nALG_MBBS: Partition 1 Length=4\nALG_MBBS: "
                      "Partition 1 Size=8\n"
                      "bad block detection=2\nGood Block 0 number=5\n",
                      {"--scheme", "0xF9", "--bad", "4:5"},
                      10,
                      "Dut 0 found bad block at 5",
                      nullptr},
        // 0, as the engine's reset wait reports a time-out: the EMP file
        // system's own blocks, and the File System style's map block (after
        // the kit's report of block 0).
        SchemeFailure{"EmpBlockZero",
                      "",
                      {"--scheme", "0x92", "--load", "4:@emp"},
                      4,
                      "IFBS block of DUT1\tis bad",
                      nullptr},
        SchemeFailure{"FileSystemMapBlockZero",
                      "",
                      {"--scheme", "0x0B", "--bad", "4:0"},
                      4,
                      "Block 0 for map table is bad on DUT1.",
                      "Block 0 is bad on Skt4"},
        // Bad-block detection reports, 0 and 1.
        SchemeFailure{"UbootTableAreaDetect0",
                      qmp(10, 19, 6),
                      {"--scheme", "0xB8", "--bad", "4:1022"},
                      14,
                      "Device failed due to bad block in table area: skt:0 blkNum:1022",
                      nullptr},
        SchemeFailure{"MixedPartitionDetect1",
                      qmp(1020, 1023, 4) + "QMP Partition 2 Style=3\n",
                      {"--scheme", "0x9C", "--bad", "4:1,2,3"},
                      12,
                      "There are too many bad blocks(3) in partition#0 on DUT0, only #2 BB allowed",
                      nullptr}),
    [](const ::testing::TestParamInfo<SchemeFailure>& i) { return std::string(i.param.name); });

// The engine's reset wait times out on socket 3 with the report the EMP
// scheme makes for socket 4 (READ, address 0, value 0): socket 3 timed out,
// socket 4 has the scheme's line.
TEST_F(NandjobRun, BusyTimeOutBesideASchemesReportOfTheSameValue)
{
    file_put(at("image.bin"), image_make(4));
    file_put(at("emp.bin"), emp_block1_bad());
    const Outcome r = run({"run", "--scheme", "0x92", "--image", at("image.bin").string(), "--load",
                           "4:" + at("emp.bin").string(), "--fault", "3:stuck-busy", "--ops",
                           "erase", "--out", out().string()});
    EXPECT_EQ(r.rc, 1) << r.out;
    EXPECT_HAS(r.out,
               "\nsocket 3: fail: timed out: the device stayed busy in power-up at block 0 page 0 "
               "(address "
               "0x00000000)\n");
    EXPECT_HAS(r.out, "\nsocket 4: fail: IFBS block of DUT1\tis bad (power-up)\n");
    EXPECT_HAS(r.out, "\nsocket 1: pass\n");
    EXPECT_HAS(r.out, "\nsocket 2: pass\n");
}

}  // namespace
