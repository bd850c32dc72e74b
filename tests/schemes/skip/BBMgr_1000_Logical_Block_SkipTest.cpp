// "1000 Logical Block Skip": the mark moved to spare byte 53 on request,
// on 2048-byte pages only.
#include <gtest/gtest.h>

#include "tests/kit/SkipScheme.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::SkipSchemeTest;

const u32 kZoned = 0x15;

TEST_F(SkipSchemeTest, ZonedSkipMovesTheMarkOnRequest)
{
    host.feature_set("Bad Block Marker Offset", 1);
    BadBlockMgr* s = build(kZoned);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 53u);
    release();
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.page_size = 1024;
    ExpectHostError([&] { build(kZoned, p, false); }, 553,
                    "Invalid setting for \"BB Marker Offset\"");
    host.feature_set("Bad Block Marker Offset", 2);
    s = build(kZoned);
    EXPECT_EQ(s->GetBadBlockMarkOffset(), 0u);
}

}  // namespace
