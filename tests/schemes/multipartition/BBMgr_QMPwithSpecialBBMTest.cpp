// "QMP with Special BB Mark": the main-area mark check's compare masks,
// pages and event-log lines through the scheme interface, and a whole job
// in which the engine leaves the bad-block reading to the scheme.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

TEST_F(PartitionMapTest, MainAreaMarkCompareMasks)
{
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
        host.event_log_clear();
        s->Initialize();
        EXPECT_EQ(s->BB_QueryStyle(), BBMARK_PAGECHECK);
        ASSERT_EQ(s->BB_MarkGetNumPages(7), static_cast<int>(c.pages));
        const std::vector<std::string> lines = {"If use the BBM's own BBM detection, then:\n",
                                                c.lines[0], c.lines[1],
                                                "----------------------------------------------\n"};
        EXPECT_EQ(host.event_log(), lines);
        const u32 words = p.page_size;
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
        const u32 last = c.compared.rbegin()->first;
        result[last] = 0x4;
        result[last == 0 ? 1 : 0] = 0x1;
        EXPECT_EQ(s->BB_MarkAnalyzePageResult(1, 7, result.data()), 0x4);
        std::vector<u8> info(1024, 0xEE);
        EXPECT_TRUE(s->BB_GetBadBlockInfo(info.data()));
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(info[b], b == 7 ? 0x4 : 0) << b;
        release();
        for (const auto& e : c.settings)
            host.feature_erase(e.first);
    }
}

// Main-area marks: the engine reads the scheme's pages of every block and a
// block is bad on exactly the sockets whose checked bytes are not 0xFF.
TEST_F(MultiPartitionJob, MainAreaMarkFailsTheBlockOnItsOwnSocketOnly)
{
    PartitionsSet(host(), {{0, 5, 3}, {6, 11, 3}});
    auto mainMark = [&](int i, u32 blk, u32 pg, u32 byte) {
        std::vector<u8> raw(kPageBytes, 0xFF);
        raw[byte] = 0x00;
        dev(i).page_set(blk, pg, raw);
    };
    mainMark(1, 1, 1, 0);  // page 1 only
    mainMark(2, 7, 0, 0);
    for (u32 b : {1u, 2u, 3u, 4u})
        mainMark(3, b, 0, 0);
    // Not a mark for this scheme: page 2, and byte 1 of page 0 (in the
    // reserve, which is not programmed).
    mainMark(0, 4, 2, 0);
    mainMark(0, 5, 0, 1);
    // The engine leaves the reading to the scheme only when asked to. 0
    // pages or bytes keep the defaults: byte 0 of pages 0 and 1.
    host().feature_set("bad block detection", 1);
    host().feature_set("BBM location Pages", 0);
    host().feature_set("BBM bytes in Main Area", 0);
    power_up(0xDB);
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    const std::map<u32, u8> bad = {{1, 0xA}, {2, 0x8}, {3, 0x8}, {4, 0x8}, {7, 0x4}};
    for (u32 b = 0; b < 1024; ++b) {
        const auto it = bad.find(b);
        ASSERT_EQ(info[b], it == bad.end() ? 0 : it->second) << "block " << b;
    }
    ASSERT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Not enough blocks in partition 0 on SKT 1 \n"));
    EXPECT_TRUE(logged("In page #0 to #1, (0 based) of each block\n"));

    // The marks stay readable after programming: the image keeps its own
    // mark bytes 0xFF.
    image_make(9);
    for (u32 q = 0; q < 9 * kPages; ++q)
        m_image[static_cast<size_t>(q) * kPageBytes] = 0xFF;
    ASSERT_EQ(program(), OP_PASS);
    ASSERT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 3; ++i) {
        const u32 skip1 = i == 1 ? 1 : 0;
        const u32 skip2 = i == 2 ? 1 : 0;
        ExpectImageBlock(i, 0, 0);
        ExpectImageBlock(i, 1, 1 + skip1);
        ExpectImageBlock(i, 2, 2 + skip1);
        ExpectImageBlock(i, 6, 6);
        ExpectImageBlock(i, 7, 7 + skip2);
        ExpectImageBlock(i, 8, 8 + skip2);
    }
    for (u32 b = 0; b < 12; ++b)
        EXPECT_TRUE(dev(3).page_erased(b, 5)) << "failed DUT 3, block " << b;
    EXPECT_EQ(host().miscompares().size(), 1u);
}

}  // namespace
