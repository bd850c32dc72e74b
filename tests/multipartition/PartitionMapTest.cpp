// The multi-partition map through the scheme interface: the selection, the
// per-socket maps after a bad-block reading, the settings it refuses, the
// XOR window and the main-area mark check.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "schemes/multipartition/QmpPartitionMap.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/multipartition/MapSchemeTest.h"
#include "tests/multipartition/QmpSettings.h"
#include "tests/skip/SkipScheme.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

// Fixture for driving a scheme by its ID against a simulated host. A test writes the partition
// settings to the host, builds a scheme, and may then hand it one bad-block list per socket
// through power_up. After that it compares Phys, the selection and the host's logs with values
// worked out by hand. Settings and block selections live in the host, not in the scheme, so they
// outlast release; tests that loop over cases must clear or overwrite them between builds.
class PartitionMapTest : public skip_test::SkipSchemeTest {
protected:
    // Reads the program selection kept by the host, so it shows what initializing the scheme did
    // there. It takes block numbers as the settings use them, before any skipping.
    bool Selected(u32 b) const { return host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b); }
    // Turns sizes in bytes into the parameters' unit, the bus word. 2048 + 64 bytes give 2048 + 64
    // on x8, 1024 + 32 on x16 and 512 + 16 on x32. The other parameters pass through unchanged.
    static BadBlockMgr::BB_SCHEME_PARAMS Geometry(BadBlockMgr::BB_SCHEME_PARAMS p, u8 width,
                                                  u32 mainBytes, u32 spareBytes)
    {
        p.bus_width = width;
        p.page_size = mainBytes * 8 / width;
        p.spare_size = spareBytes * 8 / width;
        return p;
    }
};

// Two adjoining partitions with reserves of 10 and 24 blocks. The selection is checked before any
// bad block is reported, so it has to follow from the settings alone.
TEST_F(PartitionMapTest, QualcommMapSkipsBadBlocksInsideTheirOwnPartition)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr* s = build(0x1A);
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(Selected(b), b < 90 || (b >= 100 && b < 1000)) << b;

    // Socket 2 has blocks 5..8 bad; socket 1 block 99, just below partition
    // 2, which partition 2 neither counts nor skips.
    ASSERT_FALSE(power_up(s, {{{}, {99}, {5, 6, 7, 8}, {}}}));
    // Walks the whole device, reserves included, so a shift that leaks over the border at block
    // 100 shows up at once.
    for (u32 k = 0; k < 1024; ++k) {
        SCOPED_TRACE(k);
        // 5..85 on 9..89, the reserve 86..95 on 90..99, and no block left
        // inside the partition for 96..99.
        const u32 want2 = k < 5 ? k : k < 96 ? k + 4 : k < 100 ? NO : k;
        // With 5..8 bad, logical 5 is the sixth good block and lands on 9, a shift of 4 that holds
        // up to 95 on 99. From 100 on the shift must be gone again.
        ASSERT_EQ(Phys(s, k, 2), want2);
        ASSERT_EQ(Phys(s, k, 0), k);
        // Block 99 is both bad and the last of its partition, so it has no successor and gets no
        // block. Block 100 stays on 100.
        ASSERT_EQ(Phys(s, k, 1), k == 99 ? NO : k);
    }
    // The counters are indexed by socket, then by partition counted from 0, while the settings
    // count partitions from 1.
    auto* m = static_cast<QmpPartitionMap*>(s);
    EXPECT_EQ(m->m_part_bad_cnt[1][0], 1u);
    EXPECT_EQ(m->m_part_bad_cnt[1][1], 0u);
    EXPECT_EQ(m->m_part_bad_cnt[2][0], 4u);
    // Four bad blocks fit into the reserve of ten, so no socket may be reported as failed.
    EXPECT_TRUE(host.miscompares().empty());
}

