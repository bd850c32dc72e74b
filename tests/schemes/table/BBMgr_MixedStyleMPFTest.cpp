// "Mixed style Multiple Partition": the scheme alone, and whole jobs on the
// simulated programmer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/engine/EngineJob.h"
#include "tests/schemes/table/MixedReference.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

// "Mixed style Multiple Partition" alone: how the partition settings are
// read, the translations of the four styles, the exchange of logical block 0
// with the table block while programming, the table pages it hands out, the
// table read's questions, and the settings it refuses.
namespace scheme {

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

}  // namespace scheme

// "Mixed style Multiple Partition" in whole jobs on the simulated programmer:
// the first job writes each socket's table on fresh devices, the next job
// learns the bad blocks from those tables and places the image the same
// way; a table page whose code does not check is ignored, and a fresh device
// among programmed ones sends every socket to its marks.
namespace jobs {

using rba_test::BadLists;
using rba_test::Bytes;
using rba_test::Listed;

const u32 kMixed = 0x9C;

// The H27U1G8F2BTR's pages on a device of 32 blocks of 8 pages, so that one
// small image covers every block up to the tables at the device end.
const kit_test::TestGeometry kMixed32 = {"Mixed32", 8, 2048, 64, 8, 32, 6, 2, NAND_READ_CONFIRM};

enum Style : u32 { NONE = 0, SKIP = 1, MAP_SKIP = 2, MAP_NONE = 3 };

struct Part {
    u32 start, end, length, style;
};

// Forward skip over [0, 15] (image 0..11), none over [16, 21] (image
// 16..21), backward skip over [22, 27] (image 24..27, where the table is
// read) and a table partition without skipping over [28, 31].
const std::vector<Part> kParts = {
    {0, 15, 12, SKIP}, {16, 21, 6, NONE}, {22, 27, 4, MAP_SKIP}, {28, 31, 4, MAP_NONE}};

class MixedJob : public rba_test::RbaJob {
protected:
    void SetUp() override
    {
        RbaJob::SetUp();
        // A device without a table has its marks read.
        host().feature_set("bad block detection", 2);
    }
    void Partitions(const std::vector<Part>& parts)
    {
        m_parts = parts;
        for (size_t k = 0; k < parts.size(); ++k) {
            const std::string n = "QMP Partition " + std::to_string(k + 1) + " ";
            host().feature_set(n + "Start", parts[k].start);
            host().feature_set(n + "End", parts[k].end);
            host().feature_set(n + "Length", parts[k].length);
            host().feature_set(n + "Style", parts[k].style);
        }
    }

    // Where logical block lb lands on a socket with these bad blocks;
    // ~0 = nowhere (a bad block of a partition that does not skip).
    u32 Where(const std::vector<u32>& bad, u32 lb) const
    {
        for (const Part& p : m_parts) {
            if (p.style == MAP_SKIP) {
                if (lb + p.length <= p.end || lb > p.end)
                    continue;
                u32 b = p.end, left = p.end - lb;
                for (;; --b)
                    if (!Listed(bad, b) && left-- == 0)
                        return b;
            }
            if (lb < p.start || lb >= p.start + p.length)
                continue;
            if (p.style == SKIP) {
                u32 b = p.start, left = lb - p.start;
                for (;; ++b)
                    if (!Listed(bad, b) && left-- == 0)
                        return b;
            }
            return Listed(bad, lb) ? ~0u : lb;
        }
        return ~0u;
    }
    bool TableBlock(u32 lb) const
    {
        for (const Part& p : m_parts)
            if ((p.style == MAP_SKIP || p.style == MAP_NONE) && lb >= p.start && lb <= p.end)
                return true;
        return false;
    }

