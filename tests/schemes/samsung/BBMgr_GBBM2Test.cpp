// "Samsung GBBM2": refused on this device's 2048-byte pages, and a whole
// job on the 16-bit geometry it needs, the control pages byte for byte
// with their bytes exchanged.
#include <gtest/gtest.h>

#include <set>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/GbbmLayout.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// "Samsung GBBM2" has no placement for this device's 2048-byte pages: it
// refuses at Initialize, before anything is written.
TEST_F(GbbmLayout, Gbbm2RefusesThisDevice)
{
    LayoutSet(host, {1004, 20, 0, 500});
    bbm_test::ExpectHostError([&] { build(0x21); }, 552, "Under development.");
    release();
}

// "Samsung GBBM2" places its pages on 1024-word pages of a 16-bit bus; this
// device's 2048-byte pages on an 8-bit bus are refused (the test above).
TEST_F(GbbmJob, Gbbm2OnSixteenBitPages)
{
    geometry_use(kit_test::Geometry("x16"));
    LayoutSet(host(), kLayout);
    factory_bad(kBad3);
    window_make(0, 17);
    power_up(0x21);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    // Kind buffers go out with the bytes of each word exchanged (option 8 is 0).
    const Bytes chunk = Swap16(LargeChunk());
    const Bytes mapHeader = Map({});
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLanding3[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        ExpectBlocks(i, l, 0, 13, 990, used);
        const Bytes upcb = Swap16(Header("ULOCKPCH", l.ctl[1]));
        EXPECT_EQ(dev_page(i, l.ctl[0], 0),
                  Composed({upcb, upcb, {}, {}}, false, {chunk, chunk, {}, {}}));
        const Bytes m3 = Swap16(Map(l.unlocked_map));
        EXPECT_EQ(dev_page(i, l.ctl[0], 1),
                  Composed({m3, m3, mapHeader, mapHeader}, false, {chunk, chunk, chunk, chunk}));
        // The LPCB's first page lies over the image's page of its slot.
        Bytes lpcb0 = window_page(16, 0);
        const Bytes lpcb = Swap16(Header("LOCKPCHD", l.ctl[2]));
        for (int j = 0; j < 2; ++j) {
            std::copy(lpcb.begin(), lpcb.end(), lpcb0.begin() + 512 * j);
            std::copy(chunk.begin(), chunk.end(), lpcb0.begin() + 2048 + 16 * j);
        }
        EXPECT_EQ(dev_page(i, l.ctl[2], 0), lpcb0);
        const Bytes m4 = Swap16(Map(l.locked_map));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({m4, m4, mapHeader, mapHeader}, false, {chunk, chunk, chunk, chunk}));
        ExpectBlank(i, l.ctl[0], 2);
        ExpectBlank(i, l.ctl[1]);
        ExpectBlank(i, l.ctl[2], 2);
        ExpectErased(i, 0, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 blk : {14u, 16u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
}

}  // namespace