// The reserve is 100 - 90 = 10 blocks, so eleven bad ones are the smallest number that leaves an
// image block without a place.
TEST_F(PartitionMapTest, PartitionShortOfGoodBlocksFailsThatSocketOnly)
{
    PartitionsSet(host, {{0, 99, 90}, {100, 1023, 900}});
    BadBlockMgr* s = build(0x1A);
    // Drops whatever was logged while building, so that the single line expected below can only
    // come from the bad-block reading.
    host.event_log_clear();
    // Eleven bad blocks in a partition of 100 blocks holding 90.
    std::vector<u32> eleven;
    for (u32 b = 10; b <= 20; ++b)
        eleven.push_back(b);
    ASSERT_FALSE(power_up(s, {{{}, eleven, {}, {}}}));
    ASSERT_EQ(host.event_log().size(), 1u);
    // The line names socket index 1 as SKT 3, since the label counts down from the other end (4 -
    // 1), while the partition in it counts from 0. The mask 0x2 below is the plain bit 1 << 1.
    EXPECT_EQ(host.event_log()[0], "Not enough blocks in partition 0 on SKT 3 \n");
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[0].address, 0u);
    EXPECT_EQ(host.miscompares()[0].data, 1);
    // The walk stays in its partition: the block that finds no good block
    // before 99 gets none, never partition 2's block 100.
    EXPECT_EQ(Phys(s, 9, 1), 9u);
    // Past the bad run 10..20 the shift is 11: logical 10 goes to 21 and 88 to 99. Logical 89, the
    // last image block, would need block 100. That one lost block is why the socket has to fail.
    EXPECT_EQ(Phys(s, 10, 1), 21u);
    EXPECT_EQ(Phys(s, 88, 1), 99u);
    EXPECT_EQ(Phys(s, 89, 1), NO);
    EXPECT_EQ(Phys(s, 100, 1), 100u);
    EXPECT_EQ(Phys(s, 89, 0), 89u);

    // With that socket the last one in the job, the reading fails.
    host.sockets_set(0x2);
    host.miscompares_clear();
    // A true result means the reading failed. In the first reading three other sockets were still
    // good, so it returned false; here the mask 0x2 leaves nobody to carry on.
    EXPECT_TRUE(power_up(s, {{{}, eleven, {}, {}}}));
}

TEST_F(PartitionMapTest, SettingsThatWouldLoseDataAreRefused)
{
    // Each case is one faulty setup: the partitions as start, end and length, further settings, a
    // setting to remove, and the text of the expected error. Several sit just past a limit: end
    // 1024 on a device whose last block is 1023, length 11 in the ten blocks 0..9, or a second
    // start at 9 where the first partition ends. Marker offset 63 would fall on the entry that
    // holds the end code for a 64-byte spare area.
    struct Case {
        u32 id;
        std::vector<Part> parts;
        std::map<std::string, u32> extra;
        const char* erased;  // a setting left out
        const char* message;
    } cases[] = {
        {0x1A,
         {{0, 9, 5}},
         {},
         "QMP Partition 3 Length",
         "Missing parameter: QMP Partition 3 Length"},
        {0x88, {{0, 9, 5}}, {}, nullptr, "Missing parameter: IMP Partition 1 Start"},
        {0x1A, {{0, 1024, 5}}, {}, nullptr, "Partition End Address exceeds device size."},
        {0x74, {{0, 1024, 5}}, {}, nullptr, "Partition End Address exceeds device size."},
        {0x56, {{0, 2000, 5}}, {}, nullptr, "Partition End Address exceeds device size."},
        {0x1A, {{0, 9, 11}}, {}, nullptr, "Invalid setting for \"QMP Partition 1 Length\""},
        {0x74, {{0, 9, 11}}, {}, nullptr, "Invalid setting for \"QMP Partition 1 Length\""},
        {0x1A,
         {{0, 9, 5}, {9, 20, 5}},
         {},
         nullptr,
         "Invalid setting for \"QMP Partition 2 Start\""},
        {0x74,
         {{10, 19, 5}, {0, 9, 5}},
         {},
         nullptr,
         "Invalid setting for \"QMP Partition 2 Start\""},
        {0x69, {{10, 5, 1}}, {}, nullptr, "Invalid setting for \"QMP Partition 1 End\""},
        {0x1A,
         {{kUnused, kUnused, 0}, {0, 9, 5}},
         {},
         nullptr,
         "Invalid setting for \"QMP Partition 2 Start\""},
        {0x74, {{0x80000000u, 5, 1}}, {}, nullptr, "Partition Start Address is invalid value."},
        {0x72, {{1000, 1023, 30}}, {}, nullptr, "Partition Length is invalid value."},
        {0x1A,
         {{0, 9, 5}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 63}},
         nullptr,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {0xD9,
         {{0, 9, 5}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 200}},
         nullptr,
         "Invalid setting for \"Bad Block Marker Offset\""},
        {0xDD,
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 9, 1}},
         {},
         nullptr,
         "Missing parameter: QMP Partition 5 validpagecnt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << ": " << c.message);
        // Nothing of the case before may remain, or a leftover mark or partition setting could
        // trigger a different error from the one expected.
        host.features_clear();
        // Gives every partition its unused default first. The case's own partitions are then
        // written over the leading ones, so a missing setting is missing on purpose. They carry
        // the QMP prefix even for 0x88, which looks for IMP and must complain.
        PartitionsSet(host, {});
        for (size_t n = 0; n < c.parts.size(); ++n) {
            const std::string base = "QMP Partition " + std::to_string(n + 1) + " ";
            host.feature_set(base + "Start", c.parts[n].start);
            host.feature_set(base + "End", c.parts[n].end);
            host.feature_set(base + "Length", c.parts[n].length);
        }
        for (const auto& e : c.extra)
            host.feature_set(e.first, e.second);
        // This has to come after the settings are written, since writing them would put the erased
        // one back.
        if (c.erased)
            host.feature_erase(c.erased);
        // With false the scheme is built but not initialized, which leaves the refusal to the
        // explicit call below, where it can be caught.
        BadBlockMgr* s = build(c.id, false);
        ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
}

