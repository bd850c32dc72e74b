// The scheme kit: the shell, the reports, the per-socket blocks, the
// page-layout helper, and the agreement of list, registry and tree.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bbm/BBSchemeList.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/bbm/SchemeListCheck.h"

namespace {

using bbm_test::ExpectHostError;
using bbm_test::SchemeTest;

std::string join(const std::vector<std::string>& v)
{
    std::string s;
    for (const std::string& x : v)
        s += x + "\n";
    return s;
}

TEST(SchemeList, RowsRegistrationsAndSourceFilesAgree)
{
    const std::vector<std::string> bad =
        bbm_test::SchemeListMismatches(g_BBSchemeList, g_BBSchemeListCount, NAND_SOURCE_DIR);
    EXPECT_TRUE(bad.empty()) << join(bad);
    // Every registration of a listed ID was made from a source file the
    // registry knows.
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::BBQ_Ptrs[i];
        if (BBSchemeListRow(bbm_test::QueryId(q)) >= 0) {
            EXPECT_NE(BadBlockMgr::BBSchemeSourceGet(q), nullptr) << "entry " << i;
        }
    }
}

// The check itself, on rows made up to disagree with what is registered and
// with a tree of the test's own.
TEST(SchemeList, CheckFindsEachKindOfDisagreement)
{
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("scheme_list_check_" + std::to_string(::getpid()));
    fs::create_directories(root / "schemes" / "table");
    fs::create_directories(root / "bbm");
    std::ofstream(root / "schemes" / "table" / "BBMgr_NotRegistered.cpp") << "\n";
    std::ofstream(root / "bbm" / "BBMgr_Skip_MLC.cpp") << "\n";
    struct Case {
        BBSchemeListEntry row;
        const char* finding;  // start of the one line expected, null = none
    } cases[] = {
        {{"Skip Bad Blocks for MLC", 0x62, "BBMgr_Skip_MLC"}, nullptr},
        {{"Not registered", 0x7F1, "BBMgr_NotRegistered"},
         "BBMgr_NotRegistered.cpp is in the tree"},
        {{"Another name", 0x62, "BBMgr_Skip_MLC"},
         "ID 98 registers the name \"Skip Bad Blocks for MLC\""},
        {{"Skip Bad Blocks for MLC", 0x62, "BBMgr_Skip_MLC_Other"},
         "ID 98 registers the file BBMgr_Skip_MLC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.name);
        const std::vector<std::string> found = bbm_test::SchemeListMismatches(&c.row, 1, root);
        if (c.finding == nullptr) {
            EXPECT_TRUE(found.empty()) << join(found);
        } else {
            ASSERT_FALSE(found.empty());
            EXPECT_EQ(found[0].rfind(c.finding, 0), 0u) << join(found);
        }
    }
    fs::remove_all(root);
}

// The shell: name and file from the list row, its own construct and query
// functions, the destructor line, the reports naming the row's file.
TEST_F(SchemeTest, ShellTakesNameAndFileFromTheListRow)
{
    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0x62, &q));
    EXPECT_EQ(bbm_test::QueryText(q, BadBlockMgr::BBQ_SCHEME_NAME), "Skip Bad Blocks for MLC");
    EXPECT_EQ(bbm_test::QueryText(q, BadBlockMgr::BBQ_FILE_NAME), "BBMgr_Skip_MLC");

    BadBlockMgr* s = build(0x62);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->SchemeFile(), "BBMgr_Skip_MLC");
    ExpectHostError([&] { s->SchemeError(ERR_LAYOUT, 7, "Unsupported page geometry"); }, 552,
                    "Unsupported page geometry");
    EXPECT_EQ(host.errors().back().file, "BBMgr_Skip_MLC");
    EXPECT_EQ(host.errors().back().line, 7u);
    rt::debug_clear();
    release();
    EXPECT_EQ(rt::debug_text(), "BBMgr_Skip_MLC: dtor\nBadBlockMgr: dtor\n");
}

