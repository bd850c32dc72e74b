// The check-image-ECC skip scheme keeps block 0 in place, bad or not.
#include <gtest/gtest.h>

#include <string>

#include "bbm/BBMgr_Skip.h"
#include "tests/schemes/skip/SkipJob.h"

namespace {

using kit_test::Landing;
using skip_test::SchemeJob;

TEST_F(SchemeJob, CheckImageEccKeepsBlock0InPlace)
{
    // Block 0 bad on socket index 1 fails no socket: logical 0 stays on
    // physical 0 everywhere, and the skip rule counts block 0 as bad for
    // the rest (logical 1 on physical 2, past block 1).
    factory_bad({{{}, {0, 4}, {3}, {}}});
    power_up(0xFE);
    EXPECT_TRUE(scheme()->NeedBBMStyleErase());
    image_make(4);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(host().failed_dut_mask(), 0x0);
    EXPECT_TRUE(host().miscompares().empty());
    for (const std::string& line : host().event_log())
        EXPECT_EQ(line.find("Block 0 is bad"), std::string::npos) << line;
    const Landing r = landing();
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(r.landed[i].at(0), 0u) << i;
    EXPECT_EQ(r.landed[1].at(2), 1u);
    EXPECT_EQ(r.landed[1].at(5), 3u);
    EXPECT_EQ(r.landed[2].at(4), 3u);
    // The translation itself does not look at the lists for block 0.
    u32 phys[MAX_SOCKET_NUM];
    static_cast<BBMgr_Skip*>(scheme())->BlockNumTranslate(0, phys, 7);
    EXPECT_EQ(phys[1], 0u);
    scheme()->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[1], 2u);
}

}  // namespace
