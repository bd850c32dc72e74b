// Whole jobs of the HiFFS schemes. The map-sector scheme: image blocks on their own
// blocks or a reserved block from the top down, the two map copies in the
// two lowest good reserved blocks with their sequence numbers and
// checksums, the reserved area's image blocks left out, and the socket
// with more bad blocks than the reserve holds failed alone. The boot-area
// scheme: the boot code past bad blocks, the map-table copies with their
// spare code, the socket with too many bad boot blocks failed alone.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "tests/schemes/samsung/GbbmJob.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// The map sector: magic, sequence, page 0, the 120 entries, 16 zero bytes,
// and the sum of the 127 words before it.
Bytes MapSector(u32 sequence, const std::map<u32, u32>& entries, u32 reserved)
{
    Bytes s(2112, 0xFF);
    Le(s, 0, 0x5DB3C70E, 4);
    Le(s, 4, sequence, 4);
    Le(s, 8, 0, 4);
    for (u32 j = 0; j < 120; ++j) {
        u32 v = j < reserved ? 0x00FFFFFF : 0xFFFFFFFF;
        if (entries.count(j))
            v = entries.at(j);
        Le(s, 12 + 4 * j, v, 4);
    }
    for (u32 k = 492; k < 508; ++k)
        s[k] = 0;
    u32 sum = 0;
    for (u32 w = 0; w < 127; ++w)
        sum += static_cast<u32>(s[4 * w]) | static_cast<u32>(s[4 * w + 1]) << 8 |
               static_cast<u32>(s[4 * w + 2]) << 16 | static_cast<u32>(s[4 * w + 3]) << 24;
    Le(s, 508, sum, 4);
    return s;
}

struct HiffsSocket {
    u32 copy1, copy2;            // blocks of map copies 1 and 2
    std::map<u32, u32> moved;    // logical block -> replacement
    std::map<u32, u32> entries;  // map entries that are not "free"
};

// 20 bad blocks allowed: the reserve is blocks 1002 .. 1023, the copies'
// logical blocks 1003 (copy 1) and 1002 (copy 2).
const kit_test::BadLists kBadHiffs = {
    {{}, {998, 1023}, {997, 1002}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                    21, 22, 23, 24, 25, 26, 27, 28, 29, 30}}};
const HiffsSocket kHiffs[3] = {
    {1003, 1002, {}, {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}}},
    // 1023 is bad: 998 takes 1022.
    {1003, 1002, {{998, 1022}}, {{0, 0x00FFFFFC}, {1, 0x00FFFFFC}, {21, 0x00FFFFF9}, {20, 998}}},
    // 1002 is bad: the copies move up, 997 takes 1023.
    {1004, 1003, {{997, 1023}}, {{0, 0x00FFFFF9}, {1, 0x00FFFFFC}, {2, 0x00FFFFFC}, {21, 997}}},
};

TEST_F(GbbmJob, HiffsMapSectorsAndReplacements)
{
    factory_bad(kBadHiffs);
    window_make(996, 14);  // image blocks 996 .. 1001, the copies, six reserved blocks
    power_up(0xD6);
    EXPECT_TRUE(
        logged("The two sectors(#1003, #1002) of sector table are reserved as 'BBM map "
               "blocks' and there should be empty in your data file\n"));
    EXPECT_TRUE(
        logged("Image blocks 1002 to 1023 lie in the reserved area and are not programmed"));
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 3; ++i) {
        const HiffsSocket& h = kHiffs[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used = {h.copy1, h.copy2};
        Landing l;
        l.moved = h.moved;
        ExpectBlocks(i, l, 996, 1001, 0, used);
        EXPECT_EQ(dev_page(i, h.copy2, 0), MapSector(1, h.entries, 22));
        Bytes one = MapSector(0, h.entries, 22);
        EXPECT_EQ(dev_page(i, h.copy1, 0), one);
        // The copies differ in the sequence number and a checksum one less.
        for (u32 pg = 1; pg < 64; ++pg) {
            ASSERT_EQ(dev_page(i, h.copy1, pg), window_page(1003, pg)) << "page " << pg;
            ASSERT_EQ(dev_page(i, h.copy2, pg), window_page(1002, pg)) << "page " << pg;
        }
        ExpectErased(i, 990, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 blk : {1002u, 1003u})
        samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, 0);
}

// ---- "ADI With HiFFS System" ----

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
