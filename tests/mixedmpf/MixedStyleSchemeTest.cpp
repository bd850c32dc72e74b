// "Mixed style Multiple Partition" alone: how the partition settings are
// read, the translations of the four styles, the exchange of logical block 0
// with the table block while programming, the table pages it hands out, the
// table read's questions, and the settings it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/engine/EngineJob.h"
#include "tests/mixedmpf/MixedReference.h"

namespace {

using mixed_ref::Bytes;
typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;

const u32 kMixed = 0x9C;
const u32 kUnset = 0xFFFFFFFFu;

struct Part {
    u32 start, end, length, style;  // style kUnset: not given
};

class MixedScheme : public bbm_test::SchemeTest {
protected:
    void Partitions(const std::vector<Part>& parts)
    {
        for (size_t k = 0; k < parts.size(); ++k) {
            const std::string n = "QMP Partition " + std::to_string(k + 1) + " ";
            host.feature_set(n + "Start", parts[k].start);
            host.feature_set(n + "End", parts[k].end);
            host.feature_set(n + "Length", parts[k].length);
            if (parts[k].style != kUnset)
                host.feature_set(n + "Style", parts[k].style);
        }
    }
    bool Logged(const std::string& line) const
    {
        for (const auto& l : host.event_log())
            if (l == line)
                return true;
        return false;
    }
    // Physical blocks of logical block blk on the four sockets.
    std::vector<u32> Phys(BadBlockMgr* s, u32 blk)
    {
        u32 phys[MAX_SOCKET_NUM] = {};
        s->BlockNumTranslate(blk, phys);
        return std::vector<u32>(phys, phys + MAX_SOCKET_NUM);
    }

    // A window of the image over blocks first .. first + count - 1.
    void Window(u32 first, u32 count)
    {
        const size_t page = 2112, pages = static_cast<size_t>(count) * 64;
        m_image.assign(pages * page, 0);
        for (size_t q = 0; q < m_image.size(); ++q)
            m_image[q] = static_cast<u8>(q * 7 + q / 2112);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        const u64 off = static_cast<u64>(first) * 64 * page;
        m_window.img_offset_lo = static_cast<u32>(off);
        m_window.img_offset_hi = static_cast<u32>(off >> 32);
        m_window.beg_blk = first;
        m_window.num_blks = count;
        m_window.stream_offset = ~0ull;
        m_first = first;
    }
    Bytes WindowPage(u32 blk, u32 pg) const
    {
        auto at = m_image.begin() + static_cast<long>(((blk - m_first) * 64 + pg) * 2112);
        return Bytes(at, at + 2112);
    }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
    u32 m_first = 0;
};

// Partitions [0, 1019] skipping forward and [1020, 1023] holding the table,
// bad blocks 5 and 7 on socket 0.
TEST_F(MixedScheme, TableBlocksAtTheDeviceEnd)
{
    Partitions({{0, 1019, 1010, 1}, {1020, 1023, 4, 3}});
    BadBlockMgr* s = build(kMixed);
    EXPECT_FALSE(power_up(s, {{{5, 7}, {}, {1021}, {}}}));
    EXPECT_TRUE(
        Logged("Partition#0: start = 0x0, end = 0x3FB, length = 0x3F2, (datafile start = "
               "#0) style = 0x1, maxBB = #10 [IN BLOCK]\n"));
    EXPECT_TRUE(
        Logged("Partition#1: start = 0x3FC, end = 0x3FF, length = 0x4, (datafile start = "
               "#1020) style = 0x3, maxBB = #2 [IN BLOCK]\n"));
    EXPECT_TRUE(Logged("BB Mark Location = #49, m_bbmarkmask = 0xFF00\n"));
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_TABLE);
    EXPECT_TRUE(s->BBMDisturbBlankCheck());

