// The FlashFX Tera scheme's settings for its sector codes; its header page
// is checked with the other 3.3 variants in BBMgr_Datalight_v33Test.cpp.
#include <gtest/gtest.h>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FlashFxJob.h"

namespace flashfx_test {
namespace {

using bbm_test::ExpectHostError;

TEST_F(HeaderSettings, TeraNeedsItsEccOffsetAndRoomForTheCodes)
{
    ExpectHostError([&] { start(0x107); }, 545, "<<ECC store from>> missed, check Database !!!");
}

TEST_F(HeaderSettings, TeraRefusesCodesPastTheSpareArea)
{
    host().feature_set("ECC store from", 53);
    ExpectHostError([&] { start(0x107); }, 553, "Invalid setting for \"ECC store from\"");
}

}  // namespace
}  // namespace flashfx_test
