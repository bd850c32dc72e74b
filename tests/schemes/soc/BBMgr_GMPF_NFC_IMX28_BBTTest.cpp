// "Generic MPF NFC IMX28 BBT" on the simulated programmer: the FCB of the
// image checked, the DBBT pages of each socket byte for byte, the boot area
// programmed in place around bad blocks, the partitions after it skipping
// theirs, and the bad blocks of programmed devices read back from their
// DBBT without a factory scan.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "schemes/soc/Imx28Boot.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"
#include "tests/schemes/soc/Imx28Parity.h"

namespace {

using imx28_test::Parity;
using kit_test::BadLists;
using kit_test::Bytes;

const u32 kImx28 = 0x119;
const u32 kUnused = 0xFFFFFFFFu;

struct Part {
    u32 start, end, len;
};

template <class Host>
void PartitionsSet(Host& host, const std::vector<Part>& parts)
{
    for (u32 n = 1; n <= 16; ++n) {
        const Part p = n <= parts.size() ? parts[n - 1] : Part{kUnused, kUnused, 0};
        const std::string name = "QMP Partition " + std::to_string(n);
        host.feature_set(name + " Start", p.start);
        host.feature_set(name + " End", p.end);
        host.feature_set(name + " Length", p.len);
    }
}

void Le32(u8* p, u32 v)
{
    for (u32 k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (8 * k));
}

// A control block sealed by the format's definition: checksum at 12 over
// bytes 16..523, a parity byte per byte 12..523 at 524.
void Seal(u8* page)
{
    u32 sum = 0;
    for (u32 k = 16; k < 524; ++k)
        sum += page[k];
    Le32(page + 12, ~sum);
    for (u32 i = 0; i < 512; ++i)
        page[524 + i] = Parity(page[12 + i]);
}

class Imx28Job : public kit_test::GeometryJob {
protected:
    // P0 0..3 and P1 4..7 in place, P2 8..20 with 3 image blocks.
    void Settings(u32 detection = 0)
    {
        PartitionsSet(host(), {{0, 3, 4}, {4, 7, 4}, {8, 20, 3}});
        host().feature_set("BBT Enabled", 1);
        host().feature_set("Debug Messages in Eventlog", 1);
        if (detection)
            host().feature_set("bad block detection", detection);
    }
    // The image: blocks 0..10, an FCB in page 0 of block 0 and DBBT headers
    // in page 0 of blocks 4..7.
    void Image(bool fcb_parity_ok = true)
    {
        window_make(0, 11);
        Seal(window_page_p(0, 0));
        if (!fcb_parity_ok)
            window_page_p(0, 0)[524 + 100] ^= 0x01;
        for (u32 b = 4; b < 8; ++b)
            std::memcpy(window_page_p(b, 0) + 16, "DBBT", 4);
    }
    Bytes DbbtHeader(u32 blk, const std::vector<u32>& bad)
    {
        Bytes p = window_page(blk, 0);
        Le32(&p[24], static_cast<u32>(bad.size()));
        Le32(&p[28], static_cast<u32>(bad.size()) * 64);
        Seal(p.data());
        return p;
    }
    Bytes DbbtTable(u32 blk, const std::vector<u32>& bad)
    {
        Bytes p = window_page(blk, 4);
        Le32(&p[4], static_cast<u32>(bad.size()));
        for (size_t j = 0; j < bad.size(); ++j)
            Le32(&p[8 + 4 * j], bad[j]);
        return p;
    }
};

const BadLists kBad = {{{}, {2, 9}, {5, 10, 600}, {9, 10, 11}}};

TEST_F(Imx28Job, BootAreaInPlaceDbbtPerSocketAndPartitionsSkipping)
{
    Settings();
    factory_bad(kBad);
    power_up(kImx28);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    for (u32 b = 0; b < 24; ++b)
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b <= 10) << b;
    Image();
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(logged("FCB  Blk:0 P:0 S:840 ECC: recalculated & Verified with image."));

