// Whole jobs of the HCC EFFS scheme on the simulated programmer: four
// devices with different bad blocks, then, on each device, where every image
// block landed, the bad-block list page byte for byte and the socket that
// failed with its text.
#include <gtest/gtest.h>

#include <vector>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FsJob.h"

namespace fs_test {
namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;

// The list page's CRC by its definition: register 1, each byte least
// significant bit first, the reflected polynomial 0x84088000, no inversion.
u32 EffsCrc(const u8* d, u32 n)
{
    u32 r = 1;
    for (u32 i = 0; i < n; ++i)
        for (u32 b = 0; b < 8; ++b)
            r = ((r ^ (d[i] >> b)) & 1u) ? (r >> 1) ^ 0x84088000u : r >> 1;
    return r;
}

// The position-XOR code: bit k worth (k << 16) | (0xFFFF - k).
u32 EffsEcc(const u8* d, u32 n)
{
    u32 e = 0;
    for (u32 k = 0; k < 8 * n; ++k)
        if ((d[k / 8] >> (k % 8)) & 1u)
            e ^= (k << 16) | (0xFFFFu - k);
    return e;
}

Bytes EffsListPage(const std::vector<u32>& bad)
{
    Bytes p(2112, 0xFF);
    const u8 sig[4] = {0x42, 0x23, 0x1A, 0xBB}, sig2[4] = {0x53, 0x74, 0x98, 0x78};
    for (u32 k = 0; k < 4; ++k) {
        p[k] = sig[k];
        p[2056 + k] = sig2[k];
    }
    Le(p, 8, static_cast<u32>(bad.size()), 2);
    for (size_t k = 0; k < bad.size(); ++k)
        Le(p, 10 + 2 * static_cast<u32>(k), bad[k], 2);
    Le(p, 4, EffsCrc(&p[8], 2040), 4);
    Le(p, 2052, EffsEcc(&p[0], 2048), 4);
    return p;
}

TEST_F(FsImageJob, EffsListPageInTheLastPageOfBlockZeroOnEachDevice)
{
    factory_bad({{{}, {3}, {5, 9}, {0}}});
    power_up(0xA6);
    EXPECT_TRUE(logged("Block 0 is bad on Skt1"));
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).counters_reset();
    ImageWindow(0, 4, {{{}, {{3, 4}}, {}, {}}}, 0x7,
                [](u32 lb, u32 pg) { return lb == 0 && pg == 63; });
    const std::vector<u32> lists[3] = {{}, {3}, {5, 9}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(dev_page(i, 0, 63), EffsListPage(lists[i])) << "DUT " << i;
        EXPECT_EQ(dev_page(i, 0, 62), window_page(0, 62)) << "DUT " << i;
    }
    // No bad block: the count is 0 and the rest of the main area blank.
    const Bytes p = dev_page(0, 0, 63);
    EXPECT_EQ(Bytes(p.begin() + 8, p.begin() + 10), Bytes({0, 0}));
    EXPECT_EQ(Bytes(p.begin() + 10, p.begin() + 2048), Bytes(2038, 0xFF));
    EXPECT_EQ(dev(3).counters().programs, 0u);
}

TEST_F(FsImageJob, EffsRefusesOtherPageGeometries)
{
    geometry_use(kit_test::Geometry("Small512"));
    ExpectHostError([&] { start(0xA6); }, 552, "Unsupported page geometry");
}

}  // namespace
}  // namespace fs_test
