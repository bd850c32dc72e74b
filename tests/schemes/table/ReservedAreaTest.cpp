// An image of more blocks than the device is refused by the reserved-area
// layout checks at Initialize, before anything is programmed.
#include <gtest/gtest.h>

#include "tests/bbm/SchemeFixture.h"

namespace {

struct Oversized {
    u32 id;
    u32 blocks;  // a device the scheme's layout fits
};

class OversizedImage : public bbm_test::SchemeTest,
                       public ::testing::WithParamInterface<Oversized> {};

TEST_P(OversizedImage, ImageBlocksBeyondTheDeviceAreRefused)
{
    const Oversized& c = GetParam();
    host.feature_set("Bad Block Table Size", 20);
    host.feature_set("Bit Mask Table Size", c.blocks / 8);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.dev_blocks = c.blocks;
    p.img_blocks = c.blocks + 1;
    BadBlockMgr* s = build(c.id, p, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, "Image blks exceed device blks");
    EXPECT_TRUE(host.errors().back().file == s->SchemeFile());
}

INSTANTIATE_TEST_SUITE_P(Schemes, OversizedImage,
                         ::testing::Values(Oversized{0xB, 1024}, Oversized{0x113, 2048},
                                           Oversized{0x118, 4096}, Oversized{0x115, 1024},
                                           Oversized{0xDA, 1024}, Oversized{0x94, 1024}));

}  // namespace