// The partition settings are valid in each case, so the page size or the bus width is the sole
// reason to refuse.
TEST_F(PartitionMapTest, GeometriesWithoutAMarkArrayAreRefused)
{
    struct Case {
        u32 id;
        u8 width;
        u32 mainBytes, spareBytes;
        const char* message;
    } cases[] = {
        {0x1A, 8, 1024, 32, "Page Size is not supported"},
        {0xD9, 8, 8192, 448, "Page Size is not supported"},
        {0xDB, 8, 1024, 32, "Page Size is not supported"},
        {0x1A, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
        {0x74, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
        {0x69, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
        {0x88, 32, 2048, 64, "device data width specified niether 16 nor 8!?"},
    };
    PartitionsSet(host, {{0, 9, 5}});
    // 0x88 reads its partitions under the other prefix. Without them it would stop at a missing
    // parameter before the bus width could be the reported error.
    PartitionsSet(host, {{0, 9, 5}}, "IMP");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << ": " << c.message);
        BadBlockMgr::BB_SCHEME_PARAMS p = Geometry(params(), c.width, c.mainBytes, c.spareBytes);
        BadBlockMgr* s = build(c.id, p, false);
        ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
}

TEST_F(PartitionMapTest, UnusedPartitionsMayEndAtMinusOne)
{
    // Partition 1 used, 2 to 16 given as -1 (PartitionsSet's default).
    PartitionsSet(host, {{0, 9, 5}});
    // As an unsigned number -1 is far beyond the last block, 1023, so the check of the end address
    // must pass over unused partitions instead of refusing them.
    for (u32 id : {0x1Au, 0x74u, 0xD9u, 0x56u}) {
        SCOPED_TRACE(id);
        BadBlockMgr* s = build(id);
        EXPECT_FALSE(power_up(s, {}));
        release();
    }
}

TEST_F(PartitionMapTest, SpareMarkArrays)
{
    // The has field is kept apart from codes because a scheme can own an array and still not use
    // it: 0x74 on 2048-byte pages fills entries 0, 5 and 6 but reports no special mark.
    struct Case {
        u32 id;
        u8 width;
        u32 mainBytes, spareBytes;
        std::map<std::string, u32> settings;
        bool has;
        std::map<u32, u16> codes;  // every code up to the end code that is not 0
    } cases[] = {
        // The array has one entry per spare byte.
        {0x1A, 8, 2048, 64, {}, true, {{0, 3}, {63, 15}}},
        {0x1A, 8, 512, 16, {}, true, {{0, 3}, {5, 3}, {15, 15}}},
        {0x1A,
         8,
         2048,
         64,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 62}},
         true,
         {{0, 3}, {62, 3}, {63, 15}}},
        {0x1A, 8, 2048, 64, {{"Bad Block Marker Offset", 63}}, true, {{0, 3}, {63, 15}}},
        {0x1A, 16, 2048, 64, {}, true, {{0, 1}, {63, 15}}},
        {0x1A,
         16,
         2048,
         64,
         {{"Special BB Mark Valid", 1},
          {"Bad Block Marker Offset", 7},
          {"Bad Block Mark Masks", 2}},
         true,
         {{0, 5}, {7, 5}, {63, 15}}},
        {0x1A,
         16,
         512,
         16,
         {{"Special BB Mark Valid", 1},
          {"Bad Block Marker Offset", 3},
          {"Bad Block Mark Masks", 1}},
         true,
         {{0, 3}, {3, 3}, {5, 3}, {15, 15}}},
        {0x1A,
         16,
         2048,
         64,
         {{"Special BB Mark Valid", 1},
          {"Bad Block Marker Offset", 7},
          {"Bad Block Mark Masks", 3}},
         true,
         {{0, 1}, {7, 1}, {63, 15}}},
        {0x1A, 8, 4096, 128, {}, true, {{0, 3}, {127, 15}}},
        // Spare words 0 and 5, used on pages of at most 512 words only.
        {0x74, 8, 2048, 64, {}, false, {{0, 3}, {5, 3}, {6, 15}}},
        {0x72, 8, 512, 16, {}, true, {{0, 3}, {5, 3}, {6, 15}}},
        {0x74,
         16,
         1024,
         32,
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 3}},
         true,
         {{0, 1}, {5, 1}, {6, 15}}},
        // Without an array.
        {0x56, 8, 2048, 64, {}, false, {}},
    };
    PartitionsSet(host, {{0, 9, 5}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << c.id << std::dec << " x"
                                        << int(c.width) << " " << c.mainBytes);
        // The partition settings stay for all cases, but the mark settings must go: the previous
        // case, or the second Initialize at the end of this loop, has left its own behind.
        for (const char* n :
             {"Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"})
            host.feature_erase(n);
        for (const auto& e : c.settings)
            host.feature_set(e.first, e.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = Geometry(params(), c.width, c.mainBytes, c.spareBytes);
        BadBlockMgr* s = build(c.id, p);
        EXPECT_EQ(s->HasSpecialBBmark(), c.has);
        const u16* a = s->GetSpecialBBmark();
        std::map<u32, u16> got;
        // A scheme without an array leaves the result empty, which is what its case expects. The
        // limit of 512 entries ends the scan if the end code is absent.
        for (u32 n = 0; a != nullptr && n < 512; ++n) {
            // The entry is recorded before the test for the end code, so the position of the end
            // code is compared too, such as {63, 15}.
            if (a[n] != 0)
                got[n] = a[n];
            if (a[n] == BBMARK_END)
                break;
        }
        EXPECT_EQ(got, c.codes);
        // A second Initialize reads no mark setting again and keeps the array.
        host.feature_set("Special BB Mark Valid", 1);
        host.feature_set("Bad Block Marker Offset", 1);
        s->Initialize();
        // The same pointer shows that no second array was allocated, and a zero in entry 1 that
        // the new offset 1 was not taken over.
        EXPECT_EQ(s->GetSpecialBBmark(), a);
        if (a != nullptr) {
            EXPECT_EQ(a[1], 0);
        }
        release();
    }
    // Each array was taken from the host and must be back by now, including those of schemes
    // initialized twice.
    EXPECT_EQ(host.allocations_live(), 0u);
}

