// "Skip Bad Blocks within PrivateArea": its setting, and a job that writes
// no more than the area's blocks.
#include <gtest/gtest.h>

#include "tests/kit/SkipScheme.h"
#include "tests/schemes/skip/SkipJob.h"

namespace {

using bbm_test::ExpectHostError;
using kit_test::Landing;
using skip_test::SchemeJob;
using skip_test::SkipSchemeTest;
using skip_test::placement::ExpectSkipLanding;
using skip_test::placement::kBad;

TEST_F(SkipSchemeTest, PrivateAreaSettingIsChecked)
{
    BadBlockMgr* s = nullptr;
    struct Case {
        bool given;
        u32 value;
        const char* error;
    } cases[] = {{true, 1004, nullptr},
                 {true, 1005, "the value of 'Blocks of Private Area' is over range!"},
                 {false, 0, "Missed Special Feature 'Blocks of Private Area'"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        if (c.given)
            host.feature_set("Blocks of Private Area", c.value);
        else
            host.feature_erase("Blocks of Private Area");
        s = build(0x6B, false);
        if (c.error)
            ExpectHostError([&] { s->Initialize(); }, 553, c.error);
        else {
            s->Initialize();
            EXPECT_EQ(s->NumBlocksProgGet(), 1004u);
        }
        release();
    }
}

TEST_F(SchemeJob, PrivateAreaWritesAtMostItsBlocks)
{
    host().feature_set("Blocks of Private Area", 5);
    factory_bad(kBad);
    power_up(0x6B);
    image_make(8);
    window_stamp();
    EXPECT_EQ(program(), OP_PASS);
    // Five logical blocks on every socket; bad blocks push the last ones
    // beyond the area.
    const Landing r = landing();
    ExpectSkipLanding(r, 5);
    EXPECT_EQ(r.landed[1].rbegin()->first, 6u);
}

}  // namespace
