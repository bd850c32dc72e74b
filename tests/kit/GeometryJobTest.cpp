// The job fixture on every geometry of its table: the plain skip scheme's
// placement on each socket's good blocks, both data modes, the recording
// scheme's knobs, and the invariants failing a placement that breaks them.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/GeometryJob.h"

namespace kit_test {
namespace {

using engine_test::recorder;

// Under the skip rule, with these factory bad blocks, logical blocks 0-3
// land on (worked by hand):
const BadLists kBad = {{{1}, {2}, {}, {1, 3}}};
const u32 kLanded[MAX_SOCKET_NUM][4] = {{0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 3}, {0, 2, 4, 5}};

class OnEachGeometry : public GeometryJob, public ::testing::WithParamInterface<TestGeometry> {};

TEST_P(OnEachGeometry, SkipPlacesTheImageOnEachSocketsGoodBlocks)
{
    geometry_use(GetParam());
    factory_bad(kBad);
    window_make(0, 4);
    power_up(0x1);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const u32 last = geo().pages_per_block - 1;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 4; ++lb)
            for (u32 pg : {0u, last / 2, last})
                ASSERT_EQ(dev_page(i, kLanded[i][lb], pg), window_page(lb, pg))
                    << "DUT " << i << " logical " << lb << " page " << pg;
        EXPECT_TRUE(dev(i).page_erased(kLanded[i][3] + 1, 0)) << "DUT " << i;
    }
    EXPECT_TRUE(host().miscompares().empty());
}

TEST_P(OnEachGeometry, PerSocketPagesReachTheirOwnSocket)
{
    geometry_use(GetParam());
    factory_bad(kBad);
    window_make(0, 3);
    recorder().per_dut_blk = 1;
    recorder().null_dut = 2;
    recorder().null_page = 3;
    power_up(engine_test::kRecorderId);
    EXPECT_EQ(program(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 pg = 0; pg < geo().pages_per_block; pg += 3) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " page " << pg);
            const u32 pb = kLanded[i][1];
            if (i == 2 && pg == 3) {
                EXPECT_TRUE(dev(i).page_erased(pb, pg));
                continue;
            }
            Bytes want = window_page(1, pg);
            want[0] = static_cast<u8>(0xD0 + i);
            ASSERT_EQ(dev_page(i, pb, pg), want);
            ASSERT_EQ(dev_page(i, kLanded[i][2], pg), window_page(2, pg));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, OnEachGeometry, ::testing::ValuesIn(Geometries()),
                         [](const ::testing::TestParamInfo<TestGeometry>& i) {
                             return std::string(i.param.name);
                         });

// The knobs of the recording scheme, for the engine's side of the answers
// later schemes give.
class RecorderKnobs : public GeometryJob {};

TEST_F(RecorderKnobs, FillBadBlocksWithZerosOnTheFirstProgram)
{
    factory_bad(kBad);
    window_make(0, 2);
    recorder().fill_zeros = true;
    power_up(engine_test::kRecorderId);
    EXPECT_EQ(program(), 0);
    const Bytes zeros(geo().page_bytes(), 0x00);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 b : kBad[i])
            for (u32 pg = 0; pg < 2; ++pg)
                EXPECT_EQ(dev_page(i, b, pg), zeros) << "DUT " << i << " block " << b;
        // Where the block is good, it is not filled.
        if (i == 2) {
            EXPECT_FALSE(dev_page(i, 1, 0) == zeros);
        }
    }
}

// A scheme that disturbs the blank check has it ask the scheme for each
// logical block's first page: a socket given no buffer for it is not
// checked in that block, the others are, by logical address.
TEST_F(RecorderKnobs, DisturbedBlankCheckLooksAtTheSchemesPages)
{
    factory_bad(kBad);
    recorder().disturb_blank = true;
    recorder().per_dut_blk = 1;
    recorder().null_dut = 0;
    recorder().null_page = 0;
    rt::debug_clear();
    power_up(engine_test::kRecorderId);
    EXPECT_NE(rt::debug_text().find("BBMDisturbBlankCheck return true, Please note it might not "
                                    "work properly while multi-die supportted!\n"),
              std::string::npos);
    select_only(sim::SimHost::SELECT_MAP_PROGRAM, {0, 1, 2, 3});
    const Bytes zeros(geo().page_bytes(), 0x00);
    for (int i : {0, 1})
        dev(i).page_set(kLanded[i][1], 4, zeros);  // logical block 1, page 4
    EXPECT_EQ(flash().BlankCheck(), OP_PASS);
    engine_test::ExpectReports(host().miscompares(),
                               {{AlgorithmTypes::BLANKCHECK, 0x2, 1u << 12 | 4, 0xFFFF}});
}

