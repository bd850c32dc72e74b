// The two "Orvantile2" layouts' base on a 2048-block device (4 pages of
// 2048 + 64 bytes per block, so that whole-image fetches stay small): the
// program map that would put two logical blocks on one block, or one on a
// bad block, failing its sockets in whole jobs, and what the layouts refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "tests/kit/GeometryJob.h"
#include "tests/schemes/skip/Orvantile2Scheme.h"

namespace {

using namespace orvantile2_test;

// Whole jobs of the first layout on a device of 2048 blocks of 4 pages.
class Orvantile2Job : public kit_test::GeometryJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        geometry_use(kit_test::Geometry("Pages4Blocks2048"));
        host().work_space_set(100 * kBlockBytes);
    }
    // The program map without logical blocks first .. last.
    void unselect(u32 first, u32 last)
    {
        for (u32 b = first; b <= last; ++b)
            host().BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, b, 0);
        host().BlockSelectCommit();
    }
};

// Logical blocks 82-192 all translate to block 192: with more than one of
// them in the program map every socket would hold several on one block, so
// every socket fails and the power-up ends before anything is programmed.
TEST_F(Orvantile2Job, SharedBlockSelectedTwiceFailsEverySocket)
{
    window_make(0, 4);
    try {
        power_up(kFirst);
        ADD_FAILURE() << "the power-up went on without a socket";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
    }
    EXPECT_EQ(host().failed_dut_mask(), 0xF);
    EXPECT_TRUE(logged("Block 192 cannot take logical block 83 on DUT1\n"));
    EXPECT_TRUE(logged("Block 192 cannot take logical block 83 on DUT4\n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 1},
                                                      {AlgorithmTypes::READ, 0x2, 0, 1},
                                                      {AlgorithmTypes::READ, 0x4, 0, 1},
                                                      {AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(prog().counters().programs, 0u);
}

// With the map keeping only block 192 of that range, a socket whose bad
// block 10 pushes range 1-64 one block up holds logical 63 and 64 on block
// 64: it fails alone, the others are programmed.
TEST_F(Orvantile2Job, RangeClampedOntoItsLastBlockFailsThatSocket)
{
    unselect(82, 191);
    factory_bad({{{}, {}, {}, {10}}});
    window_make(0, 4);
    window_add(60, 6);
    power_up(kFirst);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Block 64 cannot take logical block 64 on DUT1\n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty());
}

TEST_F(Orvantile2, RefusesWhatTheLayoutCannotHold)
{
    struct Case {
        const char* name;
        u32 id;
        u32 blocks;
        int lang;  // -1 = not set
        u32 work_blocks;
        u32 code;
        const char* message;
    };
    const Case cases[] = {
        {"first layout on 1024 blocks", kFirst, 1024, -1, 100, 552, nullptr},
        {"later layout on 1024 blocks", kLater, 1024, 4, 140, 552, nullptr},
        {"language count missing", kLater, kBlocks, -1, 140, 553,
         "Missing parameter: Orvantile2 - language cnt"},
        {"language count 3", kLater, kBlocks, 3, 140, 553,
         "Parameter out of range: Orvantile2 - language cnt "},
        {"work space of 99 blocks", kFirst, kBlocks, -1, 99, 545,
         "Work Space not large enough, check Database !!!"},
        {"work space of 169 blocks for 5 languages", kLater, 2560, 5, 169, 545,
         "Work Space not large enough, check Database !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lang < 0)
            host.feature_erase("Orvantile2 - language cnt");
        else
            host.feature_set("Orvantile2 - language cnt", static_cast<u32>(c.lang));
        host.work_space_set(c.work_blocks * kBlockBytes);
        BadBlockMgr::BB_SCHEME_PARAMS p = geometry(c.blocks);
        s = build(c.id, p, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
    }
}

}  // namespace
