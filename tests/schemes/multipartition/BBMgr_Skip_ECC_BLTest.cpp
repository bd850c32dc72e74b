// "Skip ECC BL" (0x105) in whole jobs on the simulated programmer: the
// multi-partition placement, and page 0 of logical block 0 carrying each
// device's block list and the SmartMedia ECC of its main area, checked
// against an ECC written from the SmartMedia code's definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "bbm/EccGen.h"
#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"
#include "tests/kit/QmpSettings.h"

namespace {

using kit_test::Bytes;

// The SmartMedia ECC of 256 bytes from its definition: LP(2k) / LP(2k + 1)
// the parity of the bytes whose index has bit k clear / set, CP0..CP5 the
// column parities of bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7},
// {0..3}, {4..7}; bytes LP7..LP0, LP15..LP8, CP5..CP0 1 1, complemented.
Bytes SmartMediaByDefinition(const u8* d)
{
    u32 lp[16] = {};
    u8 all = 0;
    for (u32 i = 0; i < 256; ++i) {
        u32 par = 0;
        for (int b = 0; b < 8; ++b)
            par ^= (d[i] >> b) & 1u;
        for (u32 k = 0; k < 8; ++k)
            lp[2 * k + ((i >> k) & 1u)] ^= par;
        all ^= d[i];
    }
    auto cp = [&](std::initializer_list<int> bits) {
        u32 p = 0;
        for (int b : bits)
            p ^= (all >> b) & 1u;
        return p;
    };
    const u32 c[6] = {cp({0, 2, 4, 6}), cp({1, 3, 5, 7}), cp({0, 1, 4, 5}),
                      cp({2, 3, 6, 7}), cp({0, 1, 2, 3}), cp({4, 5, 6, 7})};
    u32 lo = 0, hi = 0, col = 0;
    for (u32 n = 0; n < 8; ++n) {
        lo |= lp[n] << n;
        hi |= lp[8 + n] << n;
    }
    for (u32 n = 0; n < 6; ++n)
        col |= c[n] << (2 + n);
    return {static_cast<u8>(~lo), static_cast<u8>(~hi), static_cast<u8>(~col | 0x03)};
}

TEST(SmartMediaEcc, AgreesWithTheDefinition)
{
    Bytes ff(256, 0xFF);
    u8 e0, e1, e2;
    SmartMediaEcc21(ff.data(), &e0, &e1, &e2);
    EXPECT_EQ(Bytes({e0, e1, e2}), ref::Hex("FF FF FF"));
    for (u32 seed = 1; seed <= 12; ++seed) {
        Bytes d = ref::Random(256, seed);
        if (seed <= 8) {
            d.assign(256, 0x00);
            d[seed * 31] = static_cast<u8>(1u << (seed - 1));  // one bit
        }
        SmartMediaEcc21(d.data(), &e0, &e1, &e2);
        const Bytes want = SmartMediaByDefinition(d.data());
        EXPECT_EQ(Bytes({e1, e0, e2}), want) << "seed " << seed;
    }
    // The interleave of the even (a) and odd (b) line parities.
    u8 o0, o1;
    trans_result(0x0F, 0xF0, &o0, &o1);
    EXPECT_EQ(o0, 0xAA);  // LP15, LP13, .. from b's high bits
    EXPECT_EQ(o1, 0x55);  // LP6, LP4, .. from a's low bits
}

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