TEST_F(SchemeTest, RequiredSettingIsReadOrReportedInEitherWording)
{
    BadBlockMgr* s = build(0x62);
    ASSERT_NE(s, nullptr);
    u32 v = 0;
    host.feature_set("Kit: present", 17);
    EXPECT_TRUE(s->RequiredSettingGet("Kit: present", &v, 1));
    EXPECT_EQ(v, 17u);
    ExpectHostError([&] { s->RequiredSettingGet("Kit: absent", &v, 2); }, 553,
                    "Missing parameter: Kit: absent");
    EXPECT_EQ(host.errors().back().file, "BBMgr_Skip_MLC");
    ExpectHostError(
        [&] { s->RequiredSettingGet("Kit: absent", &v, 3, BadBlockMgr::MISSED_SPECIAL_FEATURE); },
        553, "Missed Special Feature 'Kit: absent'");
}

// A composite's part: this scheme's record with the part's block counts, the
// part built by its ID with its name on the event log, an ID nobody
// registered reported at the caller's line in the composite's file.
TEST_F(SchemeTest, CompositePartIsBuiltByIdFromTheOwnersRecord)
{
    BadBlockMgr::BB_SCHEME_PARAMS own = params();
    own.blk_bad_max = 7;
    own.die_avail_end = 0x1000;
    BadBlockMgr* s = build(0x62, own);
    ASSERT_NE(s, nullptr);
    BadBlockMgr::BB_SCHEME_PARAMS p = s->PartRecord(100, 90);
    EXPECT_EQ(p.dev_blocks, 100u);
    EXPECT_EQ(p.img_blocks, 90u);
    EXPECT_EQ(p.pages_per_blk, 64u);
    EXPECT_EQ(p.blk_bad_max, 7u);
    EXPECT_EQ(p.page_size, 2048u);
    EXPECT_EQ(p.spare_size, 64u);
    EXPECT_EQ(p.api_p, &host);
    EXPECT_EQ(p.bus_width, 8);
    EXPECT_EQ(p.die_avail_end, 0x1000u);

    host.event_log_clear();
    BadBlockMgr* part = s->PartConstruct(&p, 0x1, 12);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(host.event_log(), std::vector<std::string>{"Bad blocking scheme = Skip Bad Blocks"});
    EXPECT_EQ(part->m_dev_blocks, 100u);
    EXPECT_EQ(part->m_img_blocks, 90u);
    part->DeleteObj();

    ExpectHostError([&] { s->PartConstruct(&p, 0x7F1, 34); }, 553, "Unsupported  ID=0x7F1");
    EXPECT_EQ(host.errors().back().file, "BBMgr_Skip_MLC");
    EXPECT_EQ(host.errors().back().line, 34u);
}

TEST_F(SchemeTest, ListedBadQueryFollowsEachSocketsList)
{
    BadBlockMgr* s = build(0x1);
    ASSERT_NE(s, nullptr);
    s->NewDevicesNotify();
    report(s, 0x1, {3, 9});
    report(s, 0x4, {9, 500});
    struct Case {
        u32 socket, blk;
        bool bad;
    } cases[] = {{0, 3, true}, {0, 9, true},   {0, 500, false}, {1, 9, false},
                 {2, 9, true}, {2, 500, true}, {3, 3, false},   {4, 3, false}};
    for (const Case& c : cases)
        EXPECT_EQ(s->IsListedBad(c.socket, c.blk), c.bad) << c.socket << " " << c.blk;
    EXPECT_EQ(s->ListedBadCount(0, 0, 1023), 2u);
    EXPECT_EQ(s->ListedBadCount(2, 10, 500), 1u);
    EXPECT_EQ(s->ListedBadCount(2, 501, 1023), 0u);
}