    // Every device holds each image block where its bad blocks put it, page
    // 0 of every table block its own table; the other blocks were never
    // touched (bad ones keep their factory marks) or stay erased.
    void ExpectDevices(const BadLists& bad)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            std::vector<bool> used(kMixed32.blocks, false);
            for (u32 lb = 0; lb < kMixed32.blocks; ++lb) {
                const u32 pb = Where(bad[i], lb);
                if (pb == ~0u)
                    continue;
                used[pb] = true;
                ExpectBlock(i, lb, pb, [&](u32 l, u32 pg, Bytes& want) {
                    if (pg != 0 || !TableBlock(l))
                        return false;
                    want = mixed_ref::TablePage(window_page(l, 0), bad[i], l == 31);
                    return true;
                });
            }
            for (u32 pb = 0; pb < kMixed32.blocks; ++pb)
                if (!used[pb] && Listed(bad[i], pb))
                    ExpectUntouched(i, pb);
                else if (!used[pb])
                    ExpectErased(i, pb);
        }
    }

    void FirstJob()
    {
        geometry_use(kMixed32);
        Partitions(kParts);
        factory_bad(kBad);
        window_make(0, kMixed32.blocks);
        power_up(kMixed);
        ASSERT_TRUE(host().miscompares().empty());
        // Fresh devices carry no table: the marks are read.
        EXPECT_TRUE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
        EXPECT_EQ(program(), 0);
        EXPECT_EQ(verify(), 0);
    }

    // The next job's power-up; `between` changes the devices while they
    // are off.
    void NextPowerUp(const std::function<void()>& between = nullptr)
    {
        m_alg->PowerDown();
        if (between)
            between();
        host().miscompares_clear();
        host().event_log_clear();
        m_alg->PowerUp();
    }
    // Block b of socket i loses its mark: only a table can still know it.
    void WipeMark(int i, u32 b)
    {
        for (u32 pg = 0; pg < 2; ++pg)
            dev(i).page_set(b, pg, Bytes(kMixed32.page_bytes(), 0xFF));
        m_wiped.push_back({i, b});
    }
    // The erase of the next job: every block but the bad ones, whose marks
    // stay as they are.
    void EraseGoodBlocks()
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            dev(i).erase_all();
            for (u32 b : kBad[i])
                if (std::find(m_wiped.begin(), m_wiped.end(), std::make_pair(i, b)) ==
                    m_wiped.end())
                    dev(i).mark_bad(b);
        }
    }
    bool AllListedAsBefore()
    {
        bool same = true;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b = 0; b < kMixed32.blocks; ++b)
                same = same && scheme()->IsListedBad(static_cast<u32>(i), b) == Listed(kBad[i], b);
        return same;
    }

    // Socket 1 skips forward past 3 and leaves 17 out; socket 2 skips back
    // past 26 and leaves table block 30 out; socket 3 skips past 5 and 7
    // and back past 25.
    const BadLists kBad = {{{}, {3, 17}, {26, 30}, {5, 7, 25}}};
    std::vector<Part> m_parts;
    std::vector<std::pair<int, u32>> m_wiped;
};

TEST_F(MixedJob, TablesWrittenThenReadBackByTheNextJob)
{
    FirstJob();
    ExpectDevices(kBad);
    // Socket 3's table starts FF 33 FF FF; the last device block carries
    // "Bbt0", the others "1tbB"; sector 1 spare byte 0 is 01.
    const Bytes t31 = dev_page(3, 31, 0), t28 = dev_page(3, 28, 0);
    EXPECT_EQ(Bytes(t31.begin(), t31.begin() + 4), (Bytes{0xFF, 0x33, 0xFF, 0xFF}));
    EXPECT_EQ(std::string(t31.begin() + 514, t31.begin() + 518), "Bbt0");
    EXPECT_EQ(std::string(t28.begin() + 514, t28.begin() + 518), "1tbB");
    EXPECT_EQ(t28[528 + 512], 0x01);

    // Block 7 of socket 3 loses its mark: only the tables still know it.
    NextPowerUp([&] { WipeMark(3, 7); });
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_FALSE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(AllListedAsBefore());
    EraseGoodBlocks();
    host().trace_all(true);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    ExpectDevices(kBad);
    // The table block is programmed first: the first page the scheme takes
    // from the image is page 0 of block 31, in place of logical block 0.
    std::string first;
    for (const std::string& c : host().calls())
        if (first.empty() && c.compare(0, 12, "ImageBufGet(") == 0)
            first = c;
    EXPECT_EQ(first, "ImageBufGet(" + std::to_string(31u * kMixed32.block_bytes()) + ",2112)");
}

