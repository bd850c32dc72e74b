// "Mixed style Multiple Partition" in whole jobs on the simulated programmer:
// the first job writes each socket's table on fresh devices, the next job
// learns the bad blocks from those tables and places the image the same
// way; a table page whose code does not check is ignored, and a fresh device
// among programmed ones sends every socket to its marks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/mixedmpf/MixedReference.h"
#include "tests/reservedarea/RbaJob.h"

namespace {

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

}  // namespace
