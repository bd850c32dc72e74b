// The GBBM layout rules on the scheme alone: the layout checks in their
// order, the placement of the control blocks and the replacements, the
// partition list, the settings that are refused and the map limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/samsung/GbbmReference.h"

namespace {

using namespace gbbm_test;

// Builds a GBBM scheme alone on a simulated host, without running a job, and checks how it splits
// a 1024-block device into image blocks, control blocks and replacements. Each test puts settings
// into the shared host, builds the scheme through make() or build(), and then looks at the error
// raised, the translated block numbers, the bad-block table or the event log. Settings have to be
// in place before the build, and power_up() has to run before translations or table entries are
// checked, since it hands over the bad blocks. Host settings, log and miscompares outlive a
// scheme, so tests that loop reset what they depend on and call release() after each round.
class GbbmLayout : public bbm_test::SchemeTest {
protected:
    GbbmLayout()
    {
        // Leaves a work space of exactly 28 pages of 2112 bytes, along with one partition and the
        // EPIA settings, so a test has only the layout left to choose.
        Gbbm22Set(host, {{1, 2, 3, 4}}, 2112);
        host.feature_set("Partition Table Format start size", 0);
    }
    // Writes the layout settings first, then builds with the image size asked for; the default of
    // 1024 blocks covers the whole device. The cast is unchecked, so `id` must name a scheme
    // derived from GbbmScheme.
    GbbmScheme* make(u32 id, const Layout& l, u32 img_blocks = 1024)
    {
        LayoutSet(host, l);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return static_cast<GbbmScheme*>(build(id, p));
    }
};

struct LayoutCase {
    Layout layout;
    u32 img_blocks;
    const char* error;  // null = accepted
};

TEST_F(GbbmLayout, LayoutChecksInTheirOrder)
{
    // Most rows break one rule at its boundary: 1010 + 20 = 1030 runs past block 1024, 1003 + 20 =
    // 1023 stops one short of it, and an image of 25 blocks is less than 10 + 20. Some rows break
    // several rules, which pins the order: a UBA start of 1024 also lies above the unlocked start
    // 500, yet the device-size message must come first.
    const LayoutCase cases[] = {
        {{1004, 20, 0, 500}, 1025, "Image blks exceed device blks"},
        {{1004, 20, 1024, 500}, 1024, "UBA area exceeds device size."},
        {{1010, 20, 0, 500}, 1024, "RBA area exceeds device size."},
        {{1003, 20, 0, 500}, 1024, "RBA area is not at the end of the device"},
        {{1004, 20, 1004, 1010}, 1024, "UBA start block is in RBA area."},
        {{1004, 20, 10, 5}, 1024, "Start of second partition is below UBA start"},
        {{1004, 20, 0, 1004}, 1024, "Start of second partition overlaps with RBA area"},
        // The image must reach past the UBA start and the reserve.
        {{1004, 20, 10, 10}, 25, "Image blks below UBA start and RBA area"},
        {{1004, 20, 10, 10}, 1024, nullptr},
        {{1004, 20, 0, 1003}, 1024, nullptr},
        // Both an image and a reserve too large: the first check speaks.
        {{1010, 20, 0, 500}, 1025, "Image blks exceed device blks"},
    };
    for (u32 id : {0x5Fu, 0x1Cu}) {
        for (const LayoutCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << std::dec << " RBA "
                                            << c.layout.rba_start << " UBA " << c.layout.uba_start
                                            << " unlocked " << c.layout.unlocked);
            host.feature_set("LPCB location in image file", 0);
            if (c.error == nullptr) {
                GbbmScheme* s = make(id, c.layout, c.img_blocks);
                // The read count leaves out the six control slots of 0x5F but includes the three
                // of 0x1C. For UBA start 10 and a full image that gives 1024 - 10 - 20 = 994 and
                // 997.
                EXPECT_EQ(s->NumBlocksReadGet() + 0,
                          c.img_blocks - c.layout.uba_start - 20 + (id == 0x1C ? 3 : 0));
            } else {
                bbm_test::ExpectHostError([&] { make(id, c.layout, c.img_blocks); }, 553, c.error);
            }
            release();
        }
    }
}

TEST_F(GbbmLayout, ReserveSmallerThanTheControlBlocksIsRefused)
{
    for (u32 id : {0x5Fu, 0x1Cu}) {
        // One block less than the form's control blocks: six for 0x5F, three for 0x1C. The reserve
        // start is computed as 1024 - size so that the reserve still ends at the device end and
        // only its size is at fault.
        const u32 size = id == 0x5F ? 5 : 2;
        bbm_test::ExpectHostError(
            [&] {
                make(id, {1024 - size, size, 0, 10});
            },
            553, "RBA area is smaller than the control blocks");
        release();
    }
}

