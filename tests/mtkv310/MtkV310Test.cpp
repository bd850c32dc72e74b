// "MTK QRB/TX4/DN7 Style V310" (0xE8) end to end: a synthetic IM file with
// boot, code and file-system images placed on four sockets with different
// bad blocks, every generated page checked byte for byte against the sector
// layout and a bit-by-bit BCH reference, a second power-up that finds the
// remark page, and the IM-file checks.
#include <gtest/gtest.h>

#include <map>

#include "tests/bbm/SchemeFixture.h"
#include "tests/mtkv310/V310Job.h"

namespace v310_test {
namespace {

using bbm_test::ExpectHostError;
using engine_test::ExpectReports;

// What one socket should hold: logical block -> physical block and list
// position, and the page ranges of the images.
struct Placed {
    std::map<u32, u32> at, pos;
    u32 bootStart, bootEnd, boot1Start, boot1End;
    u32 codeStartPos, codeEndPos;
    u32 code1Start, code1LastUsed, code1End;
};

class V310 : public V310Job {
protected:
    // Boot images at 1-2 and 3, code images at 4-5 and 6-8 (rotated, its
    // mapping table from page 0), one file-system image at 9-13: header
    // block 9, data at 10-11 (two full blocks), spare entries 12 and 13.
    // The physical block list skips block 5. FS map: blocks 20-23 in group
    // 1, 24-27 in the data pool; every cursor from entry 2.
    void layout()
    {
        image(14);
        ImFile f = im_default();
        f.boot = {{1, 2, 0, 0}, {3, 1, 0, 0}};
        f.images = {{4, 2, 0, 0}, {6, 3, 0x40, 0}, {9, 5, 0x04, 0}};
        for (u32 b = 0; b <= 40; ++b)
            if (b != 5)
                f.list.push_back(b);
        im_write(f);
        region_write(9, {1, 2, 8, 2, 0, 2, 0, fs_bytes(), 0, 0, 0, 0},
                     {20u << 8 | 1, 21u << 8 | 1, 22u << 8 | 1, 23u << 8 | 1, 24u << 8, 25u << 8,
                      26u << 8, 27u << 8});
        image_done();
    }
    u32 fs_bytes() const { return 2 * geo().pages_per_block * geo().main_bytes(); }

