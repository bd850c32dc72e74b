// Whole jobs of the Tuvarell scheme on the simulated programmer: four
// devices with different bad blocks, then, on each device, where every image
// block landed, the five table blocks byte for byte and the reserve left
// erased; the mark array from its settings.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "schemes/ftl/FsCodecs.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FsJob.h"

namespace fs_test {
namespace {

using bbm_test::ExpectHostError;

// For 1024 blocks of 2048 + 64 bytes and 20 bad blocks allowed: L = 1004,
// the reserve from R0 = 999, the five table blocks logical 999 .. 1003,
// physically the first five good blocks down from 1023.
const u32 kR0 = 999;
struct TuvarellSocket {
    std::vector<u32> bad;
    std::map<u32, u32> replaced;
    std::vector<u32> tables;  // NFI, BBT0, BBT1, BBM0, BBM1
};
const TuvarellSocket kTuvarell[MAX_SOCKET_NUM] = {
    {{}, {}, {1023, 1022, 1021, 1020, 1019}},
    {{5, 1022}, {{5, 999}}, {1023, 1021, 1020, 1019, 1018}},
    // A bad R0 moves the first replacement to R0 + 1; bad reserve blocks
    // get no replacement.
    {{7, 999, 1010}, {{7, 1000}}, {1023, 1022, 1021, 1020, 1019}},
    {{2, 3, 1021}, {{2, 999}, {3, 1000}}, {1023, 1022, 1020, 1019, 1018}},
};

Bytes TablePage(const Bytes& main, u32 page, const char* marker)
{
    Bytes p(2112, 0xFF);
    std::copy(main.begin(), main.end(), p.begin());
    for (u32 k = 0; k < 4; ++k)
        EXPECT_EQ(ECC_Hamming_3BYTE(&p[512 * k], &p[2048 + 40 + 3 * k], 1), 0);
    if (page == 0) {
        p[2048 + 1] = 0x00;
        for (u32 k = 0; k < 4; ++k)
            p[2108 + k] = static_cast<u8>(marker[k]);
    }
    return p;
}

TEST_F(FsImageJob, TuvarellTablesAndReplacementsOnEachDevice)
{
    std::array<std::vector<u32>, MAX_SOCKET_NUM> bad;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        bad[i] = kTuvarell[i].bad;
    factory_bad(bad);
    power_up(0xAE);
    ASSERT_TRUE(host().miscompares().empty());
    for (u32 b = 999; b < 1024; ++b) {
        EXPECT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b), b < 1004) << b;
        if (b >= 1004) {
            EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_ERASE, b)) << b;
        }
    }
    kit_test::Replacements at;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        at[i] = kTuvarell[i].replaced;
    ImageWindow(2, 6, at, 0xF);

    window_make(999, 5);
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    const char* markers[5] = {"fN0i", "bB0t", "t1Bb", "bB0m", "m1Bb"};
    const Bytes blankMain(2048, 0xFF), blank(2112, 0xFF);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const TuvarellSocket& t = kTuvarell[i];
        Bytes bbt(2048, 0xFF), bbm(2048, 0xFF);
        for (u32 b : t.bad)
            bbt[b / 4] &= static_cast<u8>(~(3u << (2 * (b % 4))));
        for (const auto& r : t.replaced)
            Le(bbm, 2 * r.first, r.second - kR0, 2);
        for (u32 k = 0; k < 5; ++k) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " table " << markers[k]);
            const u32 pb = t.tables[k];
            const bool isBbm = k >= 3;
            EXPECT_EQ(dev_page(i, pb, 0), TablePage(isBbm ? bbm : bbt, 0, markers[k]));
            // BBM: two pages (the second blank, its codes those of blank
            // sectors); BBT: one.
            EXPECT_EQ(dev_page(i, pb, 1), isBbm ? TablePage(blankMain, 1, nullptr) : blank);
            EXPECT_EQ(dev_page(i, pb, 2), blank);
        }
        std::set<u32> used(t.tables.begin(), t.tables.end());
        for (const auto& r : t.replaced)
            used.insert(r.second);
        for (u32 b = kR0; b < 1024; ++b) {
            if (!used.count(b) && !dev(i).factory_bad_blocks().count(b)) {
                EXPECT_TRUE(dev(i).page_erased(b, 0)) << "DUT " << i << " reserve " << b;
            }
        }
    }
}

TEST_F(FsImageJob, TuvarellMarkArrayFromTheMarkSettings)
{
    host().feature_set("Special BB Mark Valid", 1);
    host().feature_set("Bad Block Marker Offset", 2);
    start(0xAE);
    const u16* codes = scheme()->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    std::vector<u16> want(64, 0);
    want[0] = want[2] = 3;
    want[63] = 15;
    EXPECT_EQ(std::vector<u16>(codes, codes + 64), want);
}

TEST_F(FsImageJob, TuvarellRefusesAMarkOffsetPastItsArray)
{
    host().feature_set("Special BB Mark Valid", 1);
    host().feature_set("Bad Block Marker Offset", 63);
    ExpectHostError([&] { start(0xAE); }, 553, "Invalid setting for \"Bad Block Marker Offset\"");
}

}  // namespace
}  // namespace fs_test
