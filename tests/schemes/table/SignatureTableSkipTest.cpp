// "Quillaby Mode4 style" (0x35) and "Quillaby Mode5 style" (0x48) in whole
// jobs on the simulated programmer: the image one skip position up, every
// page of each device's first good block its signature table page, the
// offset setting, and sockets that cannot hold every position failing
// alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "tests/kit/FlashBbtReference.h"
#include "tests/kit/GeometryJob.h"

namespace {

using engine_test::ExpectReports;
using kit_test::Bytes;

// Skip position p on a device with these bad blocks.
u32 Position(const std::vector<u32>& bad, u32 p)
{
    for (u32 b = 0;; ++b)
        if (std::find(bad.begin(), bad.end(), b) == bad.end() && p-- == 0)
            return b;
}

struct Style {
    const char* name;
    u32 id;
    const char* sig;
    u32 count_bytes;
};
const Style kStyles[] = {{"Mode4", 0x35, "NAND128MMODE4", 1}, {"Mode5", 0x48, "NAND002GMODE5", 2}};

Bytes TablePage(const Style& st, const std::vector<u32>& bad)
{
    Bytes p(2112, 0xFF);
    std::memcpy(p.data(), st.sig, 13);
    p[13] = 0x00;
    u32 at = 16;
    const u32 count = static_cast<u32>(bad.size()) + 1;
    p[at++] = static_cast<u8>(count);
    if (st.count_bytes == 2)
        p[at++] = static_cast<u8>(count >> 8);
    p[at++] = 0x00;
    p[at++] = 0x00;
    for (u32 b : bad) {
        p[at++] = static_cast<u8>(b);
        p[at++] = static_cast<u8>(b >> 8);
    }
    return p;
}

class SignatureTableJob : public kit_test::GeometryJob,
                          public ::testing::WithParamInterface<Style> {};

TEST_P(SignatureTableJob, TableBlockAndImageOnEachDevice)
{
    const Style& st = GetParam();
    std::vector<u32> twenty;
    for (u32 b = 100; b < 120; ++b)
        twenty.push_back(b);
    // DUT 3 has the 20 bad blocks allowed, one too many for the last of
    // the 1005 positions.
    const kit_test::BadLists bad = {{{}, {5, 260}, {2}, twenty}};
    factory_bad(bad);
    if (st.count_bytes == 2) {
        // Mode5 selects its table block itself.
        host().BlockSelectSet(0, 1004, 0);
        host().BlockSelectSet(1, 1004, 0);
        host().BlockSelectCommit();
    }
    power_up(st.id);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1005u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 1004u);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_TRUE(logged("Not enough good blocks on DUT1"));
    window_make(0, 4);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i = 0; i < 3; ++i)
        for (u32 a = 0; a < 4; ++a)
            for (u32 pg : {0u, 63u})
                EXPECT_EQ(dev_page(i, Position(bad[i], a + 1), pg), window_page(a, pg))
                    << "DUT " << i << " image block " << a;
    window_make(1004, 1);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        for (u32 pg : {0u, 1u, 40u, 63u})
            EXPECT_EQ(dev_page(i, 0, pg), TablePage(st, bad[i]));
    }
    EXPECT_TRUE(dev(3).page_erased(0, 0));
    // The worked examples: no bad blocks, and bad blocks 5 and 260.
    const Bytes none = dev_page(0, 0, 0), two = dev_page(1, 0, 0);
    if (st.count_bytes == 1) {
        EXPECT_EQ(Bytes(none.begin() + 16, none.begin() + 20), ref::Hex("01 00 00 FF"));
        EXPECT_EQ(Bytes(two.begin() + 16, two.begin() + 23), ref::Hex("03 00 00 05 00 04 01"));
    } else {
        EXPECT_EQ(Bytes(none.begin() + 16, none.begin() + 21), ref::Hex("01 00 00 00 FF"));
    }
    // Mode5 puts the table block into both selection maps itself.
    if (st.count_bytes == 2) {
        EXPECT_TRUE(host().BlockSelectedGet(0, 1004) && host().BlockSelectedGet(1, 1004));
    }
}

TEST_P(SignatureTableJob, AnOffsetMovesTheImageUpAndLeavesTheTableOut)
{
    const Style& st = GetParam();
    host().feature_set("device blocks offset", 3);
    const kit_test::BadLists bad = {{{}, {2}, {4, 6}, {}}};
    factory_bad(bad);
    power_up(st.id);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1001u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 1001u);
    window_make(0, 3);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty()) << breaches().front();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 a = 0; a < 3; ++a)
            EXPECT_EQ(dev_page(i, Position(bad[i], a + 4), 0), window_page(a, 0))
                << "DUT " << i << " image block " << a;
        for (u32 b = 0; b < 4; ++b) {
            const bool listed = std::find(bad[i].begin(), bad[i].end(), b) != bad[i].end();
            EXPECT_TRUE(listed || dev(i).page_erased(b, 0)) << "DUT " << i << " block " << b;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Styles, SignatureTableJob, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<Style>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