// One bad-block list with the result expected in both forms. The moved lists name just those
// blocks that are probed by translation; bad blocks in the reserve or below the UBA start are
// checked in the bad-block table instead.
struct ReplacementCase {
    const char* name;
    std::vector<u32> bad;
    std::vector<u32> ctl6, ctl3;  // control blocks, 6-slot and 3-slot forms
    // physical block -> replacement in each form
    std::vector<std::pair<u32, u32>> moved6, moved3;
};

// Reserve 1004 .. 1023, UBA from 10 (logical b on b + 10), unlocked from 500.
TEST_F(GbbmLayout, ControlBlocksAndReplacements)
{
    // Slots 0 to 3 are taken upward from the reserve start and slots 4 and 5 downward from the
    // device end; the 3-slot form takes two from the bottom and one from the top. A bad block in
    // the way shifts only the slots of its own end.
    const std::vector<u32> slots6 = {1004, 1005, 1006, 1007, 1023, 1022};
    const std::vector<u32> slots3 = {1004, 1005, 1023};
    // The replacement pools begin where the control slots stop. Bad blocks below 500 take from the
    // top downward, from 1021 in the 6-slot form and 1022 in the 3-slot form; those from 500 on
    // take from the bottom upward, from 1008 or 1006. In the last row 1021 and 1008 are bad
    // themselves, so the 6-slot form goes on to 1020 and 1009, while the 3-slot form never reaches
    // them.
    const ReplacementCase cases[] = {
        {"no bad block", {}, slots6, slots3, {}, {}},
        {"first reserve block",
         {1004},
         {1005, 1006, 1007, 1008, 1023, 1022},
         {1005, 1006, 1023},
         {},
         {}},
        {"last device block",
         {1023},
         {1004, 1005, 1006, 1007, 1022, 1021},
         {1004, 1005, 1022},
         {},
         {}},
        {"below the unlocked area: top pool", {100}, slots6, slots3, {{100, 1021}}, {{100, 1022}}},
        {"unlocked area: bottom pool", {600}, slots6, slots3, {{600, 1008}}, {{600, 1006}}},
        {"inside the reserve: its own number", {1010}, slots6, slots3, {}, {}},
        {"below the UBA start: top pool", {5}, slots6, slots3, {}, {}},
        {"list order, nearest the slots first",
         {100, 200, 600, 700},
         slots6,
         slots3,
         {{100, 1021}, {200, 1020}, {600, 1008}, {700, 1009}},
         {{100, 1022}, {200, 1021}, {600, 1006}, {700, 1007}}},
        {"a pool skips the bad blocks in its way",
         {100, 600, 1008, 1021},
         {1004, 1005, 1006, 1007, 1023, 1022},
         {1004, 1005, 1023},
         {{100, 1020}, {600, 1009}},
         {{100, 1022}, {600, 1006}}},
    };
    for (u32 id : {0x5Fu, 0x1Cu}) {
        for (const ReplacementCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id << ": " << c.name);
            host.feature_set("LPCB location in image file", 0);
            GbbmScheme* s = make(id, {1004, 20, 10, 500});
            EXPECT_FALSE(power_up(s, {c.bad, c.bad, c.bad, c.bad}));
            const std::vector<u32>& ctl = id == 0x5F ? c.ctl6 : c.ctl3;
            // The control slots are addressed as the logical blocks right after the user blocks,
            // so with 994 user blocks slot k is logical 994 + k.
            const u32 ublocks = 1024 - 10 - 20;
            for (u32 k = 0; k < ctl.size(); ++k) {
                u32 phys[MAX_SOCKET_NUM];
                s->BlockNumTranslate(ublocks + k, phys);
                for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
                    EXPECT_EQ(phys[d], ctl[k]) << "slot " << k;
            }
            const auto& moved = id == 0x5F ? c.moved6 : c.moved3;
            // Block 90 is good in every case, and 1003 is the last user block, directly below the
            // reserve.
            for (u32 b : {90u, 100u, 200u, 600u, 700u, 1003u}) {
                u32 want = b;
                for (const auto& m : moved)
                    if (m.first == b)
                        want = m.second;
                u32 phys[MAX_SOCKET_NUM];
                // Logical numbers count from the UBA start, so physical block 100 is asked for as
                // logical 90. Since all sockets got the same bad list, looking at socket 2 alone
                // is enough.
                s->BlockNumTranslate(b - 10, phys);
                EXPECT_EQ(phys[2], want) << "block " << b;
            }
            for (u32 e = 0; e < c.bad.size(); ++e) {
                const u32 b = c.bad[e];
                // A bad block inside the reserve is recorded as its own replacement, so it takes
                // nothing from either pool.
                if (b >= 1004) {
                    EXPECT_EQ(s->m_bad_blk_table[0][e].replace_blk, b);
                }
                // Block 5 lies below the UBA start and has no logical number to translate, so its
                // replacement shows only in the table. It still uses up the first block of the top
                // pool.
                if (b == 5) {
                    EXPECT_EQ(s->m_bad_blk_table[0][e].replace_blk, id == 0x5F ? 1021u : 1022u);
                }
            }
            // The program count is one past the last logical block, control slots included: 994 +
            // 6 = 1000 for 0x5F. Translating that number must raise error 40.
            bbm_test::ExpectHostError(
                [&] {
                    u32 phys[MAX_SOCKET_NUM];
                    s->BlockNumTranslate(s->NumBlocksProgGet(), phys);
                },
                40);
            release();
        }
    }
}

