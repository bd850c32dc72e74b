// "File System style": bad user blocks replaced per socket from the reserved
// area at the device end, and the map table in page 0 of block 0.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;

const u32 kFs = 0xB;

struct Entry {
    u32 bad, repl;
};

// The map page of block 0 page 0 as the product software reads it: the
// image's first eight bytes, the entries, 0xFF to the end of the spare.
Bytes MapPage(const Bytes& image, const std::vector<Entry>& entries, bool highFirst)
{
    Bytes want(image.size(), 0xFF);
    std::copy(image.begin(), image.begin() + 8, want.begin());
    u32 at = 8;
    for (const Entry& e : entries) {
        for (u32 v : {e.bad, e.repl}) {
            want[at] = static_cast<u8>(highFirst ? v >> 8 : v);
            want[at + 1] = static_cast<u8>(highFirst ? v : v >> 8);
            at += 2;
        }
    }
    return want;
}

class FsJob : public RbaJob {};

TEST_F(FsJob, BadUserBlocksGoToTheReserveAndTheMapPageListsThem)
{
    // The reserve is the last 20 blocks (the device's bad-block maximum):
    // 1004..1023. Sockets 1 and 2 are the worked examples; socket 3's
    // replacements are the reserve's good blocks in ascending order.
    const BadLists bad = {{{}, {5, 1010}, {3, 7, 1004}, {2, 1005, 1006}}};
    const std::vector<Entry> entries[4] = {{},
                                           {{5, 1004}, {1010, 1005}},
                                           {{3, 1005}, {7, 1006}, {1004, 1007}},
                                           {{2, 1004}, {1005, 1007}, {1006, 1008}}};
    factory_bad(bad);
    window_make(0, 8);
    power_up(kFs);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_TRUE(logged("m_usRBAStartNo=1004, m_usRBABlkAmount=20"));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);

    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 8; ++lb) {
            u32 pb = lb;
            for (const Entry& e : entries[i])
                if (e.bad == lb)
                    pb = e.repl;
            ExpectBlock(i, lb, pb, [&](u32 l, u32 pg, Bytes& want) {
                if (l != 0 || pg != 0)
                    return false;
                want = MapPage(window_page(0, 0), entries[i], false);
                return true;
            });
        }
        // The reserve's blocks that replace nothing in the image stay erased.
        for (u32 pb = 1009; pb < 1024; ++pb)
            if (!Listed(bad[i], pb))
                ExpectErased(i, pb);
    }
    EXPECT_TRUE(host().miscompares().empty());
}

class FsWordOrder : public RbaJob, public ::testing::WithParamInterface<int> {};

// On a 16-bit bus the numbers are kept high byte first unless option 8 is
// set: entry {5, 1004} is 00 05 03 EC, else 05 00 EC 03.
TEST_P(FsWordOrder, SixteenBitBusEntryBytes)
{
    const int option = GetParam();
    geometry_use(kit_test::Geometry("x16"));
    host().option_flag_set(8, option);
    factory_bad({{{}, {5}, {}, {}}});
    window_make(0, 2);
    power_up(kFs);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    const Bytes got = dev_page(1, 0, 0);
    const Bytes want = option ? Bytes{0x05, 0x00, 0xEC, 0x03} : Bytes{0x00, 0x05, 0x03, 0xEC};
    EXPECT_EQ(Bytes(got.begin() + 8, got.begin() + 12), want);
    EXPECT_EQ(got, MapPage(window_page(0, 0), {{5, 1004}}, option == 0));
    EXPECT_EQ(dev_page(0, 0, 0), MapPage(window_page(0, 0), {}, false));
    ExpectBlock(1, 1, 1);
}

INSTANTIATE_TEST_SUITE_P(Option8, FsWordOrder, ::testing::Values(0, 1));

TEST_F(FsJob, BadBlockZeroFailsThatSocketAlone)
{
    factory_bad({{{}, {0, 9}, {4}, {}}});
    window_make(0, 6);
    power_up(kFs);
    EXPECT_TRUE(logged("Block 0 for map table is bad on DUT2."));
    EXPECT_EQ(host().failed_dut_mask(), 0x2);
    EXPECT_EQ(program(), 0);
    for (u32 pb = 0; pb < 12; ++pb)
        ExpectUntouched(1, pb);
    ExpectBlock(2, 4, 1004);
    EXPECT_EQ(dev_page(2, 0, 0), MapPage(window_page(0, 0), {{4, 1004}}, false));
}

TEST_F(FsJob, ImageLargerThanTheUserAreaIsRefused)
{
    // Every page with its spare, over the 1004 user blocks.
    const u64 max = 2112ull * 1004 * 64;
    host().job_info_set(18, std::to_string(max + 1));
    try {
        start(kFs);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 41u) << e.text();
    }
    EXPECT_TRUE(logged("Max user data size = " + std::to_string(max) + " bytes"));
}

TEST_F(FsJob, ImageOfTheWholeUserAreaIsTaken)
{
    host().job_info_set(18, std::to_string(2112ull * 1004 * 64));
    window_make(0, 1);
    power_up(kFs);
    EXPECT_EQ(program(), 0);
}

}  // namespace