    // Where logical blocks 8..10 of partition 2 land.
    const u32 p2[4][3] = {{8, 9, 10}, {8, 10, 11}, {8, 9, 11}, {8, 12, 13}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        for (u32 b = 0; b < 8; ++b) {
            const bool bad = (i == 1 && b == 2) || (i == 2 && b == 5);
            for (u32 pg = 0; pg < 64; ++pg) {
                if (bad) {
                    // Pages 0 and 1 carry the factory mark; the job wrote
                    // nothing (the fixture's invariants).
                    if (pg >= 2) {
                        EXPECT_TRUE(dev(i).page_erased(b, pg)) << "block " << b << " page " << pg;
                    }
                    continue;
                }
                Bytes want = window_page(b, pg);
                if (b >= 4 && pg == 0)
                    want = DbbtHeader(b, kBad[i]);
                else if (b >= 4 && pg == 4)
                    want = DbbtTable(b, kBad[i]);
                ASSERT_EQ(dev_page(i, b, pg), want) << "block " << b << " page " << pg;
            }
        }
        for (u32 k = 0; k < 3; ++k)
            for (u32 pg = 0; pg < 64; pg += 21)
                ASSERT_EQ(dev_page(i, p2[i][k], pg), window_page(8 + k, pg)) << "logical " << 8 + k;
    }
    // The worked example's fields: three bad blocks on 64 pages a block.
    const Bytes h = dev_page(2, 4, 0), t = dev_page(2, 4, 4);
    EXPECT_EQ(Bytes(h.begin() + 24, h.begin() + 32), (Bytes{3, 0, 0, 0, 0xC0, 0, 0, 0}));
    EXPECT_EQ(Bytes(t.begin() + 4, t.begin() + 20),
              (Bytes{3, 0, 0, 0, 0x05, 0, 0, 0, 0x0A, 0, 0, 0, 0x58, 2, 0, 0}));
}

TEST_F(Imx28Job, WrongFcbParityStopsTheJob)
{
    Settings();
    factory_bad(kBad);
    power_up(kImx28);
    Image(false);
    try {
        program();
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u) << e.text();
        EXPECT_EQ(e.message, "FCB ECC error in Image!");
        EXPECT_EQ(e.file, "BBMgr_GMPF_NFC_IMX28_BBT");
    }
    // An image without a matching FCB checksum is programmed as it is.
}

// Programmed devices give their bad blocks back from the DBBT: blocks
// marked bad after the first job stay out of the lists, and a socket
// without bad blocks reads back an empty list.
TEST_F(Imx28Job, ReadBackGivesTheBadMapsWithoutAFactoryScan)
{
    Settings(2);
    factory_bad(kBad);
    power_up(kImx28);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    Image();
    ASSERT_EQ(program(), 0);
    m_alg->PowerDown();
    for (int i = 0; i < 4; ++i)
        dev(i).mark_bad(300 + i);
    host().event_log_clear();
    m_alg->PowerUp();
    EXPECT_EQ(host().failed_dut_mask(), 0);
    for (int i = 0; i < 4; ++i) {
        std::vector<u32> listed;
        for (u32 b = 0; b < 1024; ++b)
            if (scheme()->IsListedBad(static_cast<u32>(i), b))
                listed.push_back(b);
        EXPECT_EQ(listed, kBad[i]) << "DUT " << i;
    }
    EXPECT_TRUE(logged("DBBT-Table found in Dut: 4  indx: 4  BB Count: 0"));
    EXPECT_TRUE(logged("DBBT-Table found in Dut: 2  indx: 4  BB Count: 3"));
    EXPECT_EQ(verify(), 0);
}

// A fresh device among programmed ones fails alone with data 0x4242.
TEST_F(Imx28Job, FreshDeviceAmongProgrammedOnesFails)
{
    Settings(2);
    factory_bad(kBad);
    power_up(kImx28);
    Image();
    ASSERT_EQ(program(), 0);
    m_alg->PowerDown();
    dev(1).erase_all();
    m_alg->PowerUp();
    EXPECT_TRUE(logged("Fresh and Reprogram devices are mixed  skt:3 badDUT:2 2"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0x4242, 1}});
}

