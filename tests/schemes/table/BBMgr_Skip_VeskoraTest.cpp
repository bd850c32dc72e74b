// "Skip Veskora" (0x27) in whole jobs on the simulated programmer: the table
// page in page 15 of logical block 0 with each device's bad blocks and the
// CRC of its main area by the register form it is described by, and the
// early-bad-block rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;

constexpr u32 kVeskora = 0x27;

// The format's CRC as described: a table of i << 24 shifted eight times
// under 0x04C11DB7, the first four bytes inverted into the register, each
// further byte shifted in, the register inverted.
u32 CrcByRegister(const Bytes& d)
{
    u32 tab[256];
    for (u32 i = 0; i < 256; ++i) {
        u32 x = i << 24;
        for (int k = 0; k < 8; ++k)
            x = (x & 0x80000000u) ? (x << 1) ^ 0x04C11DB7u : x << 1;
        tab[i] = x;
    }
    u32 x = ~(static_cast<u32>(d[0]) << 24 | static_cast<u32>(d[1]) << 16 |
              static_cast<u32>(d[2]) << 8 | d[3]);
    for (size_t k = 4; k < d.size(); ++k)
        x = tab[x >> 24] ^ ((x << 8) | d[k]);
    return ~x;
}

// The table page as the format gives it.
Bytes TablePage(const std::vector<u32>& bad, u32 main, u32 spare, u32 crcAt)
{
    Bytes p(main + spare, 0xFF);
    auto le = [&](u32 at, u32 v) {
        for (u32 k = 0; k < 4; ++k)
            p[at + k] = static_cast<u8>(v >> (8 * k));
    };
    const Bytes head = ref::Hex("CE FA AD BA"), tail = ref::Hex("AF DE FE CA");
    std::copy(head.begin(), head.end(), p.begin());
    le(4, static_cast<u32>(bad.size()));
    for (size_t i = 0; i < bad.size(); ++i)
        le(8 + 4 * static_cast<u32>(i), bad[i]);
    std::copy(tail.begin(), tail.end(), p.begin() + 8 + 4 * static_cast<long>(bad.size()));
    le(main + crcAt, CrcByRegister(Bytes(p.begin(), p.begin() + main)));
    return p;
}

class VeskoraJob : public kit_test::GeometryJob {};

TEST_F(VeskoraJob, TablePageInPage15OfBlock0OnEachDevice)
{
    const kit_test::BadLists bad = {{{}, {1, 2, 3, 7}, {300}, {5, 6}}};
    factory_bad(bad);
    power_up(kVeskora);
    // DUT 1's third bad block among blocks 0..3: one line, one report.
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x2, 0, 1}});
    EXPECT_TRUE(logged("Too many early bad blocks on Skt1"));
    window_make(0, 3);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i : {0, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, 0, 15), TablePage(bad[i], 2048, 64, 1));
        for (u32 pg : {0u, 14u, 16u, 63u})
            EXPECT_EQ(dev_page(i, 0, pg), window_page(0, pg));
    }
    // The worked examples: no bad blocks, and block 300.
    const Bytes empty = dev_page(0, 0, 15), one = dev_page(2, 0, 15);
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 12),
              ref::Hex("CE FA AD BA 00 00 00 00 AF DE FE CA"));
    EXPECT_EQ(Bytes(empty.begin() + 2048, empty.begin() + 2053), ref::Hex("FF A0 25 62 C5"));
    EXPECT_EQ(Bytes(one.begin() + 8, one.begin() + 12), ref::Hex("2C 01 00 00"));
    // Skip placement: DUT 3's logical 2 past its bad blocks is block 2,
    // DUT 2 unchanged.
    EXPECT_EQ(dev_page(3, 2, 0), window_page(2, 0));
    EXPECT_TRUE(dev(1).page_erased(0, 15));
}

TEST_F(VeskoraJob, SmallPagesCarryTheCrcInSpareBytes0To3)
{
    geometry_use(kit_test::Geometry("Small512"));
    const kit_test::BadLists bad = {{{9}, {}, {4, 5}, {}}};
    factory_bad(bad);
    power_up(kVeskora);
    EXPECT_TRUE(host().miscompares().empty());
    window_make(0, 2);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev_page(i, 0, 15), TablePage(bad[i], 512, 16, 0)) << "DUT " << i;
}

}  // namespace
