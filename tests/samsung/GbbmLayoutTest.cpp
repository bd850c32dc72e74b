// The GBBM layout rules on the scheme alone: the layout checks in their
// order, the placement of the control blocks and the replacements, the
// partition list, the settings that are refused and the map limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/samsung/GbbmReference.h"

namespace {

using namespace gbbm_test;

// Fixture for building a GBBM scheme from a chosen reserve, UBA start and unlocked start. The
// constructor supplies one partition entry, so a test that needs another list sets it again before
// calling make.
class GbbmLayout : public bbm_test::SchemeTest {
protected:
    GbbmLayout() { Gbbm22Set(host, {{1, 2, 3, 4}}, 2112); }
    GbbmScheme* make(u32 id, const Layout& l, u32 img_blocks = 1024)
    {
        // The layout has to be on the host before build, because a bad layout is refused during
        // the build itself. The tests therefore wrap make, not a later call, when they expect an
        // error.
        LayoutSet(host, l);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = img_blocks;
        return static_cast<GbbmScheme*>(build(id, p));
    }
};

// One layout with its image size and the expected verdict. The layout values are reserve start,
// reserve size, UBA start and unlocked start.
struct LayoutCase {
    Layout layout;
    u32 img_blocks;
    const char* error;  // null = accepted
};

// Most refused rows break one rule by a small margin. A reserve of 1010 + 20 ends at 1030, past
// 1024, while 1003 + 20 ends at 1023, one block short of the end. An image of 25 blocks is below
// 10 + 20 = 30. The last row breaks two rules and so pins the order of the checks.
TEST_F(GbbmLayout, LayoutChecksInTheirOrder)
{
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
                // With an image of 1024 blocks and a UBA start of 10, 1024 - 10 - 20 leaves 994
                // blocks to read. Scheme 0x1C counts its three control blocks as well, which gives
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
        // One block fewer than the six control blocks of 0x5F or the three of 0x1C.
        const u32 size = id == 0x5F ? 5 : 2;
        bbm_test::ExpectHostError(
            [&] {
                // Starting at 1024 - size keeps the reserve flush with the end of the device, so
                // the end-of-device checks pass and the size check is the one that speaks.
                make(id, {1024 - size, size, 0, 10});
            },
            553, "RBA area is smaller than the control blocks");
        release();
    }
}

