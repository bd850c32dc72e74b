// "Skip ECC BL" (0x105) in whole jobs on the simulated programmer: the
// multi-partition placement, and page 0 of logical block 0 carrying each
// device's block list and the SmartMedia ECC of its main area, checked
// against an ECC written from the SmartMedia code's definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/bbm/CodecReference.h"
#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"
#include "tests/kit/QmpSettings.h"

namespace {

using kit_test::Bytes;
using ref::SmartMediaByDefinition;

class BootLoaderPageJob : public kit_test::GeometryJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        // The ECC bytes lie where the factory mark is read.
        host().feature_set("Check BB Marker In DataFile", 0);
        qmp_test::PartitionsSet(host(), {{0, 39, 36}, {40, 49, 2}});
    }
};

TEST_F(BootLoaderPageJob, BlockListAndEccPerDevice)
{
    const kit_test::BadLists bad = {{{}, {3}, {1, 45}, {20, 21}}};
    factory_bad(bad);
    power_up(0x105);
    EXPECT_TRUE(host().miscompares().empty());
    window_make(0, 3);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    Bytes lists[4];
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        // Logical blocks 1..32 on this device: the skip inside partition 1.
        Bytes want = window_page(0, 0);
        u32 b = 0;
        for (u32 lb = 1; lb <= 32; ++lb) {
            do
                ++b;
            while (std::find(bad[i].begin(), bad[i].end(), b) != bad[i].end());
            want[8 + lb - 1] = static_cast<u8>(b);
        }
        std::fill(want.begin() + 2048, want.end(), 0xFF);
        for (u32 j = 0; j < 8; ++j) {
            const Bytes e = SmartMediaByDefinition(&want[256 * j]);
            std::copy(e.begin(), e.end(), want.begin() + 2048 + 4 * j);
        }
        EXPECT_EQ(dev_page(i, 0, 0), want);
        lists[i] = Bytes(want.begin() + 8, want.begin() + 40);
        EXPECT_EQ(dev_page(i, 0, 1), window_page(0, 1));
    }
    // The worked examples: no bad blocks, and bad block 3.
    Bytes one_to_32;
    for (u32 k = 1; k <= 32; ++k)
        one_to_32.push_back(static_cast<u8>(k));
    EXPECT_EQ(lists[0], one_to_32);
    EXPECT_EQ(lists[1][2], 4);
    EXPECT_EQ(lists[1][31], 33);
    EXPECT_NE(dev_page(0, 0, 0)[2048], dev_page(1, 0, 0)[2048]);
}

TEST_F(BootLoaderPageJob, OtherGeometriesAreRefused)
{
    geometry_use(kit_test::Geometry("Small512"));
    try {
        start(0x105);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, "The boot-loader page needs a 2048-byte main area on an 8-bit bus.");
    }
}

}  // namespace
