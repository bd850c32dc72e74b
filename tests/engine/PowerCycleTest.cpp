// Whole power-up / power-down cycles on the simulated programmer: supplies,
// ID checks, the factory bad-block scan, the scheme's notifications, marking
// and filling bad blocks, and the consistency check at power-down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/SimHost.h"
#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

const std::array<std::vector<u32>, MAX_SOCKET_NUM> kFactoryBad = {{
    {3, 100},    // DUT 0, socket 4
    {3},         // DUT 1, socket 3
    {},          // DUT 2, socket 2
    {512, 1023}  // DUT 3, socket 1
}};

class PowerCycle : public EngineJob, public ::testing::WithParamInterface<u32> {};

// None and Skip see the same devices the same way.
TEST_P(PowerCycle, ReadsEachSocketsFactoryBadBlocksAndSwitchesSuppliesInOrder)
{
    factory_bad(kFactoryBad);
    start(GetParam());
    host().calls_clear();
    m_alg->PowerUp();

    EXPECT_TRUE(host().miscompares().empty());
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    std::vector<std::pair<u32, u8>> bad;
    for (u32 b = 0; b < 1024; ++b)
        if (info[b])
            bad.emplace_back(b, info[b]);
    const std::vector<std::pair<u32, u8>> want = {{3, 0x3}, {100, 0x1}, {512, 0x8}, {1023, 0x8}};
    EXPECT_EQ(bad, want);
    EXPECT_TRUE(logged("Skt4 bad blocks= < 2> 3, 100,"));
    EXPECT_TRUE(logged("Skt3 bad blocks= < 1> 3,"));
    EXPECT_TRUE(logged("Skt2 bad blocks= < 0>"));
    EXPECT_TRUE(logged("Skt1 bad blocks= < 2> 512, 1023,"));
    EXPECT_EQ(host().scan_done(), 1);

    const std::vector<std::string> supplies = calls_of("Supply");
    const std::vector<std::string> on = {"SupplyASet(330,0)", "SupplyCSet(300,0)",
                                         "SupplyBSet(800,1)"};
    EXPECT_EQ(supplies, on);
    EXPECT_EQ(host().power_state(), 1);
    EXPECT_EQ(host().pin_level(PIN_WP), 1);  // write protect released

    host().calls_clear();
    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
    const std::vector<std::string> off = {"SupplyASet(0,0)", "SupplyBSet(0,0)", "SupplyCSet(0,1)"};
    EXPECT_EQ(calls_of("Supply"), off);
    EXPECT_EQ(host().power_state(), 0);
    EXPECT_EQ(host().pin_level(PIN_WP), 0);
    // Reading marks writes nothing.
    EXPECT_EQ(prog().counters().programs, 0u);
    EXPECT_EQ(prog().counters().erases, 0u);
}

INSTANTIATE_TEST_SUITE_P(NoneAndSkip, PowerCycle, ::testing::Values(0u, 1u));

TEST_F(EngineJob, SchemeHearsOfTheBadBlocksInTheFixedOrder)
{
    dev(0).mark_bad(3);
    dev(2).mark_bad(3);
    dev(1).mark_bad(7);
    start(kRecorderId);
    m_alg->PowerUp();
    const std::vector<std::string> up = {
        "GetBlocksToMarkBad", "NewDevicesNotify",  "ReportBadBlock(0x5,3)", "ReportBadBlock(0x2,7)",
        "ReportBackBadBlock", "PostBadBlockInfo", "BadBlocksReadNotify"};
    EXPECT_EQ(recorder().calls, up);
    recorder().calls.clear();
    m_alg->PowerDown();
    EXPECT_EQ(recorder().calls, std::vector<std::string>{"CleanUpGetBlocksToMarkBad"});
}

struct IdCase {
    const char* name;
    std::vector<std::vector<u8>> ids;  // per DUT, empty = the device's own
    std::vector<Report> reports;
    std::vector<std::string> lines;
};

class IdMismatch : public EngineJob, public ::testing::WithParamInterface<IdCase> {};