    // The page logical block lb, page pg should carry on a socket placed so.
    Bytes expected(const Placed& p, u32 lb, u32 pg, bool patched)
    {
        Bytes b = window_page(lb, pg);
        bool coded = true;
        if (lb == 1 && pg == 1) {
            Le32(b, 12, p.boot1Start);
            Le32(b, 16, p.bootEnd);
            Le32(b, 28, p.boot1Start);
            Le32(b, 32, p.boot1End);
        } else if (lb == 4 && pg == 0) {
            Le32(b, 64, p.codeStartPos);
        } else if (lb == 4 && pg == 2) {
            Le32(b, 20, p.codeStartPos - 1);
            Le32(b, 24, p.codeStartPos);
            Le32(b, 28, p.codeEndPos);
            Le32(b, 52, p.code1Start);
            Le32(b, 56, p.code1End);
        } else if (lb == 4 && pg == 3) {
            Le32(b, 8, p.code1Start / 64);
            Le32(b, 12, p.code1LastUsed / 64);
            Le32(b, 16, p.code1LastUsed / 64);
            for (u32 w = 32; w < 36; ++w)
                Le32(b, 4 * w, kNone);
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w)
                sum += mtk_test::Le(b, 4 * w);
            Le32(b, 4 * 67, sum);
        } else if (lb == 6 && pg == 0) {
            // Positions of the blocks after the first, and of the block after
            // the image, which has none.
            Le32(b, 0, p.pos.at(7));
            Le32(b, 4, p.pos.at(8));
            Le32(b, 8, kNone);
        } else if (patched && (lb == 10 || lb == 11)) {
            // Spare entry 0 replaced by entry 2: 2 / G at data byte 0, 2 / G + 1
            // at the group's slot near the end of the data.
            if (lb == 10 && pg == 0) {
                b[0] = 1;
                b[1] = 0;
            }
            const u32 slot = fs_bytes() - 16 + 2 - geo().pages_per_block * main();
            if (lb == 11 && pg == slot / main()) {
                b[slot % main()] = 2;
                b[slot % main() + 1] = 0;
            }
        } else {
            coded = false;
        }
        return landed(b, coded);
    }
    Bytes remark(u32 pg) const
    {
        Bytes b(geo().page_bytes(), 0xFF);
        if (pg == 0) {
            std::memcpy(&b[0], "REMARKED BLOCK", 14);
            b[512] = 0x34;
            b[513] = 0x12;
        }
        return b;
    }
    void check_socket(int i, const Placed& p, bool patched)
    {
        for (const auto& m : p.at)
            for (u32 pg : {0u, 1u, 2u, 3u, 62u, 63u}) {
                const Bytes want = m.first == 0 ? remark(pg) : expected(p, m.first, pg, patched);
                ASSERT_EQ(dev_page(i, m.second, pg), want)
                    << "DUT " << i << " logical " << m.first << " page " << pg;
            }
    }
};

// Hand-placed: DUT 0 without bad blocks; DUT 1 with 1 (boot image 0), 7
// (code image 1's list entry) and 20 (spare entry 0, replaced by entry 2 of
// its group); DUT 2 with 4 (code image 0: replaced after the image's own
// list span), 27 (the data pool's top) and 1023 (the dummy block one down).
const Placed kPlaced[3] = {
    {{{0, 1023}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 8}, {7, 6}, {8, 7},
      {10, 27}, {11, 26}, {12, 20}, {13, 21}},
     {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 7}, {7, 5}, {8, 6}},
     64, 192, 128, 192, 3, 4, 320, 511, 511},
    {{{0, 1023}, {1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 6}, {6, 10}, {7, 8}, {8, 9},
      {10, 27}, {11, 26}, {12, 22}, {13, 21}},
     {{1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 9}, {7, 7}, {8, 8}},
     64, 256, 192, 256, 4, 5, 384, 639, 639},
    {{{0, 1022}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 6}, {6, 9}, {7, 7}, {8, 8},
      {10, 26}, {11, 25}, {12, 20}, {13, 21}},
     {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 8}, {7, 6}, {8, 7}},
     64, 192, 128, 192, 3, 5, 384, 575, 575},
};

TEST_F(V310, ImagesLandOnEverySocketAndTheRemarkPageIsFoundAgain)
{
    for (u32 b : {1u, 7u, 20u})
        cleared_bad(1, b);
    for (u32 b : {4u, 27u, 1023u})
        cleared_bad(2, b);
    for (u32 b = 0; b < 1024; ++b)
        cleared_bad(3, b);
    // Page checks on blank devices find no remark page: the engine falls
    // back to its own scan.
    host().feature_set("bad block detection", 2);
    layout();
    power_up(kId);
    EXPECT_TRUE(logged("Use BBMARK_DEFAULT BB mark style As error met\n"));
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    for (int i = 0; i < 3; ++i)
        check_socket(i, kPlaced[i], i == 1);
    // What no image uses stays erased: block 5 (not listed), the header
    // block's image, the FS map entries not taken.
    for (u32 b : {5u, 22u, 23u, 24u, 25u, 1022u})
        EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
    for (u32 b : {5u, 23u})
        EXPECT_TRUE(dev(1).page_erased(b, 0)) << b;
    EXPECT_TRUE(logged("To many bad blocks on Skt1, need:22 blocks"));

    // Power-up again on the programmed devices: the remark page on each
    // socket's top good block; blocks with their marks cleared stay bad.
    host().miscompares_clear();
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    u32 fallbacks = 0;
    for (const auto& l : host().event_log())
        fallbacks += l == "Use BBMARK_DEFAULT BB mark style As error met\n" ? 1 : 0;
    EXPECT_EQ(fallbacks, 1u);
    for (int i = 0; i < 3; ++i)
        for (u32 b = 0; b < 1024; ++b)
            ASSERT_EQ(scheme()->IsListedBad(i, b), dev(i).factory_bad_blocks().count(b) == 1)
                << "DUT " << i << " block " << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < 3; ++i)
        check_socket(i, kPlaced[i], i == 1);
}

}  // namespace
}  // namespace v310_test