// Eight reserve blocks in the 6-slot form allow two bad blocks; two in the
// unlocked area fill the reserve exactly.
TEST_F(GbbmLayout, ReserveExactlyFull)
{
    // Of blocks 1016 to 1023 the control slots take 1016 to 1019, 1023 and 1022, which leaves just
    // 1020 and 1021 for the two replacements.
    GbbmScheme* s = make(0x5F, {1016, 8, 0, 500});
    EXPECT_EQ(s->m_blk_bad_max, 2u);
    EXPECT_FALSE(power_up(s, {{{600, 700}, {}, {}, {}}}));
    EXPECT_EQ(s->m_bad_blk_table[0][0].replace_blk, 1020u);
    EXPECT_EQ(s->m_bad_blk_table[0][1].replace_blk, 1021u);
    EXPECT_EQ(s->m_ctl_blk[0][4], 1023u);
    EXPECT_EQ(s->m_ctl_blk[0][5], 1022u);
}

// 128 listed bad blocks on one socket overflow the 3-slot map sector; 127 fit.
TEST_F(GbbmLayout, MapSectorLimit)
{
    // A map sector has 512 bytes: a 4-byte head and 4 bytes for each entry. 4 + 4 * 127 = 512
    // fills it, and a 128th entry would need 516.
    for (u32 n : {127u, 128u}) {
        host.feature_set("LPCB location in image file", 0);
        // Without this, miscompares left from an earlier round would count in the size check
        // below.
        host.miscompares_clear();
        // The reserve of 140 blocks leaves 137 after three control blocks, so the map sector runs
        // out before the replacements do.
        GbbmScheme* s = make(0x1C, {884, 140, 0, 500});
        std::vector<u32> bad;
        for (u32 b = 0; b < n; ++b)
            bad.push_back(100 + b);
        // power_up() returns false here even when the map overflows; the failure of socket 0 shows
        // in the miscompare list and the log. This message numbers sockets from 1, so mask 0x1
        // appears as DUT1.
        EXPECT_FALSE(power_up(s, {bad, {}, {}, {}}));
        const bool over = n > 127;
        EXPECT_EQ(host.miscompares().size(), over ? 1u : 0u);
        if (over) {
            EXPECT_EQ(host.miscompares()[0].dut_mask, 0x1);
            EXPECT_EQ(host.miscompares()[0].address, 0u);
            EXPECT_EQ(host.miscompares()[0].data, 1u);
            const auto& log = host.event_log();
            EXPECT_NE(std::find(log.begin(), log.end(),
                                "Map table is too small for 128 blocks on DUT1 \n"),
                      log.end());
        }
        release();
    }
}