// A socket with a wrong ID fails alone; the others are read and reported.
TEST_P(IdMismatch, FailsOnlyTheMismatchingSockets)
{
    const IdCase& c = GetParam();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        if (!c.ids[i].empty())
            dev(i).id_set(c.ids[i]);
    factory_bad({{{9}, {9}, {9}, {9}}});
    start(1);
    m_alg->PowerUp();
    ExpectReports(host().miscompares(), c.reports);
    for (const auto& l : c.lines)
        EXPECT_TRUE(logged(l)) << l;

    u8 failed = 0;
    for (const auto& r : c.reports)
        failed |= r.mask;
    EXPECT_EQ(m_engine->PrimaryBadBlockInfoGet()[9], 0xF & ~failed);
    EXPECT_TRUE(m_module.flash_algorithm()->IDCheck());
    EXPECT_EQ(host().miscompares().size(), c.reports.size());  // nobody reported twice
    m_alg->PowerDown();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdMismatch,
    ::testing::Values(
        IdCase{"SecondByte",
               {{}, {0xAD, 0xF2}, {}, {}},
               {{AlgorithmTypes::IDCHECK, 0x2, 0, 0xF1}},
               {"StdNand::IDCheckLoop(): failed on socket(s): 3, "}},
        // The second byte is still checked on the sockets that passed the
        // first, in the same read.
        IdCase{"FirstOnOneSecondOnAnother",
               {{0xAC, 0xF1}, {}, {0xAD, 0xF2}, {}},
               {{AlgorithmTypes::IDCHECK, 0x1, 0, 0xAD}, {AlgorithmTypes::IDCHECK, 0x4, 0, 0xF1}},
               {"StdNand::IDCheckLoop(): failed on socket(s): 4, ",
                "StdNand::IDCheckLoop(): failed on socket(s): 2, "}}),
    [](const ::testing::TestParamInfo<IdCase>& i) { return std::string(i.param.name); });

// The extra ID words follow the two ID bytes in the device's order; a
// socket whose fourth byte differs fails with the word's own address.
TEST_F(EngineJob, IdCheckComparesTheExtraIdWords)
{
    dev(0).id_set({0xAD, 0xF1, 0x80, 0x1C});
    host().feature_set("extra ID: check extra IDs", 2);
    host().feature_set("extra ID: 1th ID value", 0x80);
    host().feature_set("extra ID: 2th ID value", 0x1D);
    start(1);
    EXPECT_TRUE(logged("check #2 extra IDs: _0x80_0x1D"));
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());  // the loop checks two bytes only
    EXPECT_TRUE(flash().IDCheck());
    ExpectReports(host().miscompares(), {{AlgorithmTypes::IDCHECK, 0x1, 0xED01, 0x1D}});
    m_alg->PowerDown();
}

TEST_F(EngineJob, EmptySocketTakesNoPart)
{
    prog().socket_empty(2);
    host().sockets_set(0xB);
    factory_bad({{{4}, {4}, {}, {4}}});
    start(1);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(m_engine->PrimaryBadBlockInfoGet()[4], 0xB);
    EXPECT_TRUE(logged("Skt2 bad blocks= <disabled> "));
    EXPECT_TRUE(m_module.flash_algorithm()->IDCheck());
    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
}

// A busy time-out is a socket failure: reported with READ and the address
// (block << 12 | page, without the column), and the job goes on.
TEST_F(EngineJob, BusyDeviceIsReportedAndLeftBehind)
{
    dev(3).faults().stuck_busy = true;         // busy from the first reset on
    dev(1).timing().read_ns = 1000000000ull;  // every page read outlasts the polls
    factory_bad({{{6}, {}, {6}, {}}});
    start(1);
    m_alg->PowerUp();
    ExpectReports(host().miscompares(),
                  {{AlgorithmTypes::READ, 0x8, 0, 0}, {AlgorithmTypes::READ, 0x2, 0, 0}});
    EXPECT_EQ(m_engine->PrimaryBadBlockInfoGet()[6], 0x5);
    m_alg->PowerDown();
    EXPECT_EQ(host().miscompares().size(), 2u);
}

struct MarkChangeCase {
    const char* name;
    bool check;  // "Check BB Marker In DataFile"
};

class MarkChange : public EngineJob, public ::testing::WithParamInterface<MarkChangeCase> {};