TEST_F(PartitionMapTest, GenericSelectsTheImageBlocksAlone)
{
    for (u32 id : {0x74u, 0x72u}) {
        SCOPED_TRACE(id);
        // Nothing used: nothing selected, no block mapped.
        host.block_maps_reset(1024);
        PartitionsSet(host, {});
        BadBlockMgr* s = build(id);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_FALSE(Selected(b)) << b;
        // Block 3 is bad but belongs to no partition, so it cannot fail socket 0.
        ASSERT_FALSE(power_up(s, {{{3}, {}, {}, {}}}));
        // 1023 is 33 times 31, so the steps of 31 sample both the first and the last block.
        for (u32 k = 0; k < 1024; k += 31)
            ASSERT_EQ(Phys(s, k, 0), NO) << k;
        release();

        // Bad blocks at Start, Start + 1 and Start + 3 of [20, 29].
        host.block_maps_reset(1024);
        // Unused partitions before and between used ones are allowed here, whereas 0x1A refuses a
        // used partition that follows an unused one.
        PartitionsSet(host,
                      {{kUnused, kUnused, 0}, {20, 29, 5}, {kUnused, kUnused, 0}, {40, 49, 2}});
        s = build(id);
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(Selected(b), (b >= 20 && b < 25) || b == 40 || b == 41) << b;
        ASSERT_FALSE(power_up(s, {{{}, {20, 21, 23}, {}, {}}}));
        // The good blocks of [20, 29] are 22 and 24..29, seven in all. The five image blocks take
        // 22 and 24..27, logical 25 and 26 get the rest, and 27..29 go without.
        const u32 want[] = {22, 24, 25, 26, 27, 28, 29, NO, NO, NO};
        for (u32 k = 0; k < 10; ++k) {
            EXPECT_EQ(Phys(s, 20 + k, 1), want[k]) << 20 + k;
            EXPECT_EQ(Phys(s, 20 + k, 0), 20 + k);
        }
        // Block 19 lies outside both used partitions and gets no block at all, rather than its own
        // number.
        EXPECT_EQ(Phys(s, 19, 0), NO);
        // The three bad blocks of the partition before must not shift this one.
        EXPECT_EQ(Phys(s, 40, 1), 40u);
        release();
    }
}