    // While programming (and its verify) logical 0 and the table block
    // 1023 change places; a separate verify and a read do not.
    host.current_op_set(3);
    EXPECT_EQ(Phys(s, 0), (std::vector<u32>{1023, 1023, 1023, 1023}));
    EXPECT_EQ(Phys(s, 1023), (std::vector<u32>{0, 0, 0, 0}));
    EXPECT_EQ(Phys(s, 6), (std::vector<u32>{8, 6, 6, 6}));
    host.current_op_set(10);
    EXPECT_EQ(Phys(s, 0), (std::vector<u32>{1023, 1023, 1023, 1023}));
    for (int op : {13, 6}) {
        host.current_op_set(op);
        EXPECT_EQ(Phys(s, 0), (std::vector<u32>{0, 0, 0, 0}));
        EXPECT_EQ(Phys(s, 1021), (std::vector<u32>{1021, 1021, 1021, 1021}));
    }

    // The table pages: "Bbt0" on the last device block, "1tbB" before it;
    // socket 2's bad table block gets no page at all.
    host.current_op_set(13);
    Window(1020, 4);
    for (u32 blk = 1020; blk < 1024; ++blk) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(blk, 0, mode, data, m_window);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        const BadLists bad = {{{5, 7}, {}, {1021}, {}}};
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            SCOPED_TRACE(testing::Message() << "block " << blk << " DUT " << i);
            if (i == 2 && blk == 1021) {
                EXPECT_EQ(data[i], nullptr);
                continue;
            }
            ASSERT_NE(data[i], nullptr);
            const Bytes want = mixed_ref::TablePage(WindowPage(blk, 0), bad[i], blk == 1023);
            EXPECT_EQ(Bytes(data[i], data[i] + 2112), want);
        }
        // Socket 0's table starts FF 33 FF FF.
        EXPECT_EQ(Bytes(data[0], data[0] + 4), (Bytes{0xFF, 0x33, 0xFF, 0xFF}));
        EXPECT_EQ(data[0][528 + 512], 0x01);
        // The other pages of a table block are the image's.
        s->PageDataGet(blk, 1, mode, data, m_window);
        EXPECT_EQ(Bytes(data[0], data[0] + 2112), WindowPage(blk, 1));
    }

    // The table is read from the style-3 partition's blocks, page 0 each.
    EXPECT_EQ(s->BB_TableGetNumPages(), 4);
    int blk = -1, page = -1;
    EXPECT_EQ(s->BB_TableQueryPage(0, blk, page), 1);
    EXPECT_EQ(blk, 1020);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(s->BB_TableQueryPage(3, blk, page), 1);
    EXPECT_EQ(blk, 1023);
    EXPECT_EQ(s->BB_TableQueryPage(4, blk, page), 0);
}

