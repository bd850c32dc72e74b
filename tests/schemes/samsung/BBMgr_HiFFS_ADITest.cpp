// Whole jobs of "ADI With HiFFS System": the boot code past bad blocks,
// the map-table copies with their spare code, the socket with too many
// bad boot blocks failed alone.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <vector>

#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/HiffsReference.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// A map-table sector page: the sector of `entries` (M of them, 0x00FFFFFF
// unless given) and the spare bytes with the ADI code of the sector.
Bytes MapTablePage(u32 sequence, u32 page, const std::map<u32, u32>& entries, u32 m)
{
    Bytes s = MapSector(sequence, entries, m);
    Le(s, 8, page, 4);
    u32 sum = 0;
    for (u32 w = 0; w < 127; ++w)
        sum += static_cast<u32>(s[4 * w]) | static_cast<u32>(s[4 * w + 1]) << 8 |
               static_cast<u32>(s[4 * w + 2]) << 16 | static_cast<u32>(s[4 * w + 3]) << 24;
    Le(s, 508, sum, 4);
    const Bytes code = AdiEcc8(Bytes(s.begin(), s.begin() + 512));
    std::copy(code.begin(), code.end(), s.begin() + 2048 + 8);
    s[2048 + 14] = 0x00;
    return s;
}

struct AdiHiffsSocket {
    std::vector<u32> boot;  // blocks of boot logical blocks 0 .. 3
    u32 copy0, copy1;
    std::map<u32, u32> moved;
    std::map<u32, u32> entries;
};

// "HiFFS Version" 0 (two copies), four boot-code blocks, 20 bad blocks
// allowed: M = 22, R0 = 1002, the copies' logical blocks 1002 and 1003.
// Socket 1: padding block 5, XSR block 998, the last block; socket 2: XSR
// block 9 and the first reserve block; socket 3: five bad blocks in the
// boot area, one more than its padding.
const kit_test::BadLists kBadAdiHiffs = {{{}, {5, 998, 1023}, {9, 1002}, {1, 2, 3, 4, 5}}};
const AdiHiffsSocket kAdiHiffs[3] = {
    {{0, 1, 2, 3}, 1002, 1003, {}, {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}}},
    {{0, 1, 2, 3},
     1002,
     1003,
     {{998, 1022}},
     {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}, {21, 0x00FFFFF9}, {20, 998}}},
    // 1002 bad: the copies on 1003 and 1004; 9 takes 1023, 1002 itself 1022.
    {{0, 1, 2, 3},
     1003,
     1004,
     {{9, 1023}},
     {{0, 0x00FFFFF9}, {1, 0x00FFFFFC}, {2, 0x00FFFFFC}, {21, 9}, {20, 1002}}},
};

TEST_F(GbbmJob, AdiHiffsBootAreaDataAreaAndMapTable)
{
    host().feature_set("HiFFS Version", 0);
    host().feature_set("BootCode SizeBlock", 4);
    factory_bad(kBadAdiHiffs);
    window_make(0, 10);  // the boot area and data blocks 8, 9
    power_up(0xA3);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    std::array<std::set<u32>, 3> used;
    for (int i = 0; i < 3; ++i) {
        Landing l;
        for (u32 b = 0; b < 4; ++b)
            l.moved[b] = kAdiHiffs[i].boot[b];
        l.moved[9] = kAdiHiffs[i].moved.count(9) ? kAdiHiffs[i].moved.at(9) : 9;
        ExpectBlocks(i, l, 0, 3, 0, used[i]);
        ExpectBlocks(i, l, 8, 9, 0, used[i]);
    }
    window_make(996, 8);  // data blocks 996 .. 1001 and the two copies
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    const Bytes blank(2112, 0xFF);
    for (int i = 0; i < 3; ++i) {
        const AdiHiffsSocket& h = kAdiHiffs[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        Landing l;
        l.moved = h.moved;
        ExpectBlocks(i, l, 996, 1001, 0, used[i]);
        used[i].insert(h.copy0);
        used[i].insert(h.copy1);
        EXPECT_EQ(dev_page(i, h.copy0, 0), MapTablePage(0, 0, h.entries, 22));
        EXPECT_EQ(dev_page(i, h.copy1, 0), MapTablePage(1, 0, h.entries, 22));
        for (u32 pg = 1; pg < 64; ++pg) {
            ASSERT_EQ(dev_page(i, h.copy0, pg), blank) << "page " << pg;
            ASSERT_EQ(dev_page(i, h.copy1, pg), blank) << "page " << pg;
        }
        // The boot area's padding blocks 4-7 are not programmed.
        ExpectErased(i, 0, 1023, used[i]);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 blk : {1002u, 1003u})
        samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, 0);
    EXPECT_TRUE(
        logged("There are too many bad blocks in boot partition on the device need:5 "
               "blocks of padding on DUT1 \n"));
    EXPECT_EQ(dev(3).counters().programs, 0u);
}

}  // namespace