// The layout of the partition tests: P0 0..9 and P1 10..27 in place (past
// the kernel block 8), P2 28..39 with 6 image blocks.
class Imx28LayoutJob : public Imx28Job {
protected:
    void Layout(u32 bbtEnabled)
    {
        PartitionsSet(host(), {{0, 9, 8}, {10, 27, 16}, {28, 39, 6}});
        host().feature_set("BBT Enabled", bbtEnabled);
        host().feature_set("Debug Messages in Eventlog", 0);
    }
    void ExpectInPlace(int i, u32 first, u32 last)
    {
        for (u32 b = first; b <= last; ++b)
            for (u32 pg : {0u, 63u})
                ASSERT_EQ(dev_page(i, b, pg), window_page(b, pg))
                    << "DUT " << i << " block " << b << " page " << pg;
    }
};

// "BBT Enabled" 0 programs the last partition's top blocks, while its walk
// counts good blocks up from Start: a bad block in that partition leaves
// its top image block without a block, and that socket fails rather than
// passing without it. The other sockets hold every image block.
TEST_F(Imx28LayoutJob, LastPartitionImageBlockWithoutABlockFailsItsSocket)
{
    Layout(0);
    factory_bad({{{}, {30}, {}, {}}});
    power_up(kImx28);
    EXPECT_EQ(host().failed_dut_mask(), 0x2);
    EXPECT_TRUE(logged("Not enough blocks in partition 2 on DUT3 \n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    window_make(0, 40);
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i : {0, 2, 3})
        ExpectInPlace(i, 34, 39);
    for (u32 b = 0; b < 40; ++b)
        EXPECT_TRUE(dev(1).page_erased(b, 10)) << b;
}

// The in-place partitions reach past the boot area: there too a socket
// leaves a block it lists bad unwritten and takes the others in place.
TEST_F(Imx28LayoutJob, InPlacePartitionsPastTheBootAreaSkipNoBadBlock)
{
    Layout(1);
    factory_bad({{{}, {12}, {20, 25}, {}}});
    power_up(kImx28);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    window_make(0, 34);
    ASSERT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        for (u32 b = 10; b < 26; ++b) {
            if (dev(i).factory_bad_blocks().count(b) == 0)
                ExpectInPlace(i, b, b);
        }
        ExpectInPlace(i, 28, 33);
    }
}

class Imx28Settings : public bbm_test::SchemeTest {};

TEST_F(Imx28Settings, PartitionChecksAndSelection)
{
    const struct {
        const char* what;
        std::vector<Part> parts;
        const char* message;
    } refused[] = {
        {"End beyond the device", {{0, 1024, 4}}, "Partition End Address exceeds device size."},
        {"End before Start",
         {{0, 3, 4}, {10, 8, 1}},
         "Partition Start address exceeds end address."},
        {"Length beyond the partition", {{0, 3, 5}}, "Partition length exceeds partition size."},
        {"a partition after an unused one",
         {{0, 3, 4}, {kUnused, kUnused, 0}, {8, 20, 3}},
         "Partition overlap."},
        {"overlap", {{0, 9, 4}, {9, 20, 3}}, "Partition overlap."},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        PartitionsSet(host, c.parts);
        BadBlockMgr* s = build(kImx28, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
    // "BBT Enabled" 0 selects the last partition from its End down.
    for (u32 enabled : {0u, 1u}) {
        host.block_maps_reset(1024, true);
        PartitionsSet(host, {{0, 3, 4}, {4, 7, 4}, {1000, 1023, 4}});
        host.feature_set("BBT Enabled", enabled);
        build(kImx28);
        for (u32 b = 990; b < 1024; ++b)
            EXPECT_EQ(host.block_selected(1, b), enabled ? b >= 1000 && b <= 1003 : b >= 1020)
                << enabled << " " << b;
        EXPECT_TRUE(host.block_selected(1, 0));
        EXPECT_FALSE(host.block_selected(1, 8));
        release();
    }
}

}  // namespace