// The style and allowance when the style setting is missing come from the
// attribute's low byte (bit 7: no padding) and its high half; without an
// attribute the style is 1 and the allowance follows the style.
TEST_F(MixedScheme, StyleAndAllowanceFromTheSettings)
{
    struct Case {
        u32 style, attribute, maxbb;  // kUnset: not given
        const char* line;
    } cases[] = {
        {2, kUnset, kUnset, "style = 0x2, maxBB = #4 [IN BLOCK]\n"},
        {kUnset, 0x00050003, kUnset, "style = 0x3, maxBB = #5 [IN BLOCK]\n"},
        {kUnset, 0x00050083, kUnset, "NO PADDING style = 0x3, maxBB = #5 [IN BLOCK]\n"},
        {kUnset, kUnset, kUnset, "style = 0x1, maxBB = #4 [IN BLOCK]\n"},
        {kUnset, 0x000700FF, kUnset, "style = 0x1, maxBB = #7 [IN BLOCK]\n"},
        {0, kUnset, kUnset, "style = 0x0, maxBB = #9 [IN BLOCK]\n"},
        {3, kUnset, kUnset, "style = 0x3, maxBB = #8 [IN BLOCK]\n"},
        {3, 0x00050000, 2, "style = 0x3, maxBB = #2 [IN BLOCK]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        host.event_log_clear();
        Partitions({{0, 9, 6, c.style}});
        if (c.attribute != kUnset)
            host.feature_set("QMP Partition 1 Attribute", c.attribute);
        if (c.maxbb != kUnset)
            host.feature_set("QMP Partition 1 maxBB", c.maxbb);
        build(kMixed);
        EXPECT_TRUE(Logged(std::string("Partition#0: start = 0x0, end = 0x9, length = 0x6, "
                                       "(datafile start = #0) ") +
                           c.line));
        release();
        for (const char* n :
             {"QMP Partition 1 Style", "QMP Partition 1 Attribute", "QMP Partition 1 maxBB"})
            host.feature_erase(n);
    }
}

// After a partition without padding the image of the later partitions
// starts earlier by the blocks it leaves unused; the translation stays
// inside each partition.
TEST_F(MixedScheme, NoPaddingPartitionPacksTheImage)
{
    Partitions({{0, 9, 6, kUnset}, {10, 19, 5, 0}, {20, 29, 4, 2}});
    host.feature_set("QMP Partition 1 Attribute", 0x00020081);
    BadBlockMgr* s = build(kMixed);
    EXPECT_FALSE(power_up(s, {{{}, {3}, {}, {}}}));
    EXPECT_TRUE(
        Logged("Partition#1: start = 0xA, end = 0x13, length = 0x5, (datafile start = #6) "
               "style = 0x0, maxBB = #9 [IN BLOCK]\n"));
    host.current_op_set(13);
    EXPECT_EQ(Phys(s, 5), (std::vector<u32>{5, 6, 5, 5}));
    EXPECT_EQ(Phys(s, 6), (std::vector<u32>{10, 10, 10, 10}));
    EXPECT_EQ(Phys(s, 10), (std::vector<u32>{14, 14, 14, 14}));
    // The third partition's image: the last four of its ten blocks, its
    // data file start lowered by four as well.
    EXPECT_EQ(Phys(s, 22), (std::vector<u32>{26, 26, 26, 26}));
    EXPECT_EQ(Phys(s, 25), (std::vector<u32>{29, 29, 29, 29}));
    bbm_test::ExpectHostError([&] { Phys(s, 11); }, 40);
    bbm_test::ExpectHostError([&] { Phys(s, 26); }, 40);
}

// Skipping backward from the partition end: each socket fills its good
// blocks downward.
TEST_F(MixedScheme, BackwardSkipFromThePartitionEnd)
{
    Partitions({{0, 99, 90, 1}, {100, 119, 10, 2}});
    BadBlockMgr* s = build(kMixed);
    const BadLists bad = {{{}, {119}, {115, 118}, {110, 111, 112}}};
    EXPECT_FALSE(power_up(s, bad));
    EXPECT_FALSE(s->BBMDisturbBlankCheck());
    host.current_op_set(13);
    for (u32 blk = 110; blk < 120; ++blk) {
        // The (119 - blk)-th good block counted down from 119.
        std::vector<u32> want;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            u32 b = 119, left = 119 - blk;
            for (;; --b) {
                if (std::find(bad[i].begin(), bad[i].end(), b) != bad[i].end())
                    continue;
                if (left == 0)
                    break;
                --left;
            }
            want.push_back(b);
        }
        EXPECT_EQ(Phys(s, blk), want) << "logical " << blk;
    }
    // The table is read from the partition's last ten blocks.
    int blk = -1, page = -1;
    EXPECT_EQ(s->BB_TableQueryPage(0, blk, page), 1);
    EXPECT_EQ(blk, 110);
    EXPECT_EQ(s->BB_TableQueryPage(9, blk, page), 1);
    EXPECT_EQ(blk, 119);
}