// The scheme's per-sector allowance lowers the job's page allowance: with
// four bits allowed in a page and one by the scheme, two flipped bits fail
// the page and one does not.
TEST_F(RecorderKnobs, PerSectorAllowanceLowersThePageAllowance)
{
    rebuild(sim::FpgaKind::accelerated());
    host().feature_set("Error bits allowed in one page", 4);
    factory_bad(kBad);
    window_make(0, 2);
    recorder().bits_per_sector = 1;
    power_up(engine_test::kRecorderId);
    EXPECT_EQ(program(), 0);
    dev(3).faults().read_flips_pages[{kLanded[3][1], 6}] = 2;
    dev(0).faults().read_flips_pages[{kLanded[0][0], 9}] = 1;
    EXPECT_EQ(verify(), 0);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12 | 6);
}

// The scheme's per-block allowance counts the flipped bits of all a block's
// pages: two pages of two bits each pass a page allowance of four but use
// up a block budget of three; one page of two bits stays within it.
TEST_F(RecorderKnobs, PerBlockAllowanceCountsAllTheBlocksPages)
{
    rebuild(sim::FpgaKind::accelerated());
    host().feature_set("Error bits allowed in one page", 4);
    factory_bad(kBad);
    window_make(0, 2);
    recorder().bits_per_block = 3;
    power_up(engine_test::kRecorderId);
    EXPECT_EQ(program(), 0);
    dev(1).faults().read_flips_pages[{kLanded[1][1], 5}] = 2;
    dev(1).faults().read_flips_pages[{kLanded[1][1], 6}] = 2;
    dev(2).faults().read_flips_pages[{kLanded[2][1], 6}] = 2;
    EXPECT_EQ(verify(), 0);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12 | 6);
}

// A scheme that puts logical block 2 on logical block 1's place and
// logical block 3 on a block listed bad.
constexpr u32 kMisplaceId = 0x7E1;
class Misplacer : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<Misplacer>(p); }
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        BBMgr_Skip::BlockNumTranslate(blk == 2 ? 1 : blk, phys);
        if (blk == 3)
            phys[3] = 3;  // listed bad on DUT 3
    }
};

TEST_F(GeometryJob, InvariantsFailAWrongPlacement)
{
    factory_bad(kBad);
    window_make(0, 4);
    power_up(kMisplaceId);
    const auto before = [this] {
        std::array<std::map<u32, u32>, MAX_SOCKET_NUM> ops;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            for (u32 b = 0; b < geo().blocks; ++b)
                if (u32 n = dev(s).block_ops(b))
                    ops[s][b] = n;
        return ops;
    }();
    host().current_op_set(3);
    static_cast<AlgImagePaging*>(m_engine)->Program(m_window);
    JobFacts f = facts_now();
    f.ops_before = before;
    f.checked = 0xF;
    const std::vector<std::string> found = InvariantBreaches(f);
    auto has = [&](const std::string& line) {
        for (const std::string& x : found)
            if (x == line)
                return true;
        return false;
    };
    EXPECT_TRUE(has("DUT 0: logical blocks 1 2 all on block 2")) << found.size();
    EXPECT_TRUE(has("DUT 3: block 3 is listed bad but was written"));
    // The honest placement of the same job passes.
    EXPECT_FALSE(has("DUT 2: block 0 is listed bad but was written"));
}

}  // namespace

BB_SCHEME_REGISTRATION("Kit test misplacer", "GeometryJobTest", kMisplaceId, Misplacer::Construct)

}  // namespace kit_test