// Both masks leave the low five bits alone. Blocks keep their order inside a group of 32 while the
// groups run backwards: remapped 0..31 is the last group of the device and 32..63 the one before
// it.
TEST_F(PartitionMapTest, XorWindowOfThisDeviceAndOfOneTwiceItsSize)
{
    struct Case {
        u32 blocks;
        u32 mask;
    } cases[] = {{1024, 0x3E0}, {2048, 0x7E0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocks);
        host.block_maps_reset(c.blocks);
        // One partition covers the whole device with a reserve of 24, so every remapped block can
        // be checked without a border in between.
        PartitionsSet(host, {{0, c.blocks - 1, c.blocks - 24}});
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = c.blocks;
        p.img_blocks = c.blocks;
        BadBlockMgr* s = build(0x56, p);
        for (u32 b = 0; b < c.blocks; ++b)
            ASSERT_EQ(Selected(b), b < c.blocks - 24) << b;
        // Socket 1: physical block 0 ^ mask, the remapped block 0, is bad.
        // Socket 2: physical 31 and mask (remapped mask ^ 31 and 0), listed
        // in physical order, which is not the remapped one.
        ASSERT_FALSE(power_up(s, {{{}, {c.mask}, {31, c.mask}, {}}}));
        // Physical 31 has none of the mask's bits, so the XOR gives the last remapped block: 1023
        // with 1024 blocks, 2047 with 2048.
        const u32 r31 = 31 ^ c.mask;
        for (u32 k = 0; k < c.blocks; ++k) {
            SCOPED_TRACE(k);
            ASSERT_EQ(Phys(s, k, 0), k ^ c.mask);
            // Remapped block 0 is bad, so each logical block moves up by one and the last one runs
            // out of the device. The shift happens before the XOR, not after it.
            ASSERT_EQ(Phys(s, k, 1), k + 1 < c.blocks ? (k + 1) ^ c.mask : NO);
            // With remapped 0 and 1023 bad, logical 0..1021 land on remapped 1..1022. Logical 1022
            // would need 1024, which is off the device, so it and 1023 get no block.
            const u32 r2 = k + 1 < r31 ? k + 1 : k + 2;
            ASSERT_EQ(Phys(s, k, 2), r2 < c.blocks ? r2 ^ c.mask : NO);
        }
        // Plain numbers as a second check that does not rest on the XOR formula used above.
        if (c.blocks == 1024) {
            EXPECT_EQ(Phys(s, 0, 0), 992u);
            EXPECT_EQ(Phys(s, 31, 0), 1023u);
            EXPECT_EQ(Phys(s, 32, 0), 960u);
            EXPECT_EQ(Phys(s, 1023, 0), 31u);
        }
        release();
    }
}