// A partition with more bad blocks than it allows fails that socket alone;
// a skipping partition never allows more than the blocks beyond its image
// (its image would run into the next partition, or below block 0).
TEST_F(MixedScheme, TooManyBadBlocksFailOnlyThatSocket)
{
    Partitions({{0, 9, 10, 2}, {10, 29, 18, 1}, {30, 99, 70, 0}});
    host.feature_set("QMP Partition 2 maxBB", 5);
    host.feature_set("QMP Partition 3 maxBB", 1);
    BadBlockMgr* s = build(kMixed);
    EXPECT_FALSE(power_up(s, {{{3}, {11, 12, 13}, {40, 41}, {12, 50}}}));
    EXPECT_TRUE(
        Logged("There are too many bad blocks(1) in partition#0 on DUT0, only #0 BB "
               "allowed\n"));
    EXPECT_TRUE(
        Logged("There are too many bad blocks(3) in partition#1 on DUT1, only #2 BB "
               "allowed\n"));
    EXPECT_TRUE(
        Logged("There are too many bad blocks(2) in partition#2 on DUT2, only #1 BB "
               "allowed\n"));
    engine_test::ExpectReports(host.miscompares(), {{AlgorithmTypes::BBDETECT, 0x1, 0, 1},
                                                    {AlgorithmTypes::BBDETECT, 0x2, 0, 1},
                                                    {AlgorithmTypes::BBDETECT, 0x4, 0, 1}});
    // Socket 0 has left: its backward skip below block 0 is no error.
    active(0xE);
    host.current_op_set(13);
    EXPECT_EQ(Phys(s, 0)[0], kUnset);
    active(0xF);
    bbm_test::ExpectHostError([&] { Phys(s, 0); }, 40);
}

TEST_F(MixedScheme, SettingsThatCannotBeServedAreRefused)
{
    struct Case {
        std::vector<Part> parts;
        u32 code;
        const char* message;
    } cases[] = {
        {{{0, 1024, 4, 1}}, 553, "Partition End Address exceeds device size."},
        {{{0, 99, 4, 1}, {200, 1025, 4, 3}}, 553, "Partition End Address exceeds device size."},
        {{{20, 10, 4, 1}}, 553, "Invalid setting for \"QMP Partition 1 Start\""},
        {{{0, 9, 11, 1}}, 553, "Invalid setting for \"QMP Partition 1 Length\""},
        {{{0, 9, 5, 1}, {9, 19, 5, 0}}, 553, "Invalid setting for \"QMP Partition 2 Start\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Partitions(c.parts);
        BadBlockMgr* s = build(kMixed, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
        for (int n = 1; n <= 2; ++n)
            for (const char* w : {"Start", "End", "Length", "Style"})
                host.feature_erase("QMP Partition " + std::to_string(n) + " " + w);
    }
    // The table page takes four 528-byte sectors: small pages hold no
    // table, though the other styles serve them.
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.page_size = 512;
    p.spare_size = 16;
    p.pages_per_blk = 32;
    Partitions({{0, 99, 90, 1}, {100, 103, 4, 3}});
    BadBlockMgr* s = build(kMixed, p, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 552, "Page Size is not supported");
    release();
    host.feature_set("QMP Partition 2 Style", 0);
    s = build(kMixed, p);
    EXPECT_EQ(s->BB_QueryStyle(), BBMARK_DEFAULT);
    EXPECT_EQ(s->BB_TableGetNumPages(), 0);
}

// Whether a blank check is disturbed is each scheme object's own answer.
TEST_F(MixedScheme, DisturbedBlankCheckFollowsEachObjectsPartitions)
{
    Partitions({{0, 99, 90, 1}, {100, 109, 10, 0}});
    BadBlockMgr* a = build(kMixed);
    EXPECT_TRUE(a->BBMDisturbBlankCheck());
    release();
    host.feature_set("QMP Partition 2 Style", 2);
    BadBlockMgr* b = build(kMixed);
    EXPECT_FALSE(b->BBMDisturbBlankCheck());
}

}  // namespace
