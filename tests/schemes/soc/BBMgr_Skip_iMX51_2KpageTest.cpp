// "Skip_iMX51_2Kpage" on the simulated programmer: the skip placement, the
// selection from the partition settings in bytes, and the two flash
// bad-block table pages of each socket byte for byte with their BCH code,
// on the socket's two highest good blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "schemes/soc/Mx51Bch.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"

namespace {

using kit_test::BadLists;
using kit_test::Bytes;

const u32 kId = 0xC5;
const u32 kBlock = 64 * 2048;  // block bytes as the settings count them

struct Part {
    u32 start, end, len;  // bytes
};

template <class Host>
void PartitionsSet(Host& host, const std::vector<Part>& parts)
{
    host.feature_set("SMP Partition Number", static_cast<u32>(parts.size()));
    for (u32 n = 1; n <= parts.size(); ++n) {
        const std::string name = "SMP Partition " + std::to_string(n);
        host.feature_set(name + " Start", parts[n - 1].start);
        host.feature_set(name + " End", parts[n - 1].end);
        host.feature_set(name + " Length", parts[n - 1].len);
    }
}

// A table page of a socket by the format: 2 bits a block, 00 for a bad
// one, the pattern at 512, the code of bytes 0..519 at 520.
Bytes TablePage(const std::vector<u32>& bad, const char* sig)
{
    Bytes p(2112, 0xFF);
    for (u32 b : bad)
        p[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
    std::memcpy(&p[512], sig, 4);
    p[516] = 0x01;
    ECC_Skip_iMX51_8BYTE(p.data(), &p[520]);
    return p;
}

class Mx51TableJob : public kit_test::GeometryJob {};

// Partition 1: blocks 0..3 with 2 image blocks (bytes 0 .. 0x7FFFF, length
// 0x20001 rounds up to 2); partition 2: blocks 4..9 with 3.
TEST_F(Mx51TableJob, TablePagesOnTheTwoHighestGoodBlocks)
{
    PartitionsSet(host(),
                  {{0, 4 * kBlock - 1, kBlock + 1}, {4 * kBlock, 10 * kBlock - 1, 3 * kBlock}});
    const BadLists bad = {{{}, {5, 6}, {4, 5, 6, 1023}, {1, 1022, 1023}}};
    factory_bad(bad);
    power_up(kId);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    for (u32 b = 0; b < 1024; ++b) {
        const bool sel = b <= 1 || (b >= 4 && b <= 6) || b >= 1022;
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), sel) << b;
    }
    window_make(0, 7);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    window_make(1022, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);

    const u32 tables[4][2] = {{1022, 1023}, {1022, 1023}, {1021, 1022}, {1020, 1021}};
    const Bytes table_block_page1 = window_page(1023, 1);
    window_make(0, 7);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, tables[i][0], 0), TablePage(bad[i], "1tbB"));
        EXPECT_EQ(dev_page(i, tables[i][1], 0), TablePage(bad[i], "Bbt0"));
        EXPECT_EQ(dev_page(i, tables[i][1], 1), table_block_page1);
        // The skip rule over the whole device.
        u32 pb = 0;
        for (u32 lb = 0; lb <= 6; ++lb, ++pb) {
            while (std::find(bad[i].begin(), bad[i].end(), pb) != bad[i].end())
                ++pb;
            if (lb == 2 || lb == 3)
                continue;
            EXPECT_EQ(dev_page(i, pb, 3), window_page(lb, 3)) << "logical " << lb;
        }
    }
    // The worked example: bad 5 and 6 clear bits 2..5 of byte 1.
    EXPECT_EQ(dev_page(1, 1022, 0)[1], 0xC3);
    EXPECT_EQ(dev_page(2, 1021, 0)[1], 0xC0);
    EXPECT_EQ(dev_page(0, 1022, 0), TablePage({}, "1tbB"));
}

// A socket whose image blocks reach its two highest good blocks fails.
TEST_F(Mx51TableJob, ImageReachingTheTableBlocksFailsTheSocket)
{
    PartitionsSet(host(), {{0, 1004 * kBlock - 1, 1004 * kBlock}});
    // DUT 3's nineteen bad blocks push logical 1003 onto 1022.
    std::vector<u32> many;
    for (u32 b = 100; b < 119; ++b)
        many.push_back(b);
    const BadLists bad = {{{}, many, {}, {1020, 1021}}};
    factory_bad(bad);
    power_up(kId);
    EXPECT_EQ(host().failed_dut_mask(), 0x2);
    EXPECT_TRUE(logged("No good blocks left for the bad block tables on DUT3 \n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
}

// The skip rule places logical blocks 0 .. D - B - 1 (0 .. 1003 here): a
// partition whose image blocks reach beyond them would lose those blocks
// on every device, so the layout is refused before anything is written.
TEST_F(Mx51TableJob, ImageBlocksBeyondTheSkipRuledOnesAreRefused)
{
    PartitionsSet(host(), {{0, 64 * kBlock - 1, 56 * kBlock},
                           {64 * kBlock, 512 * kBlock - 1, 440 * kBlock},
                           {512 * kBlock, 1024 * kBlock - 1, 500 * kBlock}});
    factory_bad({{{}, {3}, {}, {}}});
    bbm_test::ExpectHostError([&] { power_up(kId); }, 553,
                              "Invalid setting for \"SMP Partition 3 Length\"");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dev(i).counters().programs, 0u) << i;
        EXPECT_EQ(dev(i).counters().erases, 0u) << i;
    }
}

class Mx51TableSettings : public bbm_test::SchemeTest {};

TEST_F(Mx51TableSettings, RefusedSettingsAndGeometry)
{
    const struct {
        const char* what;
        std::vector<Part> parts;
        u32 main_words;
        u32 code;
        const char* message;
    } cases[] = {
        {"End beyond the device",
         {{0, 1025 * kBlock - 1, kBlock}},
         2048,
         553,
         "Partition End Address exceeds device size."},
        {"Length beyond the device",
         {{1020 * kBlock, 0xFFFFFFFF, 8 * kBlock}},
         2048,
         553,
         "Invalid setting for \"SMP Partition 1 Length\""},
        {"4096-byte pages", {{0, kBlock - 1, kBlock}}, 4096, 40, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PartitionsSet(host, c.parts);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.page_size = c.main_words;
        p.spare_size = c.main_words / 32;
        BadBlockMgr* s = build(kId, p, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
    }
    // A start at 0x20000 and End 0x5FFFF: blocks 1 and 2; Length 0x30001 is
    // 2 blocks.
    host.block_maps_reset(1024, true);
    PartitionsSet(host, {{0x20000, 0x5FFFF, 0x30001}});
    build(kId);
    for (u32 b = 0; b < 8; ++b)
        EXPECT_EQ(host.block_selected(1, b), b <= 2) << b;
}

}  // namespace
