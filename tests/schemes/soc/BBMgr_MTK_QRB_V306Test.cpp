// "MTK QRB/TX4/DN7 Style V306" (0xB9): the B-Image and the U-Image of
// format 1 in the list and space pages, the ex-header written into each
// ex-header page's own bytes, remap records emptied for a new set of
// devices, and the refusals of the two images' placement.
#include <gtest/gtest.h>

#include "platform/Runtime.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/QrbJob.h"

namespace mtk_test {
namespace {

const u32 kId = 0xB9;

// As the QRB format 1 job, with partition 4 (block 6) the U-Image and
// partition 5 (block 7, the last code partition) the B-Image. Without bad
// blocks position n holds block n: partition 3 sits at position 10
// (following partition 2 directly), 4 at 11, 5 at 12.
const std::vector<QPart> kParts = {{0, 2, 0, 0},    {2, 2, 0, 0},    {4, 1, 0, 0},    {5, 1, 0, 0},
                                   {6, 1, 0x10, 0}, {7, 1, 0x80, 0}, {10, 4, 0x04, 0}};

class V306 : public QrbJob {};

TEST_F(V306, BAndUImagesLeaveTheListsAndFillTheInsert)
{
    factory_bad({{{}, {31, 32}, {}, {}}});
    qparts(kParts);
    format1_fmd5_image();
    power_up(kId);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    // Count: 6 code partitions - 4; the U-Image's entry (e = 2) stays image
    // data, the B-Image's (e = 3) carries 0.
    Bytes list = window_page(4, 2);
    for (u32 e = 0; e < 10; ++e)
        if (e != 2)
            mtk_ref::Le32(&list[16 * e + 8], e == 1 ? 10 : 0);
    mtk_ref::Le32(&list[160], 2);
    mtk_ref::SpareV1(list, main(), true);
    Bytes space = window_page(4, 1);
    // The insert: the U-Image's ends, then the B-Image's.
    mtk_ref::SpacePage(space, 1, {{10, 10, 10}}, {11, 11, 12, 12});
    mtk_ref::SpareV1(space, main(), true);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dev_page(i, 4, 2), list) << i;
        EXPECT_EQ(dev_page(i, 4, 1), space) << i;
    }
    // Each ex-header page carries the fields in its own image bytes.
    for (u32 blk : {2u, 3u}) {
        Bytes p0 = window_page(blk, 0), p1 = window_page(blk, 1);
        // Bytes 32-75 of the header lie in page 1 at 32 - 48 ...: only the
        // part past the page end holds fields (header bytes 48-127).
        mtk_ref::Le32(&p0[2000 + 32], 2);
        mtk_ref::Le32(&p0[2000 + 36], 3);
        mtk_ref::Le32(&p1[72 - 48], 3);
        mtk_ref::SpareV1(p0, main(), true);
        mtk_ref::SpareV1(p1, main(), true);
        EXPECT_EQ(dev_page(0, blk, 0), p0) << blk;
        EXPECT_EQ(dev_page(0, blk, 1), p1) << blk;
    }
    Bytes table = window_page(11, 0);
    table[2] = 2;
    table[3] = 0;
    table[50] = 3;
    table[51] = 0;
    const Bytes got = dev_page(1, 36, 0);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 64), Bytes(table.begin(), table.begin() + 64));

    // A new set of devices without bad blocks: no record left from DUT 1's.
    for (int i = 0; i < 4; ++i)
        prog().socket_fill(i);
    m_alg->PowerUp();
    EXPECT_EQ(program(), 0);
    const Bytes again = dev_page(1, 36, 0), image = window_page(11, 0);
    EXPECT_EQ(Bytes(again.begin(), again.begin() + 2048),
              Bytes(image.begin(), image.begin() + 2048));
}

// The same job writes the QRB scheme's debug lines under 0xB2 and none of
// them under V306.
TEST_F(V306, WritesNoneOfTheQrbDebugLines)
{
    for (u32 id : {0xB2u, kId}) {
        SCOPED_TRACE(id);
        factory_bad({{{}, {31, 32}, {}, {}}});
        qparts({{0, 2, 0, 0}, {2, 2, 0, 0}, {4, 1, 0, 0}, {5, 1, 0, 0}, {10, 4, 0x04, 0}});
        format1_fmd5_image();
        rt::debug_clear();
        power_up(id);
        EXPECT_EQ(program(), 0);
        TearDown();
        const std::string text = rt::debug_text();
        for (const char* line :
             {"BBMgr_MTK_QRB: ctor\n", "BBMgr_MTK_QRB: Initialize\n",
              "BBMgr_MTK_QRB: FMD5MapBlocks\n", "Region.GroupNum = 2\n", "BBMgr_MTK_QRB: dtor\n"})
            EXPECT_EQ(text.find(line) != std::string::npos, id == 0xB2) << line;
        next_case();
    }
}

TEST_F(V306, ImagePlacementRefusals)
{
    struct Case {
        std::vector<QPart> parts;
        const char* message;
    };
    const Case cases[] = {
        {{{0, 2, 0, 0}, {2, 2, 0x80, 0}, {4, 1, 0, 0}, {10, 4, 0x04, 0}},
         "B-Image is not the last code image"},
        {{{0, 2, 0, 0}, {2, 2, 0x10, 0}, {4, 1, 0, 0}, {10, 4, 0x04, 0}},
         "U-Image is not the last code image"},
    };
    for (const Case& c : cases) {
        qparts(c.parts);
        format1_fmd5_image();
        refused(kId, 553, c.message);
    }
}

}  // namespace
}  // namespace mtk_test