TEST_F(PartitionMapTest, XorWindowThatLeavesTheDeviceIsRefused)
{
    // 512 blocks of 128 KiB: the window puts remapped 0 at physical 992.
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    // The partition [0, 9] would land on physical 992..1001, all past the last block, 511, so the
    // scheme must refuse before anything is selected or mapped.
    p.dev_blocks = 512;
    BadBlockMgr* s = build(0x56, p, false);
    ExpectHostError([&] { s->Initialize(); }, 553, "Invalid setting for \"QMP Partition 1 Start\"");
}

TEST_F(PartitionMapTest, MainAreaMarkCompareMasks)
{
    // In a mask a 0 bit is compared and a 1 bit ignored. Three bytes from word 4 on x16 therefore
    // give 0x0000 for word 4 and 0xFF00 for word 5, where the low byte alone counts. On x8 a word
    // carries one byte, hence 0xFF00. Two bytes at word 2047 would run past the main area, so the
    // default of one byte applies.
    struct Case {
        u8 width;
        std::map<std::string, u32> settings;
        u32 firstPage, pages;
        std::map<u32, u16> compared;     // main-area word -> mask; every other word 0xFFFF
        std::vector<std::string> lines;  // event-log lines 2 and 3
    } cases[] = {
        {8,
         {},
         0,
         2,
         {{0, 0xFF00}},
         {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 "
          "bytes\n",
          "In page #0 to #1, (0 based) of each block\n"}},
        // 63 pages remain after page 1: 64 pages are refused, 2 stay.
        {8,
         {{"BBM location Page within Block", 1}, {"BBM location Pages", 64}},
         1,
         2,
         {{0, 0xFF00}},
         {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 "
          "bytes\n",
          "In page #1 to #2, (0 based) of each block\n"}},
        {8,
         {{"BBM location in Main Area", 2047}, {"BBM bytes in Main Area", 2}},
         0,
         2,
         {{2047, 0xFF00}},
         {"BB location in Main Area: #2047(byte or word, depends on device, 0 based), takes #1 "
          "bytes\n",
          "In page #0 to #1, (0 based) of each block\n"}},
        {16,
         {{"BBM location in Main Area", 4}, {"BBM bytes in Main Area", 3}},
         0,
         2,
         {{4, 0x0000}, {5, 0xFF00}},
         {"BB location in Main Area: #4(byte or word, depends on device, 0 based), takes #3 "
          "bytes\n",
          "In page #0 to #1, (0 based) of each block\n"}},
        // The last page of the block alone: the default two pages do not fit.
        {8,
         {{"BBM location Page within Block", 63}},
         63,
         1,
         {{0, 0xFF00}},
         {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #1 "
          "bytes\n",
          "In page #63 to #63, (0 based) of each block\n"}},
        {16,
         {},
         0,
         2,
         {{0, 0x0000}},
         {"BB location in Main Area: #0(byte or word, depends on device, 0 based), takes #2 "
          "bytes\n",
          "In page #0 to #1, (0 based) of each block\n"}},
    };
    PartitionsSet(host, {{0, 9, 5}});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x" << int(c.width) << " " << c.lines[0]);
        for (const auto& e : c.settings)
            host.feature_set(e.first, e.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = Geometry(params(), c.width, 2048, 64);
        BadBlockMgr* s = build(0xDB, p, false);
        // Cleared between building and initializing, because the whole log is compared with the
        // four lines below.
        host.event_log_clear();
        s->Initialize();
        EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
        ASSERT_EQ(s->BB_MarkGetNumPages(7), static_cast<int>(c.pages));
        const std::vector<std::string> lines = {"If use the BBM's own BBM detection, then:\n",
                                                c.lines[0], c.lines[1],
                                                "----------------------------------------------\n"};
        EXPECT_EQ(host.event_log(), lines);
        const u32 words = p.page_size;
        // The filler 0x1234 is neither an expected data word nor an expected mask, so a main-area
        // word the scheme fails to write is noticed.
        std::vector<u16> data(words + p.spare_size, 0x1234), mask(words + p.spare_size, 0x1234);
        for (u32 i = 0; i < c.pages; ++i) {
            int page = -1;
            s->BB_MarkQueryPage(static_cast<int>(i), 7, page, data.data(), mask.data());
            EXPECT_EQ(page, static_cast<int>(c.firstPage + i));
            for (u32 k = 0; k < words; ++k) {
                ASSERT_EQ(data[k], 0xFFFF) << k;
                const auto it = c.compared.find(k);
                ASSERT_EQ(mask[k], it == c.compared.end() ? 0xFFFF : it->second) << k;
            }
        }
        // A difference in a compared word fails that word's sockets; one
        // elsewhere counts for nothing.
        s->BB_InitialHandleBBMark();
        std::vector<u16> result(words, 0);
        // The map is ordered, so this is the highest compared word: 5 in the case with words 4 and
        // 5. That way the end of a range of several words is tested as well.
        const u32 last = c.compared.rbegin()->first;
        result[last] = 0x4;
        // Picks a word that is not compared: word 0, or word 1 when word 0 is itself the mark. Its
        // socket bit 0x1 must not appear in the result, which is 0x4 alone.
        result[last == 0 ? 1 : 0] = 0x1;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 7, result.data()), 0x4);
        // Prefilled with 0xEE so that the zeros expected for the other blocks must have been
        // written by the scheme.
        std::vector<u8> info(1024, 0xEE);
        EXPECT_TRUE(s->BB_GetBadBlockInfo(info.data()));
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(info[b], b == 7 ? 0x4 : 0) << b;
        release();
        // Removes just this case's settings; the partitions set before the loop are needed by the
        // next one.
        for (const auto& e : c.settings)
            host.feature_erase(e.first);
    }
}

}  // namespace

