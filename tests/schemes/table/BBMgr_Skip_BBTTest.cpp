// "Skip BBT" (0xF7) in whole jobs on the simulated programmer: skip
// placement, and block 0 of each device holding that device's map of
// logical to physical blocks in page 0 and blank pages after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;

constexpr u32 kSkipBbt = 0xF7;

// Logical block i on a device with these bad blocks: the i-th good block.
u32 SkipOf(const std::vector<u32>& bad, u32 i)
{
    u32 b = 0;
    for (;; ++b) {
        if (std::find(bad.begin(), bad.end(), b) != bad.end())
            continue;
        if (i-- == 0)
            return b;
    }
}

// The map page as the format gives it: 1004 - L entries, big-endian.
Bytes MapPage(const std::vector<u32>& bad)
{
    Bytes p(2112, 0xFF);
    const u32 entries = 1024 - 20 - static_cast<u32>(bad.size());
    for (u32 i = 0; i < entries; ++i) {
        const u32 pb = SkipOf(bad, i);
        p[2 * i] = static_cast<u8>(pb >> 8);
        p[2 * i + 1] = static_cast<u8>(pb);
    }
    return p;
}

class SkipBbtJob : public kit_test::GeometryJob {};

TEST_F(SkipBbtJob, BlockZeroHoldsEachDevicesMap)
{
    const kit_test::BadLists bad = {{{5, 7}, {}, {1, 2}, {1000}}};
    factory_bad(bad);
    power_up(kSkipBbt);
    EXPECT_TRUE(host().miscompares().empty());
    window_make(0, 6);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, 0, 0), MapPage(bad[i]));
        for (u32 pg : {1u, 2u, 63u})
            EXPECT_EQ(dev_page(i, 0, pg), Bytes(2112, 0xFF));
        for (u32 lb = 1; lb < 6; ++lb)
            for (u32 pg : {0u, 63u})
                ASSERT_EQ(dev_page(i, SkipOf(bad[i], lb), pg), window_page(lb, pg))
                    << "logical " << lb;
    }
    // The worked examples.
    const Bytes dut0 = dev_page(0, 0, 0), dut1 = dev_page(1, 0, 0);
    EXPECT_EQ(Bytes(dut0.begin(), dut0.begin() + 16),
              ref::Hex("00 00 00 01 00 02 00 03 00 04 00 06 00 08 00 09"));
    EXPECT_NE(dut0[2003], 0xFF);  // entry 1001, the last of 1002
    EXPECT_EQ(Bytes(dut0.begin() + 2004, dut0.begin() + 2008), Bytes(4, 0xFF));
    EXPECT_EQ(Bytes(dut1.begin() + 2006, dut1.begin() + 2008), ref::Hex("03 EB"));
}

TEST_F(SkipBbtJob, SpecialPartitionEndLeavesTheBlocksFromItOut)
{
    host().feature_set("Special partition end block", 600);
    power_up(kSkipBbt);
    EXPECT_TRUE(host().BlockSelectedGet(1, 0));
    EXPECT_TRUE(host().BlockSelectedGet(1, 599));
    for (u32 b : {600u, 601u, 1000u, 1023u})
        EXPECT_FALSE(host().BlockSelectedGet(1, b)) << b;
}

TEST_F(SkipBbtJob, ASocketWithTooManyBadBlocksFailsAlone)
{
    std::vector<u32> many;
    for (u32 b = 100; b < 125; ++b)
        many.push_back(b);
    factory_bad({{{}, many, {3}, {}}});
    power_up(kSkipBbt);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x2);
    window_make(0, 4);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(dev_page(2, 0, 0), MapPage({3}));
    EXPECT_TRUE(dev(1).page_erased(0, 0));
}

TEST_F(SkipBbtJob, AMapLongerThanAPageIsRefused)
{
    geometry_use(kit_test::Geometry("Small512"));
    try {
        start(kSkipBbt);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, "Skip BBT map does not fit one page.");
        EXPECT_EQ(e.file, "BBMgr_Skip_BBT");
    }
}

}  // namespace
