// The FlashFX 3.3 BCM5892 scheme's settings for its sector and tag codes,
// and the tag code where the setting puts it; its header page is checked
// with the other 3.3 variants in BBMgr_Datalight_v33Test.cpp.
#include <gtest/gtest.h>

#include "schemes/ftl/FlashFxCodecs.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxJob.h"

namespace flashfx_test {
namespace {

using bbm_test::ExpectHostError;

TEST_F(HeaderSettings, Bcm5892KeepsItsOffsetWhenTheSettingLeavesNoRoom)
{
    host().feature_set("ECC store from", 60);
    start(0xD0);
    EXPECT_TRUE(logged("WARNNING! The value 60 of [ECC store from] is invalid, max #51 allowed\n"));
    EXPECT_TRUE(logged("ECC result store from #32 byte of spare area, 0 based.\n"));
}

// 51 lies below the limit of 52, but the tag code after the four sector
// codes would end past the spare area; 50 leaves it room.
TEST_F(HeaderSettings, Bcm5892NeedsRoomForTheTagCode)
{
    host().feature_set("ECC store from", 51);
    ExpectHostError([&] { start(0xD0); }, 553, "Invalid setting for \"ECC store from\"");
}

TEST_F(HeaderSettings, Bcm5892TagCodeInTheLastSpareBytes)
{
    host().feature_set("ECC store from", 50);
    power_up(0xD0);
    window_make(1022, 1);
    ASSERT_EQ(program(), 0);
    const Bytes p = dev_page(0, 1022, 0);
    Bytes want = window_page(1022, 0);
    std::copy(p.begin(), p.begin() + 2048, want.begin());
    const u8 tag[5] = {0x0F, 0x42, 0x64, 0xD9, 0x12};
    std::copy(tag, tag + 5, want.begin() + 2049);
    for (u32 k = 0; k < 4; ++k)
        SwEccSectorBytes(&want[512 * k], &want[2048 + 50 + 3 * k]);
    SwEccTagBytes(&want[2048], 32, &want[2048 + 62]);
    EXPECT_EQ(p, want);
}

}  // namespace
}  // namespace flashfx_test
