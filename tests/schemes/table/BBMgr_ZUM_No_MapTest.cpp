// "ZUM No Map style": a socket listing more bad blocks than the reserve is
// reported, and a reserve that runs dry stops the job.
#include <gtest/gtest.h>

#include "tests/schemes/table/RbaJob.h"
#include "tests/schemes/table/ZumScheme.h"

namespace {

using rba_test::BadLists;
using zum_test::kZum;
using zum_test::ZumScheme;

// With more bad blocks allowed than the reserve holds: the plain style
// reports a socket listing more than the reserve, and a reserve that runs
// dry stops the job.
TEST_F(ZumScheme, ReserveLimits)
{
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.blk_bad_max = 40;
    BadLists bad;
    for (u32 b = 100; b < 133; ++b)
        bad[1].push_back(b);
    BadBlockMgr* s = build(kZum, p);
    bbm_test::ExpectHostError([&] { power_up(s, bad); }, 40, "Too many bad blocks in Device");
    bool logged = false;
    for (const auto& l : host.event_log())
        logged = logged || l == "Too many bad blocks in SKT3 (33 bad blks)";
    EXPECT_TRUE(logged);
    release();

    // 31 bad user blocks and one bad reserve block: exactly enough.
    bad[1].assign({});
    for (u32 b = 100; b < 131; ++b)
        bad[1].push_back(b);
    bad[1].push_back(500);
    s = build(kZum, p);
    EXPECT_FALSE(power_up(s, bad));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[1], 511u);
    s->BlockNumTranslate(130, phys);
    EXPECT_EQ(phys[1], 480u);
    EXPECT_EQ(phys[0], 130u);
}

}  // namespace