TEST_F(GbbmLayout, PartitionList)
{
    // None: no partition setting is asked for.
    host.features_clear();
    // Clearing the features also wiped what the constructor had set, so the GBBM 2.2 settings are
    // put back, this time with a partition count of 0.
    Gbbm22Set(host, {}, 2112);
    GbbmScheme* s = make(0x5F, {1004, 20, 0, 500});
    EXPECT_EQ(s->m_part.count, 0u);
    release();
    // Two given, the third never asked for.
    Gbbm22Set(host, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 2112);
    s = make(0x5F, {1004, 20, 0, 500});
    EXPECT_EQ(s->m_part.count, 2u);
    EXPECT_EQ(s->m_part.Length[1], 8u);
    // The host records the settings asked for, so this shows that reading stops at the count and
    // does not probe for a further entry.
    for (const std::string& c : host.calls())
        EXPECT_EQ(c.find("Partition 3"), std::string::npos) << c;
    release();
    // A missing setting of an entry below the count.
    host.feature_erase("Partition 2 Length");
    // The count is still 2, so the erased length is an error here. The 0x4D scheme tested further
    // down treats a missing setting as the end of its list.
    bbm_test::ExpectHostError(
        [&] {
            make(0x5F, {1004, 20, 0, 500});
        },
        553, "Missing parameter: Partition 2 Length");
    release();
    // More than the page holds.
    host.feature_set("NumOfPartEntry", 32);
    // Entries are 16 bytes each after a 16-byte head, so 31 fill the 512-byte sector: 16 + 16 * 31
    // = 512. The limit has to be checked before the entries are read, as Partition 2 Length is
    // still erased and would otherwise raise the missing-parameter error.
    bbm_test::ExpectHostError(
        [&] {
            make(0x5F, {1004, 20, 0, 500});
        },
        553, "NumOfPartEntry is larger than 31");
    release();
}

TEST_F(GbbmLayout, WorkSpaceTooSmall)
{
    // One byte below the 28 pages that the fixture grants and that the other tests build with.
    host.work_space_set(28 * 2112 - 1);
    bbm_test::ExpectHostError([&] { make(0x5F, {1004, 20, 0, 500}); }, 545);
    release();
}

TEST_F(GbbmLayout, LpcbLocationAboveOneActsAsZero)
{
    // Value 1 is left out because the GbbmUpcbJob tests run with it. Value 3 logs an error line
    // but does not stop the build.
    const std::pair<u32, const char*> cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2"},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {3, "Error: m_LPCB_Location = 3 is larger than 2"},
    };
    for (const auto& c : cases) {
        host.feature_set("LPCB location in image file", c.first);
        // Keeps a line logged in an earlier round from satisfying the search.
        host.event_log_clear();
        make(0x1C, {1004, 20, 0, 500});
        const auto& log = host.event_log();
        EXPECT_NE(std::find(log.begin(), log.end(), c.second), log.end()) << c.second;
        release();
    }
}

// "Samsung GBBM2" has no placement for this device's 2048-byte pages: it
// refuses at Initialize, before anything is written.
TEST_F(GbbmLayout, Gbbm2RefusesThisDevice)
{
    LayoutSet(host, {1004, 20, 0, 500});
    bbm_test::ExpectHostError([&] { build(0x21); }, 552, "Under development.");
    release();
}

// A partition setup with both resulting counts: `read` is how many entries were taken from the
// settings, `written` how many go into the partition page. `lines` holds the expected log lines in
// order, trailing spaces and line ends included.
struct ListCase {
    const char* name;
    std::vector<u32> starts;  // partitions given, by Start
    const char* erase;        // a setting taken away, or null
    u32 read, written;
    std::vector<std::string> lines;
};

