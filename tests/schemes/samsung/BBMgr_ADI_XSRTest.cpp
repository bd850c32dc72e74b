// "XSR with ADI solution": the layout checks and the boot area on the
// scheme alone; a whole job with the boot code past bad blocks, the XSR
// area's blocks on their replacements, the control pages with their
// codes, and the socket with too many bad boot blocks failed alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <vector>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/GbbmLayout.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

TEST_F(GbbmLayout, AdiLayoutChecks)
{
    struct Case {
        Layout layout;
        u32 boot;
        const char* error;
    };
    const Case cases[] = {
        {{1004, 20, 0, 500}, 8, "bootloader block size overlaps with XSR area"},
        {{1004, 20, 0, 500}, 7, nullptr},
        {{1004, 20, 0, 7}, 2, "Start of second partition is below UBA start"},
        {{1004, 20, 0, 8}, 2, nullptr},
        {{1004, 20, 0, 1004}, 2, "Start of second partition overlaps with RBA area"},
        {{1010, 20, 0, 500}, 2, "RBA area exceeds device size."},
        // The control slots follow the image and are translated from the
        // reserve start: the reserve must end at both ends.
        {{1000, 20, 0, 500}, 2, "RBA area is not at the end of the device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "boot " << c.boot << " unlocked " << c.layout.unlocked);
        host.feature_set("BootCode SizeBlock", c.boot);
        if (c.error == nullptr)
            make(0xAC, c.layout);
        else
            bbm_test::ExpectHostError([&] { make(0xAC, c.layout); }, 553, c.error);
        release();
    }
}

// Boot code of two blocks: logical 1 moves past a bad block 1; a bad block 3
// is padding, replaced by nothing and in no map; six bad blocks in the area
// pass, seven fail the socket.
TEST_F(GbbmLayout, AdiBootArea)
{
    host.feature_set("BootCode SizeBlock", 2);
    GbbmScheme* s = make(0xAC, {1004, 20, 0, 500});
    EXPECT_FALSE(power_up(s, {{{1, 3}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7}, {}}}));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 2u);
    EXPECT_EQ(phys[1], 7u);
    EXPECT_EQ(phys[3], 1u);
    EXPECT_EQ(s->m_bad_blk_table[0][1].replace_blk, 0u);
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x4);
    const auto& log = host.event_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "There are too many bad blocks in BootLoader Area on the device need:7 "
                        "blocks of padding on DUT2 \n"),
              log.end());
    release();
}

// Reserve 1004 .. 1023 at the image's and the device's end, unlocked area
// from 1000, two boot-code blocks. Socket 1: boot block 1, XSR blocks 9
// and 998 below the unlocked area, 1001 in it, the last block; socket 2: a
// boot padding block and the first reserve block; socket 3: seven bad
// blocks in the boot area, one more than its six padding blocks.
const kit_test::BadLists kBadAdi = {
    {{}, {1, 9, 998, 1001, 1023}, {3, 1004}, {1, 2, 3, 4, 5, 6, 7}}};
const Landing kLandingAdi[3] = {
    {{1004, 1005, 1006, 1007, 1023, 1022}, {}, {}, {}},
    {{1004, 1005, 1006, 1007, 1022, 1021},
     {{1, 2}, {9, 1020}, {998, 1019}, {1001, 1008}},
     {{1001, 4}},
     {{9, 16}, {998, 15}}},
    {{1005, 1006, 1007, 1008, 1023, 1022}, {}, {}, {}},
};

TEST_F(GbbmJob, AdiBootAreaXsrAreaAndControlPages)
{
    LayoutSet(host(), {1004, 20, 0, 1000});
    host().feature_set("BootCode SizeBlock", 2);
    const std::vector<Part> parts = {{0x1, 0x0, 0x0, 0x8}, {0x2, 0x0, 0x8, 0x3E0}};
    PartitionsSet(host(), parts);
    host().feature_set("Partition Table Format start size", 0);
    factory_bad(kBadAdi);
    // The boot area and the XSR area's first blocks, then its last blocks
    // and the control slots.
    window_make(0, 10);
    power_up(0xAC);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1010u);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    std::array<std::set<u32>, 3> used;
    for (int i = 0; i < 3; ++i) {
        ExpectBlocks(i, kLandingAdi[i], 0, 1, 0, used[i]);
        ExpectBlocks(i, kLandingAdi[i], 8, 9, 0, used[i]);
    }
    const auto firstPrograms = dev(0).counters().programs;
    window_make(996, 14);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_GT(dev(0).counters().programs, firstPrograms);
    const Bytes xsr = Partitions("XSRPARTI", parts);
    const Bytes empty = Map({});
    const Bytes ce = ChunkWith(AdiEcc8(empty));
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLandingAdi[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        ExpectBlocks(i, l, 996, 1003, 0, used[i]);
        used[i].insert(l.ctl.begin(), l.ctl.end());
        const Bytes upcb = Header("ULOCKPCH", l.ctl[3]);
        const Bytes lpcb = Header("LOCKPCHD", l.ctl[5]);
        const Bytes m3 = Map(l.unlocked_map), m4 = Map(l.locked_map);
        const Bytes cu = ChunkWith(AdiEcc8(upcb)), cl = ChunkWith(AdiEcc8(lpcb)),
                    cx = ChunkWith(AdiEcc8(xsr)), c3 = ChunkWith(AdiEcc8(m3)),
                    c4 = ChunkWith(AdiEcc8(m4));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  Composed({upcb, upcb, {}, {}}, false, {cu, cu, {}, {}}));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({m3, m3, empty, empty}, false, {c3, c3, ce, ce}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 0),
                  Composed({lpcb, lpcb, xsr, xsr}, false, {cl, cl, cx, cx}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 1),
                  Composed({m4, m4, empty, empty}, false, {c4, c4, ce, ce}));
        ExpectBlank(i, l.ctl[2], 2);
        ExpectBlank(i, l.ctl[4], 2);
        for (u32 slot : {0u, 1u, 3u, 5u})
            ExpectBlank(i, l.ctl[slot]);
        // The boot area's padding blocks are not programmed.
        ExpectErased(i, 0, 1023, used[i]);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 blk : {1006u, 1008u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
    EXPECT_TRUE(
        logged("There are too many bad blocks in BootLoader Area on the device need:7 "
               "blocks of padding on DUT1 \n"));
    EXPECT_EQ(dev(3).counters().programs, 0u);
}

}  // namespace