TEST_F(SchemeTest, PerSocketBlocksTakeHostMemoryAndGiveItBack)
{
    BadBlockMgr* s = build(0x1);
    ASSERT_NE(s, nullptr);
    const u32 before = host.allocations_live();
    {
        SocketBlockMap map;
        ASSERT_TRUE(map.Alloc(*s, 16, 1));
        EXPECT_TRUE(map.Ready());
        EXPECT_EQ(map.Get(2, 5), SocketBlockMap::NO_BLOCK);
        map.Set(2, 5, 7);
        map.Set(2, 16, 7);  // outside the table: ignored
        u32 phys[MAX_SOCKET_NUM];
        map.Lookup(5, phys);
        EXPECT_EQ(phys[2], 7u);
        EXPECT_EQ(phys[0], SocketBlockMap::NO_BLOCK);
        EXPECT_EQ(map.Get(2, 16), SocketBlockMap::NO_BLOCK);
        map.Clear(2);
        EXPECT_EQ(map.Get(2, 5), SocketBlockMap::NO_BLOCK);

        SocketPageBuffers bufs;
        ASSERT_TRUE(bufs.Alloc(*s, 2112, 2));
        EXPECT_EQ(bufs[3][2111], 0xFF);
        EXPECT_NE(bufs[0], bufs[1]);

        const MarkCode table[] = {{0, BBMARK_LO8_AND},
                                  {53, BBMARK_LO8_AND},
                                  {54, BBMARK_END},
                                  {55, BBMARK_SKIP},
                                  {90, BBMARK_W16_AND}};
        SpecialMarkArray marks;
        ASSERT_TRUE(marks.Build(*s, 56, table, 5, 3));
        std::vector<u16> want(56, BBMARK_SKIP);
        want[0] = want[53] = BBMARK_LO8_AND;
        want[54] = BBMARK_END;
        EXPECT_EQ(std::vector<u16>(marks.Codes(), marks.Codes() + 56), want);
        EXPECT_EQ(host.allocations_live(), before + 4 + 4 + 1);
    }
    EXPECT_EQ(host.allocations_live(), before);

    // No memory: error 553 naming the scheme's file, nothing kept.
    SocketBlockMap map;
    host.malloc_refuse_after(2);
    ExpectHostError([&] { map.Alloc(*s, 16, 4); }, 553, "No memory for the block map");
    host.malloc_allow();
    map.Release();
    EXPECT_EQ(host.allocations_live(), before);
}

// A test code: the byte sum of the input and its length, so the bytes a
// sector's code covers can be checked by hand.
void SumCode(const u8* in, u32 len, u8* code)
{
    u32 sum = 0;
    for (u32 i = 0; i < len; ++i)
        sum += in[i];
    code[0] = static_cast<u8>(sum);
    code[1] = static_cast<u8>(sum >> 8);
    code[2] = static_cast<u8>(len);
}

// Four sectors of 512 bytes, spare 16 bytes each at 2048: the code covers
// spare bytes 0-2 and lands at 3-5.
const SectorEccFill kSumEcc = {4, 0, 512, 512, 2048, 16, 3, 2051, 16, 3, SumCode};

TEST(PageLayout, FieldsLandInTheirByteOrder)
{
    const PageField fields[] = {
        {12, 4, FIELD_LE, 1, 0},
        {20, 4, FIELD_BE, 1, 0},
        {30, 2, FIELD_LE, 3, 4},
        {1030, 3, FIELD_BE, 1, 0},
    };
    const PageLayout layout = {fields, 4, nullptr, PAGE_SWAP_NONE};
    std::vector<u8> page(2112, 0xFF);
    ASSERT_TRUE(PageLayoutWrite(layout, page.data(), 2112, 1, [](u32 f, u32 e) -> u32 {
        const u32 v[] = {0x11223344, 0x55667788, 0xA001, 0xABCDEF};
        return v[f] + e;
    }));
    const std::vector<u8> at12(page.begin() + 12, page.begin() + 16);
    EXPECT_EQ(at12, (std::vector<u8>{0x44, 0x33, 0x22, 0x11}));
    const std::vector<u8> at20(page.begin() + 20, page.begin() + 24);
    EXPECT_EQ(at20, (std::vector<u8>{0x55, 0x66, 0x77, 0x88}));
    const std::vector<u8> at30(page.begin() + 30, page.begin() + 42);
    EXPECT_EQ(at30, (std::vector<u8>{0x01, 0xA0, 0xFF, 0xFF, 0x02, 0xA0, 0xFF, 0xFF, 0x03, 0xA0,
                                     0xFF, 0xFF}));
    const std::vector<u8> at1030(page.begin() + 1029, page.begin() + 1034);
    EXPECT_EQ(at1030, (std::vector<u8>{0xFF, 0xAB, 0xCD, 0xEF, 0xFF}));
    EXPECT_EQ(PageFieldGet(page.data(), fields[2], 2), 0xA003u);
    EXPECT_EQ(PageFieldGet(page.data(), fields[1], 0), 0x55667788u);
}