// The partition list read setting by setting, ending at the first missing
// setting; one more than the partitions with a Start are written, never
// more than were read.
TEST_F(GbbmLayout, PartitionListEndsAtTheFirstMissingSetting)
{
    std::vector<u32> all(31, 1);
    // The written count is the smaller of the entries read and one more than the entries with a
    // nonzero Start. Starts 0, 5, 7 give 2 + 1 = 3 of 3 read; starts 0, 5, 0 give 1 + 1 = 2 of 3
    // read. A warning is expected whenever the counted and read numbers differ, as with 31 nonzero
    // starts, which count as 32.
    const ListCase cases[] = {
        {"fourth missing",
         {0, 5, 7},
         nullptr,
         3,
         3,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   30, Start =    7, m_Length =  100, "
          "\n"}},
        {"second interrupted",
         {0, 5, 7},
         "Partition 2 Length",
         1,
         1,
         {"Partition info number is 1 \n",
          "Last partition info = 1, ID =    1, Attribute =   10, Start =    0, m_Length =  100, "
          "\n"}},
        {"none",
         {},
         nullptr,
         0,
         0,
         {"Partition info number is 0 \n",
          "Warning: 1 partitions counted from their Start values, 0 read; 0 written"}},
        {"all 31",
         all,
         nullptr,
         31,
         31,
         {"Warning: 32 partitions counted from their Start values, 31 read; 31 written"}},
        {"a later Start 0",
         {0, 5, 0},
         nullptr,
         3,
         2,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   30, Start =    0, m_Length =  100, \n",
          "Warning: 2 partitions counted from their Start values, 3 read; 2 written"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Partition settings of a longer list in an earlier round would otherwise still be found
        // and lengthen this one.
        host.features_clear();
        // This sets NumOfPartEntry to 0, yet up to 31 entries are expected below: this scheme
        // finds its entries by probing the settings, not by that count.
        Gbbm22Set(host, {}, 2112);
        for (size_t n = 0; n < c.starts.size(); ++n) {
            const std::string p = "Partition " + std::to_string(n + 1);
            host.feature_set(p + " ID", static_cast<u32>(n + 1));
            host.feature_set(p + " Attribute", static_cast<u32>(0x10 * (n + 1)));
            host.feature_set(p + " Start", c.starts[n]);
            host.feature_set(p + " Length", 0x100);
        }
        if (c.erase != nullptr)
            host.feature_erase(c.erase);
        host.event_log_clear();
        PiaScheme* s = static_cast<PiaScheme*>(make(0x4D, {1004, 20, 0, 500}));
        EXPECT_EQ(s->m_part.count, c.read);
        EXPECT_EQ(s->m_partition_num, c.written);
        std::vector<std::string> got;
        // Keeps only the partition lines and warnings, so other messages logged during the build
        // do not affect the comparison.
        for (const std::string& l : host.event_log())
            if (l.rfind("Partition info", 0) == 0 || l.rfind("Last partition", 0) == 0 ||
                l.rfind("Warning", 0) == 0)
                got.push_back(l);
        EXPECT_EQ(got, c.lines);
        release();
    }
}

TEST_F(GbbmLayout, AdiLayoutChecks)
{
    struct Case {
        Layout layout;
        u32 boot;
        const char* error;
    };
    // The boot area spans blocks 0 to 7. Boot code of 7 blocks is accepted and 8 is refused, and
    // the unlocked area may start at 8 but not at 7, although the UBA start is 0.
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
    // Two good blocks are needed among blocks 0 to 7. Socket 0 finds them at 0 and 2, socket 1 at
    // 0 and 7, and socket 3 at 0 and 1. Socket 2 has only block 0 left and fails.
    EXPECT_FALSE(power_up(s, {{{1, 3}, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 5, 6, 7}, {}}}));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 2u);
    EXPECT_EQ(phys[1], 7u);
    EXPECT_EQ(phys[3], 1u);
    EXPECT_EQ(s->m_bad_blk_table[0][1].replace_blk, 0u);
    ASSERT_EQ(host.miscompares().size(), 1u);
    // Mask 0x4 is socket 2, and this message counts sockets from 0, unlike the map-table message,
    // which calls socket 0 DUT1.
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x4);
    const auto& log = host.event_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "There are too many bad blocks in BootLoader Area on the device need:7 "
                        "blocks of padding on DUT2 \n"),
              log.end());
    release();
}

// The HiFFS map-sector scheme takes the record's bad-block limit: above 120
// the map sector cannot describe the reserve. Bad blocks 5 and 1023: 1023
// keeps itself, 5 takes 1022.
TEST_F(GbbmLayout, HiffsLimitAndReplacement)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    // The smallest limit that is refused. The scheme logs the detailed line before the error is
    // raised, so it can still be found in the log afterwards.
    p.blk_bad_max = 121;
    bbm_test::ExpectHostError([&] { build(0xD6, p); }, 553, "Too many bad block allowed");
    const auto& log = host.event_log();
    EXPECT_NE(std::find(log.begin(), log.end(),
                        "ERROR: ONLY 120 bad blocks at maximum supported!, but currently "
                        "m_blk_bad_max = #121\n"),
              log.end());
    release();
    BadBlockMgr* s = build(0xD6);
    // The bad blocks are on socket 0 only, so the same logical block 5 must translate to 1022
    // there and stay 5 on socket 1.
    EXPECT_FALSE(power_up(s, {{{5, 1023}, {}, {}, {}}}));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 1022u);
    EXPECT_EQ(phys[1], 5u);
    // A good block near the end of the user blocks stays where it is even on the socket that has
    // replacements.
    s->BlockNumTranslate(1003, phys);
    EXPECT_EQ(phys[0], 1003u);
    release();
}

}  // namespace