namespace {

// Runs the schemes against a host whose memory runs out part of the way through Initialize.
class PartitionMapMemory : public bbm_test::SchemeTest {};

// A host that gives no memory gets an error report, never a write through a
// null buffer, and every scheme gives back what it took.
TEST_F(PartitionMapMemory, NoHostMemoryIsAnErrorReport)
{
    PartitionsSet(host, {{0, 9, 5}});
    PartitionsSet(host, {{0, 9, 5}}, "IMP");
    const u32 ids[] = {0x1A, 0xD9, 0xBE, 0xDD, 0x99, 0x103, 0x69,
                       0x88, 0xE7, 0x74, 0x72, 0x56, 0xDB};
    for (u32 id : ids) {
        // Four maps come first, then the mark array or the converted lists.
        for (u32 granted : {0u, 3u, 4u}) {
            if (id == 0x103 && granted == 4)
                continue;  // it has nothing after the maps
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << std::dec << ", "
                                            << granted << " allocations granted");
            BadBlockMgr* s = build(id, false);
            // Set after building, so that the count applies to the allocations made by Initialize.
            host.malloc_refuse_after(granted);
            ExpectHostError([&] { s->Initialize(); }, 553);
            // Lifted before release, so the limit cannot affect the next scheme built.
            host.malloc_allow();
            release();
            // Releasing a scheme that is only partly initialized must return the maps it had
            // already been given, for instance three of four.
            EXPECT_EQ(host.allocations_live(), 0u);
        }
    }
}

}  // namespace