TEST_P(MarkChange, BetweenPowerUpAndDownIsAnInconsistency)
{
    dev(1).mark_bad(2);
    if (!GetParam().check)
        host().feature_set("Check BB Marker In DataFile", 0);
    start(1);
    m_alg->PowerUp();
    dev(0).mark_bad(7);
    m_alg->PowerDown();
    const std::string line = "Inconsistent Bad Block Info: Block 7 was 0x0, now it's 0x1\n";
    if (GetParam().check) {
        ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 0}});
        EXPECT_TRUE(logged(line));
    } else {
        EXPECT_TRUE(host().miscompares().empty());
        EXPECT_FALSE(logged(line));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, MarkChange,
                         ::testing::Values(MarkChangeCase{"CheckOn", true},
                                           MarkChangeCase{"CheckOff", false}),
                         [](const ::testing::TestParamInfo<MarkChangeCase>& i) {
                             return std::string(i.param.name);
                         });

// The scheme lists blocks to mark: with answer 0 the engine writes them on
// the listed socket only, leaving blocks already bad there alone; either
// way they count as bad at power-up and power-down agrees.
TEST_F(EngineJob, MarksTheSchemesBlocksOnTheirSocketsOnly)
{
    dev(1).mark_bad(3);
    recorder().mark_answer = 0;
    recorder().mark_lists[1] = {40, 3};
    recorder().mark_lists[3] = {41};
    start(kRecorderId);
    m_alg->PowerUp();
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    EXPECT_EQ(info[40], 0x2);
    EXPECT_EQ(info[41], 0x8);
    EXPECT_EQ(info[3], 0x2);
    const std::vector<u8> factory3 = dev(1).page(3, 0);

    prog().counters_reset();
    m_engine->WriteNewBadBlocks();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(prog().counters().programs, 4u);  // two pages on two sockets
    for (u32 pg = 0; pg < 2; ++pg) {
        std::vector<u8> want(2112, 0xFF);
        want[2048] = 0x00;
        EXPECT_EQ(dev(1).page(40, pg), want) << "DUT 1 block 40 page " << pg;
        EXPECT_EQ(dev(3).page(41, pg), want) << "DUT 3 block 41 page " << pg;
        for (int i : {0, 2, 3})
            EXPECT_TRUE(dev(i).page_erased(40, pg)) << "DUT " << i << " page " << pg;
    }
    EXPECT_EQ(dev(1).page(3, 0), factory3);
    EXPECT_EQ(host().enabled_dut_mask(), 0xF);  // every socket back on

    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
}

TEST_F(EngineJob, FillsInitialBadBlocksWithZerosWhereTheyAreBad)
{
    dev(0).mark_bad(5);
    dev(2).mark_bad(8);
    host().feature_set("Fill00 to Initial BB", 1);
    start(1);
    m_alg->PowerUp();
    const std::vector<u8> zeros(2112, 0x00);
    for (u32 pg = 0; pg < 2; ++pg) {
        EXPECT_EQ(dev(0).page(5, pg), zeros) << "page " << pg;
        EXPECT_EQ(dev(2).page(8, pg), zeros) << "page " << pg;
        for (int i : {1, 2, 3})
            EXPECT_TRUE(dev(i).page_erased(5, pg)) << "DUT " << i << " page " << pg;
    }
    EXPECT_EQ(prog().counters().programs, 4u);
    EXPECT_EQ(m_engine->PrimaryBadBlockInfoGet()[5], 0x1);
    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
}

struct SettingCase {
    const char* name;
    const char* feature;
    u32 value;
    int job_type;
    const char* message;
};

class BadSetting : public EngineJob, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(BadSetting, FailsInitialize)
{
    const SettingCase& c = GetParam();
    host().feature_set("Bad block handling type", 1);
    host().feature_set(c.feature, c.value);
    host().job_type_set(c.job_type);
    m_alg = m_module.start(&host());
    ASSERT_NE(m_alg, nullptr);
    try {
        m_alg->Initialize();
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadSetting,
    ::testing::Values(
        SettingCase{"VerifyLevel75", "Verify Level", 75, 1, "Unexpected setting for Verify Level"},
        SettingCase{"VerifyAfterProgramming2", "Verify After Programming", 2, 1,
                    "Unexpected setting for Verify After Programming"},
        SettingCase{"ErrorBits17", "Error bits allowed in one page", 17, 1,
                    "Error bits allowed in one page exceeds maximum of 16"},
        SettingCase{"Fill00OutsideProgramJob", "Fill00 to Initial BB", 1, 2,
                    "\"Fill00 to Initial BB\" can only be used in Program Job"}),
    [](const ::testing::TestParamInfo<SettingCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace engine_test
