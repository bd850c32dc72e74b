/*
 * These tests build a scheme through the fixture, feed it settings and bad block reports, and
 * compare its counters and lists with what the fake host recorded: event log lines, host errors
 * and miscompares. Most follow the order a real run needs: settings, Initialize, NewDevicesNotify,
 * reports, then BadBlocksReadNotify or PostBadBlockInfo. PageData adds a small image so that page
 * lookups can be checked by address. The remaining tests cover the byte copies, the log splitting,
 * the mandatory settings and the image size limits, which need no reports.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"

namespace {

using bbm_test::ExpectHostError;
using bbm_test::SchemeTest;

const u32 kSkip = 0x1;

TEST_F(SchemeTest, SizesFollowTheBusWidth) {
    struct Case {
        u8 width;
        // The geometry is counted in bus words, so the byte sizes scale with the width: 2048 + 64
        // = 2112 words are 2112 bytes at 8 bits and 4224 at 16.
        u32 main_bytes, spare_bytes, page_bytes, word;
    } cases[] = {{8, 2048, 64, 2112, 1}, {16, 4096, 128, 4224, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.width));
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.width;
        // The last argument false leaves Initialize to the test, so that the state before it can
        // be seen.
        BadBlockMgr* s = build(kSkip, p, false);
        EXPECT_EQ(s->m_mainarea_sz_bytes, c.main_bytes);
        EXPECT_EQ(s->m_spare_sz_bytes, c.spare_bytes);
        EXPECT_EQ(s->m_page_sz_bytes, c.page_bytes);
        EXPECT_EQ(s->m_page_buf_sz_bytes, c.page_bytes);
        EXPECT_EQ(s->m_dev_word_size, c.word);
        EXPECT_EQ(s->m_page_sz_words, 2112u);
        // Before Initialize the spare area is not transferred.
        EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2048u);
        s->Initialize();
        // Initialize has switched the spare area on, which adds its 64 words to the 2048 of the
        // main area.
        EXPECT_EQ(s->NumWordsReadPerPageGet(0, 0), 2112u);
        release();
    }
}

TEST_F(SchemeTest, ReportsBeforeInitializeAreRefused) {
    BadBlockMgr* s = build(kSkip, false);
    // The lists do not exist until Initialize, so a report has to be refused before it reaches
    // one.
    EXPECT_EQ(s->m_bad_blk_table[0], nullptr);
    ExpectHostError([&] { s->ReportBadBlock(1, 5); }, 32, "not intialized");
    ExpectHostError([&] { s->NewDevicesNotify(); }, 32, "not intialized");
}

TEST_F(SchemeTest, InitializeReadsTheBaseSettings) {
    // Blocks 1000 to 1029 run past the end of the device; with 24 blocks further down the area
    // ends at 1024 and is accepted.
    host.feature_set("Required good block area: Start block", 1000);
    host.feature_set("Required good block area: Number of blocks", 30);
    BadBlockMgr* s = build(kSkip, false);
    ExpectHostError([&] { s->Initialize(); }, 553, "NeededGoodBlock area exceeds device size.");
    // An area whose end wraps round 32 bits lies beyond the device as well.
    host.feature_set("Required good block area: Start block", 0xFFFFFFFF);
    // In 32 bits 0xFFFFFFFF + 2 wraps to 1, which a plain comparison of the sum with the device
    // size would let through.
    host.feature_set("Required good block area: Number of blocks", 2);
    ExpectHostError([&] { s->Initialize(); }, 553, "NeededGoodBlock area exceeds device size.");

    host.feature_set("Required good block area: Start block", 1000);
    host.feature_set("Required good block area: Number of blocks", 24);
    // Values without a name of their own, here 7 and 0xFFFFFFFF, share one fallback text.
    struct Case {
        u32 value;
        const char* name;
    } cases[] = {{0, "unused"}, {3, "ecc linux"}, {5, "ecc imx31"}, {7, "unkonw option"},
                 {0xFFFFFFFF, "unkonw option"}};
    for (const Case& c : cases) {
        host.feature_set("Spare area", c.value);
        host.event_log_clear();
        // Initialize may be repeated on the same object, even after it failed above, and reads the
        // settings afresh each time.
        s->Initialize();
        EXPECT_EQ(host.event_log(),
                  std::vector<std::string>{std::string("Spare Area settings = ") + c.name});
    }
    EXPECT_TRUE(s->m_bInitialized);
    // The last pass used 0xFFFFFFFF, so an option without a name still leaves the spare area
    // enabled.
    EXPECT_EQ(s->m_spare_area_enabled, 1u);
    EXPECT_EQ(s->m_needed_good_blk_start, 1000u);
    EXPECT_EQ(s->m_needed_good_blk_size, 24u);
}

TEST_F(SchemeTest, ReportsFillTheListsOfTheMaskedSockets) {
    BadBlockMgr* s = build(kSkip);
    s->NewDevicesNotify();
    // Mask bit n stands for socket index n: 0x5 gives blocks 7 and 9 to sockets 0 and 2, and 0x2
    // gives block 3 to socket 1 alone.
    report(s, 0x5, {7, 9});
    report(s, 0x2, {3});
    EXPECT_EQ(s->m_bad_blk_listed[0], 2u);
    EXPECT_EQ(s->m_bad_blk_listed[1], 1u);
    EXPECT_EQ(s->m_bad_blk_listed[2], 2u);
    EXPECT_EQ(s->m_bad_blk_listed[3], 0u);
    EXPECT_EQ(s->m_bad_blk_table[2][1].blk_num, 9u);

    u32* list = nullptr;
    // The count is the return value, and the pointer is set to the list of block numbers; the
    // entry after the last listed one reads 0.
    EXPECT_EQ(s->GetBadBlockTable(2, &list), 2u);
    EXPECT_EQ(list[0], 7u);
    EXPECT_EQ(list[1], 9u);
    EXPECT_EQ(list[2], 0u);
    // Socket indexes run from 0 to 3, so 4 is the first one refused.
    ExpectHostError([&] { s->GetBadBlockTable(4, &list); }, 32,
                    "assert failed: nDUT < MAX_SOCKET_NUM");
    ExpectHostError([&] { s->GetBadBlockTable(0, nullptr); }, 32,
                    "assert failed: pBBTable != NULL");

    // A new set of devices must not inherit the reports of the last one, so the counts fall back
    // to 0.
    s->NewDevicesNotify();
    EXPECT_EQ(s->m_bad_blk_listed[0] + s->m_bad_blk_listed[2] + s->m_bad_blk_found[0], 0u);
}

TEST_F(SchemeTest, TooManyBadBlocksAreListedOnceOverTheLimit) {
    BadBlockMgr* s = build(kSkip);
    s->NewDevicesNotify();
    // Of blocks 100 to 124 the list keeps the first 21, while the found counter goes on to 25.
    for (u32 b = 100; b < 125; ++b)
        s->ReportBadBlock(0x1, b);
    EXPECT_EQ(s->m_bad_blk_listed[0], 21u);
    EXPECT_EQ(s->m_bad_blk_found[0], 25u);

    host.event_log_clear();
    s->PostBadBlockInfo();
    std::string joined;
    const std::vector<std::string> lines = host.event_log();
    // Two lines at least for the long report and three for the other sockets; the guard also keeps
    // the unsigned size() - 3 below from wrapping.
    ASSERT_GE(lines.size(), 5u);
    // Socket index 0's report spans several lines, the others one each.
    for (size_t i = 0; i + 3 < lines.size(); ++i)
        joined += lines[i];
    // The log numbers sockets from the other end, 4 minus the index: index 0 is Skt4 and index 1
    // is Skt3.
    std::string expect = "Skt4 bad blocks= <25> found(only 21 listed)";
    for (u32 b = 100; b < 121; ++b)
        expect += " " + std::to_string(b) + ",";
    EXPECT_EQ(joined, expect);
    EXPECT_EQ(lines[lines.size() - 3], "Skt3 bad blocks= < 0>");

    host.event_log_clear();
    // False means that the run goes on, as three sockets are still good.
    EXPECT_FALSE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"To many bad blocks on Skt4, need:22 blocks"});
    ASSERT_EQ(host.miscompares().size(), 1u);
    const sim::MisCompareReport& r = host.miscompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::READ);
    EXPECT_EQ(r.dut_mask, 0x1);
    EXPECT_EQ(r.address, 0u);
    EXPECT_EQ(r.data, 1);
    // The check also trims the list of the failed socket from 21 entries to 20.
    EXPECT_EQ(s->m_bad_blk_listed[0], 20u);
}

TEST_F(SchemeTest, BlockZeroAndTheRequiredGoodAreaFailTheirSocket) {
    // The area covers blocks 10 to 14, so 9 and 15 are its nearest neighbours outside.
    host.feature_set("Required good block area: Start block", 10);
    host.feature_set("Required good block area: Number of blocks", 5);
    BadBlockMgr* s = build(kSkip);
    s->NewDevicesNotify();
    report(s, 0x1, {15, 900});   // just past the area: passes
    report(s, 0x2, {3, 14});     // last block of the area
    report(s, 0x4, {0, 12});     // block 0 is reported first
    report(s, 0x8, {9});
    host.event_log_clear();
    EXPECT_FALSE(s->BadBlocksReadNotify());
    // Socket index 2 breaks both rules but gets one message and one miscompare, as block 0 comes
    // first. Indexes 0 and 3, with blocks 15 and 9, pass without a line.
    EXPECT_EQ(host.event_log(), (std::vector<std::string>{
                                    "Bad block in Required good block area on Skt3",
                                    "Block 0 is bad on Skt2"}));
    ASSERT_EQ(host.miscompares().size(), 2u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[1].dut_mask, 0x4);
}

TEST_F(SchemeTest, NoSocketLeftStopsThePowerUp) {
    BadBlockMgr* s = build(kSkip);
    s->NewDevicesNotify();
    report(s, 0xF, {0});
    // True asks the caller to stop: block 0 is bad on all four sockets, so none is left to
    // program.
    EXPECT_TRUE(s->BadBlocksReadNotify());
    EXPECT_EQ(host.miscompares().size(), 4u);
    EXPECT_FALSE(host.socket_left());
}

TEST_F(SchemeTest, BadBlockReport) {
    BadBlockMgr* s = build(kSkip);
    // Only indexes 0 and 2 take part, so Skt3 and Skt1 are logged as disabled rather than with a
    // count of 0.
    active(0x5);
    s->NewDevicesNotify();
    report(s, 0x1, {12, 700, 1023});
    host.event_log_clear();
    s->PostBadBlockInfo();
    EXPECT_EQ(host.event_log(), (std::vector<std::string>{"Skt4 bad blocks= < 3> 12, 700, 1023,",
                                                          "Skt3 bad blocks= <disabled> ",
                                                          "Skt2 bad blocks= < 0>",
                                                          "Skt1 bad blocks= <disabled> "}));
    EXPECT_EQ(s->m_post_info_cnt, 1u);
}

TEST_F(SchemeTest, BadBlockReportOfHugeBlockNumbersStaysInItsBuffer) {
    BadBlockMgr* s = build(kSkip);
    s->NewDevicesNotify();
    // An entry is a space, the number and a comma, so ten digits make 12 characters and 20 entries
    // make 240, twice what four-digit block numbers need.
    for (u32 i = 0; i < 20; ++i)
        s->ReportBadBlock(0x1, 4000000000u + i);
    // The report's fit check trips before the text outgrows its buffer.
    ExpectHostError([&] { s->PostBadBlockInfo(); }, 32, "assert failed: strlen(msg)+6 < buf_len");
}

TEST_F(SchemeTest, LogMessagesAreCutAfterCommas) {
    BadBlockMgr* s = build(kSkip);
    std::string text;
    for (int i = 0; text.size() < 200; ++i)
        text += " " + std::to_string(1000 + i * 7) + ",";
    // Each entry is 6 characters long, so the cut at 200 falls inside the 34th and the text does
    // not end with a comma.
    text.resize(200);
    host.event_log_clear();
    s->MgrLogMsg(text.c_str(), static_cast<int>(text.size()));
    const std::vector<std::string>& lines = host.event_log();
    // Fourteen entries make 84 characters, the longest piece ending in a comma that fits into 85.
    // Two lines hold 170 at most, so 200 characters take three.
    ASSERT_EQ(lines.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_LE(lines[i].size(), 85u) << i;
        // The last line is exempt because the text itself stops in the middle of an entry.
        if (i + 1 < lines.size()) {
            EXPECT_EQ(lines[i].back(), ',') << i;
        }
        joined += lines[i];
    }
    EXPECT_EQ(joined, text);

    // A stretch without a comma is cut at the line length; a text not
    // ended within len is taken up to len only.
    host.event_log_clear();
    const std::string plain(100, 'x');
    // The string has 100 characters but len is 90: one full line of 85, then 5, and the last 10
    // are not logged.
    s->MgrLogMsg(plain.c_str(), 90);
    EXPECT_EQ(host.event_log(), (std::vector<std::string>{std::string(85, 'x'), "xxxxx"}));
}

// Fixture with an image of 4 blocks of 4 pages, each page 16 + 4 = 20 bytes. Page p of block b
// therefore starts at (b * 4 + p) * 20. The byte values repeat after 256, which does no harm
// because the tests compare addresses.
class PageData : public SchemeTest {
protected:
    PageData() {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.img_blocks = 4;
        p.pages_per_blk = 4;
        p.page_size = 16;
        p.spare_size = 4;
        s = build(kSkip, p);
        image.resize(4 * 4 * 20);
        for (size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<u8>(i);
    }
    // Describes the part of the image held in memory. The end pointer is inclusive, so to_last is
    // the offset of the last byte and not one past it; img_offset_lo tells where in the image the
    // window begins.
    ImagePageInfo window(size_t from, size_t to_last) {
        ImagePageInfo w = {};
        w.beg_data_p = image.data() + from;
        w.end_data_p = image.data() + to_last;
        w.img_offset_lo = static_cast<u32>(from);
        return w;
    }
    BadBlockMgr* s;
    // Windows keep raw pointers into this buffer, so it must not be resized while one is in use.
    std::vector<u8> image;
};

TEST_F(PageData, PagesComeFromTheImageWindow) {
    ImagePageInfo w = window(0, image.size() - 1);
    // Starts with the other mode, so that the check below proves the call has set it.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_PER_DUT;
    u8* data[4] = {};
    // Page 3 of block 3 is page 15 of the image, at offset 300. In gang mode the four sockets
    // share that one pointer.
    s->PageDataGet(3, 3, mode, data, w);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    for (u8* d : data)
        EXPECT_EQ(d, image.data() + 15 * 20);
    u8* dst = nullptr;
    s->PageDataGetRead(1, 2, dst, w);
    EXPECT_EQ(dst, image.data() + 6 * 20);

    // A window that starts later in the image.
    w = window(5 * 20, image.size() - 1);
    // Page 1 of block 1 lies at offset 100, exactly where this window starts, so the result is the
    // window's first byte.
    s->PageDataGet(1, 1, mode, data, w);
    EXPECT_EQ(data[0], image.data() + 5 * 20);
}

TEST_F(PageData, PagesOutsideTheWindowOrImageAreRefused) {
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[4];
    // The window ends at the last page's last byte, then one byte short.
    ImagePageInfo w = window(15 * 20, image.size() - 1);
    // The page covers offsets 300 to 319, and 319 is the last byte of the image.
    s->PageDataGet(3, 3, mode, data, w);
    EXPECT_EQ(data[0], image.data() + 15 * 20);
    w = window(15 * 20, image.size() - 2);
    ExpectHostError([&] { s->PageDataGet(3, 3, mode, data, w); }, 40);
    // The pointer was valid after the call before, so null here shows that a refused call clears
    // it and leaves no stale page.
    EXPECT_EQ(data[0], nullptr);
    EXPECT_FALSE(host.errors().back().has_message);

    // A page before the window's start is never looked for before the buffer.
    w = window(8 * 20, image.size() - 1);
    // The page is at offset 80 and the window starts at 160.
    ExpectHostError([&] { s->PageDataGet(1, 0, mode, data, w); }, 40);
    // Nor one whose 32-bit offset difference would wrap: the window lies
    // 4 GiB further into the image.
    w = window(0, image.size() - 1);
    w.img_offset_hi = 1;
    // The low halves of both offsets are 0, so a comparison that ignored img_offset_hi would
    // accept this page.
    ExpectHostError([&] { s->PageDataGet(0, 0, mode, data, w); }, 40);
    // Beyond the image.
    w = window(0, image.size() - 1);
    ExpectHostError([&] { s->PageDataGet(4, 0, mode, data, w); }, 40);
    // Page 5 of block 0 would compute to offset 100, well inside the image, so the page number
    // must also be checked against the 4 pages of a block.
    ExpectHostError([&] { s->PageDataGet(0, 5, mode, data, w); }, 40);
}

// A scheme that hands out pages of its own for program and verify.
class OwnPages : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    // Replaces only the program and verify lookup; PageDataGetRead is left as inherited.
    void PageDataGet(u32, u32, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo&) override {
        mode = DATA_MODE_PER_DUT;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            data[i] = own;
    }
    u8 own[20] = {};
};

TEST_F(PageData, ReadKeepsTheImagePositionOfARedirectedPage) {
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.img_blocks = 4;
    p.pages_per_blk = 4;
    p.page_size = 16;
    p.spare_size = 4;
    // Built directly because the class belongs to this test, so Initialize and DeleteObj are also
    // called by hand here. The geometry has to match the fixture's for the image offsets to hold.
    BadBlockMgr* own = BadBlockMgr::ConstructScheme<OwnPages>(&p);
    ASSERT_NE(own, nullptr);
    own->Initialize();
    ImagePageInfo w = window(0, image.size() - 1);
    u8* dst = nullptr;
    // Page 1 of block 2 is page 9, at offset 180. Had the read gone through the override, dst
    // would point at own instead.
    own->PageDataGetRead(2, 1, dst, w);
    EXPECT_EQ(dst, image.data() + 9 * 20);
    own->DeleteObj();
}

TEST_F(SchemeTest, ByteOrderAndWidthCopies) {
    BadBlockMgr* s = build(kSkip);
    u8 src[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    u8 dst[8] = {};
    // The bytes are reversed within each 32-bit unit; the units keep their order.
    s->BBMgr_SwapEndian(src, 8, dst, 32);
    EXPECT_EQ(std::vector<u8>(dst, dst + 8), (std::vector<u8>{4, 3, 2, 1, 8, 7, 6, 5}));
    s->BBMgr_SwapEndian(src, 4, nullptr, 16);  // in place
    EXPECT_EQ(std::vector<u8>(src, src + 4), (std::vector<u8>{2, 1, 4, 3}));
    // The length must be a whole number of units: 3 bytes do not fill 16-bit units, nor 6 bytes
    // 32-bit ones.
    ExpectHostError([&] { s->BBMgr_SwapEndian(src, 3, dst, 16); }, 553, "wrong parameters A\n");
    ExpectHostError([&] { s->BBMgr_SwapEndian(src, 6, dst, 32); }, 553, "wrong parameters A\n");
    ExpectHostError([&] { s->BBMgr_SwapEndian(src, 8, dst, 24); }, 553, "wrong parameters 2\n");
    ExpectHostError([&] { s->BBMgr_SwapEndian(nullptr, 8, nullptr, 8); }, 553,
                    "wrong parameters 1\n");

    // Bus words as the engine reads them from an 8-bit bus into 16-bit
    // units: the data byte in the low half, whatever the high half holds.
    u16 units[3] = {0xA001, 0xA102, 0xA203};
    u8* words = reinterpret_cast<u8*>(units);
    u8 bytes[6] = {};
    // The count is in bus words: 3 words give 3 bytes at width 8 and 6 bytes at width 16.
    s->BBTable_Flexmemcpy(bytes, words, 3, 8);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 3), (std::vector<u8>{1, 2, 3}));
    s->BBTable_Flexmemcpy(bytes, words, 3, 16);
    EXPECT_EQ(std::vector<u8>(bytes, bytes + 6), std::vector<u8>(words, words + 6));
    ExpectHostError([&] { s->BBTable_Flexmemcpy(bytes, words, 3, 32); }, 553,
                    "BBTable_Flexmemcpy Error\n");
}

TEST_F(SchemeTest, MandatorySettingsAndImageSize) {
    BadBlockMgr* s = build(kSkip);
    host.feature_set("Partition 1 ID", 7);
    u32 v = 0;
    // A non-zero return means that the setting was found. The last two arguments are the line and
    // file that the host error carries if it is missing.
    EXPECT_NE(s->SFValueGetPrivate("Partition 1 ID", &v, 10, "BBMgr_Test"), 0);
    EXPECT_EQ(v, 7u);
    // A name this long shows that the message is not cut short.
    const std::string name(300, 'p');
    ExpectHostError([&] { s->SFValueGetPrivate(name.c_str(), &v, 77, "BBMgr_Test"); }, 553,
                    ("Missing parameter: " + name).c_str());
    EXPECT_EQ(host.errors().back().line, 77);
    EXPECT_EQ(host.errors().back().file, "BBMgr_Test");

    host.job_info_set(18, "5000");
    // A size equal to the limit still passes.
    EXPECT_EQ(s->UserDataSizeCheck(5000), 5000u);
    ExpectHostError([&] { s->UserDataSizeCheck(4000); }, 41,
                    "User data image size exceeds maximum available size (5000 bytes provided, "
                    "4000 bytes max)");
    s->m_dev_avail_size = 4096;
    // The argument of 9000 leaves room for the 5000 bytes, so here it is the device's own 4096
    // that refuses them.
    ExpectHostError([&] { s->UserDataSizeCheck(9000); }, 41,
                    "Whole user data image size exceeds whole maximum available size on the devic "
                    "(5000 bytes provided, 4096 bytes max)");
}

}  // namespace
