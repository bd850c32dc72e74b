// The strict multi-partition map, one table over "MPF IECC" and "MPF -
// Davinci": the partition checks, the internal-ECC state and the table
// style through the scheme interface.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/kit/MapSchemeTest.h"
#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/StrictMapFixtures.h"

namespace {

using namespace qmp_test;

struct CheckCase {
    const char* what;
    std::vector<Part> parts;
    // The text expected from Initialize.
    const char* text;  // null = accepted
};

// Both schemes have to give the same answer to each table. Touching partitions are fine (9, then
// 10), but a start on the previous end is an overlap. An unused entry between two used ones is
// refused with the overlap message too, so used partitions have to come first.
TEST_F(StrictMapTest, PartitionTablesAreCheckedPartitionByPartition)
{
    const std::vector<CheckCase> cases = {
        {"contiguous", {{0, 9, 10}, {10, 19, 5}, {20, 1023, 0}}, nullptr},
        {"used after unused",
         {{0, 9, 5}, {kUnused, kUnused, 0}, {20, 29, 5}},
         "Partition overlap."},
        {"end beyond device", {{0, 1024, 5}}, "Partition End Address exceeds device size."},
        {"end at the last block", {{0, 1023, 5}}, nullptr},
        {"start above end", {{10, 5, 1}}, "Partition Start address exceeds end address."},
        {"length above span", {{0, 9, 11}}, "Partition length exceeds partition size."},
        {"start on previous end", {{0, 9, 5}, {9, 19, 5}}, "Partition overlap."},
        {"start below previous end", {{10, 19, 5}, {0, 5, 5}}, "Partition overlap."},
        {"used without an end", {{5, kUnused, 0}}, "Partition End Address exceeds device size."},
    };
    for (u32 id : {kIecc, kDaVinci}) {
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (id == kIecc ? " IECC" : " DaVinci"));
            PartitionsSet(host, std::initializer_list<Part>());
            std::vector<Part> all = c.parts;
            // Pads the row to sixteen entries, so the loop below can index all of them and
            // overwrites whatever an earlier row left in the higher partitions.
            all.resize(16, Part{kUnused, kUnused, 0});
            for (u32 n = 1; n <= 16; ++n) {
                const std::string base = "QMP Partition " + std::to_string(n) + " ";
                host.feature_set(base + "Start", all[n - 1].start);
                host.feature_set(base + "End", all[n - 1].end);
                host.feature_set(base + "Length", all[n - 1].length);
            }
            InitializeExpect(id, c.text);
        }
    }
}

// With the start at 100, block 99 answers 0 and block 100 already 15. Without the setting even
// block 0 answers 15, so a missing start means the whole device.
TEST_F(StrictMapTest, InternalEccStateFollowsItsStartBlock)
{
    struct Case {
        bool set;
        u32 start, blk;
        int state;
    };
    const Case cases[] = {{true, 100, 99, 0}, {true, 100, 100, 15}, {true, 100, 1023, 15},
                          {true, 100, 0, 0},  {false, 0, 0, 15},    {false, 0, 1023, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blk);
        PartitionsSet(host, {{0, 9, 5}});
        if (c.set)
            host.feature_set("Internal ECC Starting Block #", c.start);
        BadBlockMgr* s = build(kIecc);
        EXPECT_EQ(s->QueryExpOnChipECCState(static_cast<int>(c.blk)), c.state);
        // "MPF - Davinci" expects no on-chip ECC anywhere.
        BadBlockMgr* d = build(kDaVinci);
        EXPECT_EQ(d->QueryExpOnChipECCState(static_cast<int>(c.blk)), 0);
        // Two schemes were built in this row, so release is called twice.
        release();
        release();
        // The rows without the setting come after those with it. If 100 were left in place, block
        // 0 would answer 0 there and not the expected 15.
        host.feature_erase("Internal ECC Starting Block #");
    }
}

TEST_F(StrictMapTest, TableStyleWithTheLastFourBlocksAsTablePages)
{
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr* s = build(kIecc);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
    for (int i = 0; i < 5; ++i) {
        // Neither -1 is a valid result, so the checks below prove that the query filled in both
        // values.
        int blk = -1, page = -1;
        // Queries 0 to 3 return 1 and name blocks 1020 to 1023, page 0. The fifth returns 0, which
        // ends the list.
        EXPECT_EQ(s->BB_TableQueryPage(i, blk, page), i < 4 ? 1 : 0) << i;
        if (i < 4) {
            EXPECT_EQ(blk, 1020 + i);
            EXPECT_EQ(page, 0);
        }
    }
    BadBlockMgr* d = build(kDaVinci);
    EXPECT_EQ(d->BB_QueryStyle(), BBMARK_TABLE);
    int blk = -1, page = -1;
    // DaVinci reports the table style as well, but its first query already returns 0: it names no
    // table page.
    EXPECT_EQ(d->BB_TableQueryPage(0, blk, page), 0);
}

}  // namespace