// A table page with a wrong code byte is ignored: it cannot add a bad block,
// and a socket left without a good table page sends every socket to its
// marks.
TEST_F(MixedJob, TablePageWithAWrongCodeByteIsIgnored)
{
    FirstJob();
    // Socket 1's page at block 24 now lists block 9 as well.
    Bytes page = mixed_ref::TablePage(dev_page(1, 24, 0), {3, 9, 17}, false);
    NextPowerUp([&] {
        dev(1).page_set(24, 0, page);
        WipeMark(3, 7);
    });
    EXPECT_TRUE(scheme()->IsListedBad(1, 9));
    page[518 + 4] ^= 0x10;
    NextPowerUp([&] { dev(1).page_set(24, 0, page); });
    EXPECT_FALSE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(AllListedAsBefore());

    // Every table page of socket 2 with one wrong code byte: the marks are
    // read on every socket, so socket 3's block 7 is good again.
    NextPowerUp([&] {
        for (u32 b = 24; b < 28; ++b) {
            if (Listed(kBad[2], b))
                continue;
            Bytes p = dev_page(2, b, 0);
            p[518 + b % 10] ^= 0x01;
            dev(2).page_set(b, 0, p);
        }
    });
    EXPECT_TRUE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_FALSE(scheme()->IsListedBad(3, 7));
    EXPECT_TRUE(scheme()->IsListedBad(3, 5));
    EXPECT_TRUE(scheme()->IsListedBad(2, 26));
    EXPECT_TRUE(scheme()->IsListedBad(1, 17));
}

// A fresh device among programmed ones: every socket's marks are read, and
// the job gives the fresh one its tables and the same placement.
TEST_F(MixedJob, FreshDeviceAmongProgrammedOnes)
{
    FirstJob();
    NextPowerUp([&] {
        dev(2).erase_all();
        for (u32 b : kBad[2])
            dev(2).mark_bad(b);
    });
    EXPECT_TRUE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_TRUE(AllListedAsBefore());
    EraseGoodBlocks();
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    ExpectDevices(kBad);
    NextPowerUp();
    EXPECT_FALSE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(AllListedAsBefore());
}

// Without a fall-back to the marks, devices without a table fail every
// socket and the power-up.
TEST_F(MixedJob, NoTableAndNoMarkScanFailsEverySocket)
{
    host().feature_set("bad block detection", 1);
    geometry_use(kMixed32);
    Partitions(kParts);
    factory_bad(kBad);
    window_make(0, kMixed32.blocks);
    bbm_test::ExpectHostError([&] { power_up(kMixed); }, 553,
                              "Unknown error calling BadBlockMemUpdate");
    EXPECT_TRUE(logged("BB mark style As error met\n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::BBDETECT, 0xF, 0, 0}});
}

// On a device of more than 2048 blocks the table's later sectors hold the
// later blocks; the next job reads them back from there.
TEST_F(MixedJob, LaterSectorsOfTheTableOnAFourThousandBlockDevice)
{
    static const kit_test::TestGeometry geo = {"Mixed4096",      8, 2048, 64, 8, 4096, 80, 2,
                                               NAND_READ_CONFIRM};
    geometry_use(geo);
    Partitions({{0, 3, 4, MAP_NONE}, {4, 4095, 8, SKIP}});
    const BadLists bad = {{{}, {3000}, {2100, 4095}, {2}}};
    factory_bad(bad);
    window_make(0, 12);
    power_up(kMixed);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b = 0; b < 4; ++b) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " block " << b);
            if (Listed(bad[i], b))
                ExpectUntouched(i, b);
            else
                EXPECT_EQ(dev_page(i, b, 0),
                          mixed_ref::TablePage(window_page(b, 0), bad[i], false));
        }
    // Block 3000 in sector 1, byte 238, bits 0 and 1.
    EXPECT_EQ(dev_page(1, 0, 0)[528 + 238], 0xFC);

    NextPowerUp([&] {
        for (auto wipe : {std::make_pair(1, 3000u), std::make_pair(2, 2100u)})
            for (u32 pg = 0; pg < 2; ++pg)
                dev(wipe.first).page_set(wipe.second, pg, Bytes(geo.page_bytes(), 0xFF));
    });
    EXPECT_FALSE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b : {2u, 3000u, 2100u, 4095u})
            EXPECT_EQ(scheme()->IsListedBad(static_cast<u32>(i), b), Listed(bad[i], b))
                << "DUT " << i << " block " << b;
}

}  // namespace jobs

}  // namespace