TEST(PageLayout, CodesTheSectorsTheFieldsTouchAndThoseAsked)
{
    // Sector 0 (byte 12) and the spare bytes sector 2's code covers.
    const PageField fields[] = {{12, 1, FIELD_LE, 1, 0}, {2048 + 32 + 1, 1, FIELD_LE, 1, 0}};
    const PageLayout layout = {fields, 2, &kSumEcc, PAGE_SWAP_NONE};
    struct Case {
        u64 extra;
        bool coded[4];
    } cases[] = {
        {0, {true, false, true, false}},
        {u64(1) << 3, {true, false, true, true}},
        {PAGE_ALL_SECTORS, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<u8> page(2112, 0);
        ASSERT_TRUE(PageLayoutWrite(
            layout, page.data(), 2112, 1, [](u32 f, u32) -> u32 { return f == 0 ? 0x40 : 0x05; },
            c.extra));
        for (u32 k = 0; k < 4; ++k) {
            const u8* code = page.data() + 2051 + 16 * k;
            // Sum of what the sector holds: 0x40 in sector 0, 0x05 among
            // sector 2's covered spare bytes; 515 bytes coded.
            const u32 sum = k == 0 ? 0x40 : k == 2 ? 0x05 : 0;
            if (c.coded[k]) {
                EXPECT_EQ(code[0], sum & 0xFF) << k;
                EXPECT_EQ(code[2], 515 & 0xFF) << k;
            } else {
                EXPECT_EQ(code[2], 0) << k;
            }
        }
    }
}

TEST(PageLayout, SixteenBitSwapRules)
{
    const PageField fields[] = {{4, 2, FIELD_LE, 1, 0}};
    struct Case {
        u8 swap;
        u32 word_size;
        std::vector<u8> first8;
    } cases[] = {
        // An image page 00 01 02 ... with the field 0xBBAA at byte 4.
        {PAGE_SWAP_NONE, 2, {0x00, 0x01, 0x02, 0x03, 0xAA, 0xBB, 0x06, 0x07}},
        {PAGE_SWAP_AFTER, 2, {0x01, 0x00, 0x03, 0x02, 0xBB, 0xAA, 0x07, 0x06}},
        {PAGE_SWAP_AROUND, 2, {0x00, 0x01, 0x02, 0x03, 0xBB, 0xAA, 0x06, 0x07}},
        {PAGE_SWAP_AFTER, 1, {0x00, 0x01, 0x02, 0x03, 0xAA, 0xBB, 0x06, 0x07}},
        {PAGE_SWAP_AROUND, 1, {0x00, 0x01, 0x02, 0x03, 0xAA, 0xBB, 0x06, 0x07}},
    };
    for (const Case& c : cases) {
        const PageLayout layout = {fields, 1, nullptr, c.swap};
        std::vector<u8> page(16);
        for (u32 i = 0; i < 16; ++i)
            page[i] = static_cast<u8>(i);
        ASSERT_TRUE(PageLayoutWrite(layout, page.data(), 16, c.word_size,
                                    [](u32, u32) -> u32 { return 0xBBAA; }));
        EXPECT_EQ(std::vector<u8>(page.begin(), page.begin() + 8), c.first8)
            << int(c.swap) << " x" << 8 * c.word_size;
    }
}

TEST(PageLayout, RefusesALayoutOutsideThePageAndLeavesItAlone)
{
    const PageField inside[] = {{0, 4, FIELD_LE, 1, 0}};
    const PageField past_end[] = {{0, 4, FIELD_LE, 1, 0}, {2108, 2, FIELD_LE, 3, 2}};
    const PageField too_wide[] = {{0, 5, FIELD_LE, 1, 0}};
    const SectorEccFill short_spare = {4, 0, 512, 512, 2048, 16, 3, 2051, 16, 20, SumCode};
    struct Case {
        PageLayout layout;
        u64 extra;
    } cases[] = {
        {{past_end, 2, nullptr, PAGE_SWAP_AFTER}, 0},
        {{too_wide, 1, nullptr, PAGE_SWAP_NONE}, 0},
        {{inside, 1, &short_spare, PAGE_SWAP_NONE}, PAGE_ALL_SECTORS},
    };
    for (const Case& c : cases) {
        std::vector<u8> page(2112, 0x5A);
        EXPECT_FALSE(PageLayoutWrite(
            c.layout, page.data(), 2112, 2, [](u32, u32) -> u32 { return 0; }, c.extra));
        EXPECT_EQ(page, std::vector<u8>(2112, 0x5A));
    }
}

}  // namespace