// Expected placement for one bad block list. The control blocks are in slot order, and a block
// missing from the moved lists is expected either to keep its own number or to be checked through
// the bad block table.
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
    // Slots without bad blocks: the first four (or two) count up from the reserve start, the last
    // two (or one) count down from the device end. Replacements begin just inside them, so the
    // 6-slot form has its bottom pool start at 1008 and its top pool at 1021; the 3-slot form has
    // 1006 and 1022.
    const std::vector<u32> slots6 = {1004, 1005, 1006, 1007, 1023, 1022};
    const std::vector<u32> slots3 = {1004, 1005, 1023};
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
            // All four sockets get the same list, so one expected placement serves each of them.
            EXPECT_FALSE(power_up(s, {c.bad, c.bad, c.bad, c.bad}));
            const std::vector<u32>& ctl = id == 0x5F ? c.ctl6 : c.ctl3;
            const u32 ublocks = 1024 - 10 - 20;
            // The control slots are addressed as the logical blocks right after the user blocks:
            // slot 0 is logical 994, slot 1 is 995, and so on.
            for (u32 k = 0; k < ctl.size(); ++k) {
                u32 phys[MAX_SOCKET_NUM];
                s->BlockNumTranslate(ublocks + k, phys);
                for (u32 d = 0; d < MAX_SOCKET_NUM; ++d)
                    EXPECT_EQ(phys[d], ctl[k]) << "slot " << k;
            }
            const auto& moved = id == 0x5F ? c.moved6 : c.moved3;
            // These probes mix listed blocks with good ones, up to 1003, the last block before the
            // reserve. None is below 10, since b - 10 is unsigned and would wrap.
            for (u32 b : {90u, 100u, 200u, 600u, 700u, 1003u}) {
                u32 want = b;
                for (const auto& m : moved)
                    if (m.first == b)
                        want = m.second;
                u32 phys[MAX_SOCKET_NUM];
                s->BlockNumTranslate(b - 10, phys);
                EXPECT_EQ(phys[2], want) << "block " << b;
            }
            // Bad blocks in the reserve or below the UBA start have no user block number to
            // translate, so their replacement is read from the table. Entry e belongs to the e-th
            // block of the list.
            for (u32 e = 0; e < c.bad.size(); ++e) {
                const u32 b = c.bad[e];
                if (b >= 1004) {
                    EXPECT_EQ(s->m_bad_blk_table[0][e].replace_blk, b);
                }
                if (b == 5) {
                    EXPECT_EQ(s->m_bad_blk_table[0][e].replace_blk, id == 0x5F ? 1021u : 1022u);
                }
            }
            // The first logical block past the program count must raise error 40 instead of giving
            // a physical number.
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
    // The control blocks take 1016 to 1019, 1023 and 1022. That leaves 8 - 6 = 2 blocks, 1020 and
    // 1021, for 600 and 700.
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
    for (u32 n : {127u, 128u}) {
        host.feature_set("LPCB location in image file", 0);
        host.miscompares_clear();
        // A reserve of 140 blocks less 3 control blocks leaves 137, enough for 128 replacements.
        // The reserve is thus not what limits this case.
        GbbmScheme* s = make(0x1C, {884, 140, 0, 500});
        std::vector<u32> bad;
        for (u32 b = 0; b < n; ++b)
            bad.push_back(100 + b);
        // Power-up returns false in both rounds; the overflow shows up only as a miscompare for
        // the first socket, the one with the list.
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
    // Clearing the features also dropped the entry set by the constructor, so the settings are
    // written again with an empty list.
    Gbbm22Set(host, {}, 2112);
    GbbmScheme* s = make(0x5F, {1004, 20, 0, 500});
    EXPECT_EQ(s->m_part.count, 0u);
    release();
    // Two given, the third never asked for.
    Gbbm22Set(host, {{1, 2, 3, 4}, {5, 6, 7, 8}}, 2112);
    s = make(0x5F, {1004, 20, 0, 500});
    EXPECT_EQ(s->m_part.count, 2u);
    EXPECT_EQ(s->m_part.Length[1], 8u);
    // The recorded host calls show that reading stops at the count.
    for (const std::string& c : host.calls())
        EXPECT_EQ(c.find("Partition 3"), std::string::npos) << c;
    release();
    // A missing setting of an entry below the count.
    host.feature_erase("Partition 2 Length");
    // The count is still 2 from the step above, so the erased length is needed and its absence is
    // an error.
    bbm_test::ExpectHostError(
        [&] {
            make(0x5F, {1004, 20, 0, 500});
        },
        553, "Missing parameter: Partition 2 Length");
    release();
    // More than the page holds.
    host.feature_set("NumOfPartEntry", 32);
    // The length of entry 2 is still missing here, yet the count is what gets reported: the limit
    // is checked before that entry is read.
    bbm_test::ExpectHostError(
        [&] {
            make(0x5F, {1004, 20, 0, 500});
        },
        553, "NumOfPartEntry is larger than 31");
    release();
}

TEST_F(GbbmLayout, WorkSpaceTooSmall)
{
    // 28 * 2112 is 59136; one byte less must end in error 545.
    host.work_space_set(28 * 2112 - 1);
    bbm_test::ExpectHostError([&] { make(0x5F, {1004, 20, 0, 500}); }, 545);
    release();
}

TEST_F(GbbmLayout, LpcbLocationAboveOneActsAsZero)
{
    const std::pair<u32, const char*> cases[] = {
        {0, "m_LPCB_Location=0, Next block after UPCB#2"},
        {2, "m_LPCB_Location=2, Last block of device image (DLL handle)"},
        {3, "Error: m_LPCB_Location = 3 is larger than 2"},
    };
    for (const auto& c : cases) {
        host.feature_set("LPCB location in image file", c.first);
        // Emptied each round so that the line found below comes from this build. The value 3 logs
        // an error line, but the build still goes through.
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
    // The other schemes accept this layout, so the refusal comes from scheme 0x21 itself.
    LayoutSet(host, {1004, 20, 0, 500});
    bbm_test::ExpectHostError([&] { build(0x21); }, 552, "Under development.");
    release();
}

}  // namespace
