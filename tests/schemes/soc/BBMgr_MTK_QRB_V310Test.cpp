// "MTK QRB/TX4/DN7 Style V310" (0xE8) end to end: a synthetic IM file with
// boot, code and file-system images placed on four sockets with different
// bad blocks, every generated page checked byte for byte against the sector
// layout and a bit-by-bit BCH reference, a second power-up that finds the
// remark page, and the IM-file checks.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/soc/V310Job.h"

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
    u32 code1Third = 0;  // the space page's third value, 0 = last used block
};

class V310 : public V310Job {
protected:
    // Boot images at 1-2 and 3, code images at 4-5 and 6-8 (rotated, its
    // mapping table from page 0), one file-system image at 9-13: header
    // block 9, data at 10-11 (two full blocks), spare entries 12 and 13.
    // The physical block list skips block 5. FS map: blocks 20-23 in group
    // 1, 24-27 in the data pool; every cursor from entry 2.
    struct Layout {
        ImFile f;
        std::vector<u32> words, map;
    };
    Layout layout_default()
    {
        Layout l{im_default(),
                 {1, 2, 8, 2, 0, 2, 0, fs_bytes(), 0, 0, 0, 0},
                 {20u << 8 | 1, 21u << 8 | 1, 22u << 8 | 1, 23u << 8 | 1, 24u << 8, 25u << 8,
                  26u << 8, 27u << 8}};
        l.f.boot = {{1, 2, 0, 0}, {3, 1, 0, 0}};
        l.f.images = {{4, 2, 0, 0}, {6, 3, 0x40, 0}, {9, 5, 0x04, 0}};
        for (u32 b = 0; b <= 40; ++b)
            if (b != 5)
                l.f.list.push_back(b);
        return l;
    }
    void layout(const std::function<void(Layout&)>& edit = nullptr)
    {
        if (m_geo == nullptr)
            geometry_use(Small(false));
        image(14);
        Layout l = layout_default();
        if (edit)
            edit(l);
        im_write(l.f);
        region_write(9, l.words, l.map);
        image_done();
    }
    u32 fs_bytes() const { return 2 * geo().pages_per_block * geo().main_bytes(); }

    // The page logical block lb, page pg should carry on a socket placed so.
    Bytes expected(const Placed& p, u32 lb, u32 pg, bool patched)
    {
        Bytes b = window_page(lb, pg);
        bool coded = true;
        if (lb == 1 && pg == 1) {
            dev_le(b, 12, p.boot1Start);
            dev_le(b, 16, p.bootEnd);
            dev_le(b, 28, p.boot1Start);
            dev_le(b, 32, p.boot1End);
        } else if (lb == 4 && pg == 0) {
            dev_le(b, 64, p.codeStartPos);
        } else if (lb == 4 && pg == 2) {
            dev_le(b, 20, p.codeStartPos - 1);
            dev_le(b, 24, p.codeStartPos);
            dev_le(b, 28, p.codeEndPos);
            dev_le(b, 52, p.code1Start);
            dev_le(b, 56, p.code1End);
        } else if (lb == 4 && pg == 3) {
            dev_le(b, 8, p.code1Start / 64);
            dev_le(b, 12, p.code1LastUsed / 64);
            dev_le(b, 16, p.code1Third ? p.code1Third : p.code1LastUsed / 64);
            for (u32 w = 32; w < 36; ++w)
                dev_le(b, 4 * w, kNone);
            u32 sum = 0;
            for (u32 w = 0; w < 67; ++w)
                sum += dev_get(b, 4 * w);
            dev_le(b, 4 * 67, sum);
        } else if (lb == 6 && pg == 0) {
            // Positions of the blocks after the first, and of the block after
            // the image, which has none.
            dev_le(b, 0, p.pos.at(7));
            dev_le(b, 4, p.pos.at(8));
            dev_le(b, 8, kNone);
        } else if (patched && (lb == 10 || lb == 11)) {
            // Spare entry 0 replaced by entry 2: 2 / G at data byte 0, 2 / G + 1
            // at the group's slot near the end of the data.
            if (lb == 10 && pg == 0)
                dev_le(b, 0, 1, 2);
            const u32 slot = fs_bytes() - 16 + 2 - geo().pages_per_block * main();
            if (lb == 11 && pg == slot / main())
                dev_le(b, slot % main(), 2, 2);
        } else {
            coded = false;
        }
        return landed(b, coded);
    }
    Bytes remark(u32 pg) const
    {
        Bytes b(geo().page_bytes(), 0xFF);
        if (pg == 0) {
            // The text as the page buffer holds it, the mark in the device's
            // byte order.
            std::memcpy(&b[0], "REMARKED BLOCK", 14);
            dev_le(b, 512, 0x1234, 2);
        }
        return b;
    }
    void whole_job(bool x16);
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
// list span), 27 (the data pool's top) and 63 (the dummy block one down).
const Placed kPlaced[3] = {
    {{{0, 63},
      {1, 0},
      {2, 1},
      {3, 2},
      {4, 3},
      {5, 4},
      {6, 8},
      {7, 6},
      {8, 7},
      {10, 27},
      {11, 26},
      {12, 20},
      {13, 21}},
     {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 7}, {7, 5}, {8, 6}},
     64,
     192,
     128,
     192,
     3,
     4,
     320,
     511,
     511},
    {{{0, 63},
      {1, 0},
      {2, 2},
      {3, 3},
      {4, 4},
      {5, 6},
      {6, 10},
      {7, 8},
      {8, 9},
      {10, 27},
      {11, 26},
      {12, 22},
      {13, 21}},
     {{1, 0}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 9}, {7, 7}, {8, 8}},
     64,
     256,
     192,
     256,
     4,
     5,
     384,
     639,
     639},
    {{{0, 62},
      {1, 0},
      {2, 1},
      {3, 2},
      {4, 3},
      {5, 6},
      {6, 9},
      {7, 7},
      {8, 8},
      {10, 26},
      {11, 25},
      {12, 20},
      {13, 21}},
     {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 8}, {7, 6}, {8, 7}},
     64,
     192,
     128,
     192,
     3,
     5,
     384,
     575,
     575},
};

void V310::whole_job(bool x16)
{
    geometry_use(Small(x16));
    for (u32 b : {1u, 7u, 20u})
        cleared_bad(1, b);
    for (u32 b : {4u, 27u, 63u})
        cleared_bad(2, b);
    for (u32 b = 0; b < 64; ++b)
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
    for (u32 b : {5u, 22u, 23u, 24u, 25u, 62u})
        EXPECT_TRUE(dev(0).page_erased(b, 0)) << b;
    for (u32 b : {5u, 23u})
        EXPECT_TRUE(dev(1).page_erased(b, 0)) << b;
    EXPECT_TRUE(logged("To many bad blocks on Skt1, need:8 blocks"));
    // The region header block has no place: no socket gets a block for it
    // (the last device block holds the dummy block).
    u32 phys[MAX_SOCKET_NUM];
    scheme()->BlockNumTranslate(9, phys);
    for (u32 b : phys)
        EXPECT_EQ(b, kNone);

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
        for (u32 b = 0; b < 64; ++b)
            ASSERT_EQ(scheme()->IsListedBad(i, b), dev(i).factory_bad_blocks().count(b) == 1)
                << "DUT " << i << " block " << b;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < 3; ++i)
        check_socket(i, kPlaced[i], i == 1);
}

TEST_F(V310, ImagesLandOnEverySocketAndTheRemarkPageIsFoundAgain)
{
    whole_job(false);
}

// The same on a 16-bit bus: the IM file, the fields, the patches and the
// remark mark in the device's byte order, the code over it.
TEST_F(V310, SixteenBitBus)
{
    whole_job(true);
}

// Sockets that cannot be served fail alone, each with its line: DUT 0 has
// three bad blocks where code image 1 may have two (its reserved length),
// DUT 2 no free block of spare entry 0's group after the cursor, DUT 3 no
// free block of the data pool above the cursor; DUT 1, with two bad blocks
// in code image 1's range, is programmed.
TEST_F(V310, SocketsThatRunOutFailAlone)
{
    const std::vector<std::vector<u32>> bad = {{6, 7, 8}, {6, 7}, {20, 22, 23}, {24, 25, 26, 27}};
    for (int i = 0; i < 4; ++i)
        for (u32 b : bad[i])
            cleared_bad(i, b);
    layout([](Layout& l) { l.f.images[1].len = 2; });
    power_up(kId);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 1},
                                         {AlgorithmTypes::READ, 0x4, 0, 1},
                                         {AlgorithmTypes::READ, 0x8, 0, 1}});
    for (const char* line : {"Not enough blocks on SKT 4 \n", "Not enough blocks on SKT 2 \n",
                             "Not enough blocks on SKT 1 \n"})
        EXPECT_TRUE(logged(line)) << line;
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    // Code image 1 after the two bad blocks, rotated; its range ends with
    // its reserved length: 320 + 2 x 64 - 1.
    Placed p = kPlaced[0];
    p.at[6] = 10;
    p.at[7] = 8;
    p.at[8] = 9;
    p.pos[6] = 9;
    p.pos[7] = 7;
    p.pos[8] = 8;
    p.code1LastUsed = 639;
    p.code1End = 447;
    p.code1Third = 320 / 64 + 2 - 1;
    check_socket(1, p, false);
}

// Region pages come from the patched region buffer only while a spare entry
// is replaced on the devices in hand: new devices without the bad block get
// the image's pages again.
TEST_F(V310, PatchedRegionPagesOnlyForTheDevicesThatNeedThem)
{
    cleared_bad(1, 20);
    layout();
    power_up(kId);
    EXPECT_EQ(program(), 0);
    Placed p = kPlaced[0];
    p.at[12] = 22;  // spare entry 0 from entry 2
    check_socket(1, p, true);
    for (int i = 0; i < 4; ++i)
        prog().socket_fill(i, m_device->nand);
    m_alg->PowerUp();
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    check_socket(1, kPlaced[0], false);
}

// The remark text and its mark from the settings; a second power-up knows
// the device by that mark.
TEST_F(V310, RemarkPageFromTheSettings)
{
    host().feature_set("bad block detection", 2);
    host().feature_set("MTK: Rmark pattern BI", 0x5AA5);
    host().feature_string_set("MTK: Rmark pattern", "OURS");
    layout();
    power_up(kId);
    EXPECT_EQ(program(), 0);
    Bytes want(geo().page_bytes(), 0xFF);
    std::memcpy(&want[0], "OURS", 4);
    want[512] = 0xA5;
    want[513] = 0x5A;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(dev_page(i, 63, 0), want) << i;
        EXPECT_TRUE(dev(i).page_erased(63, 1)) << i;
    }
    host().miscompares_clear();
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
}

// Every IM-file value is checked before anything is programmed; each
// refusal with its own text.
TEST_F(V310, ImFileChecks)
{
    const u32 D = 64;
    const u64 deviceBytes = static_cast<u64>(D) * 64 * 2112;
    struct Case {
        const char* what;
        std::function<void(Layout&)> edit;
        const char* message;
    };
    const char* unsupported = "IM File is not supported";
    const char* unmatched = "IM File is unmatch with device";
    const char* error = "IM File Error.\n";
    const std::vector<Case> cases = {
        {"feature set", [](Layout& l) { l.f.feature = 0x10000; }, unsupported},
        {"FDM version", [](Layout& l) { l.f.fdm = 0x400; }, unsupported},
        {"ECC version", [](Layout& l) { l.f.ecc = 2; }, unsupported},
        {"IMEX version", [](Layout& l) { l.f.imex = 0x100; }, unsupported},
        {"page size", [](Layout& l) { l.f.pageSize = 4096; }, unmatched},
        {"block size", [](Layout& l) { l.f.blockSizeKiB = 256; }, unmatched},
        {"bus width", [](Layout& l) { l.f.ioWidth = 16; }, unmatched},
        {"boot image at block 0", [](Layout& l) { l.f.boot[0].start = 0; }, error},
        {"code image past the device",
         [D](Layout& l) {
             l.f.images[1] = {D - 4, 5, 0x40, 0};
         },
         error},
        {"file-system image at block 0", [](Layout& l) { l.f.images[2].start = 0; }, error},
        {"reserved length past the device", [](Layout& l) { l.f.images[0].len = D + 1; }, error},
        {"list entry past the device", [D](Layout& l) { l.f.list[7] = D; }, error},
        {"list longer than the device", [D](Layout& l) { l.f.list.resize(D + 1, 1); }, error},
        {"boot-layout page fields past the main area",
         [](Layout& l) {
             l.f.bootAt = 2112;  // page 1 of block 0
             l.f.boot.resize(120, Im{0, 0, 0, 0});
         },
         error},
        {"no groups", [](Layout& l) { l.words[1] = 0; }, error},
        {"more spare entries than FS map entries",
         [](Layout& l) {
             l.words[3] = 9;
             l.f.images[2].count = 1 + 2 + 9;  // the region still inside its image
         },
         error},
        {"FS map entry past the device", [D](Layout& l) { l.map[5] = D << 8; }, error},
        {"patch slot before the data",
         [](Layout& l) {
             l.words[7] = 8;
             l.f.images[2].count = 1 + 1 + 2;  // one data block: one region
         },
         error},
        {"patch slot past the data", [](Layout& l) { l.map[1] = 21u << 8 | 0xFF; }, error},
        {"region past its image", [](Layout& l) { l.words[0] = 4; }, error},
        {"a second region", [](Layout& l) { l.f.images[2].count = 7; }, error},
        {"B-Image before the last code image", [](Layout& l) { l.f.images[0].flags = 0x80; },
         "B-Image is not the last code image"},
        {"U-Image without a last B-Image", [](Layout& l) { l.f.images[0].flags = 0x10; },
         "U-Image is not the last code image"},
        {"control info past the device",
         [deviceBytes](Layout& l) { l.f.ctrlAt = static_cast<u32>(deviceBytes); },
         "Invalid parameter for GetImageData.\n"},
        {"image table past the image",
         [this](Layout& l) { l.f.imagesAt = static_cast<u32>(14 * geo().block_bytes() - 8); },
         "Size unmatch.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        layout(c.edit);
        ExpectHostError([&] { start(kId); }, 553, c.message);
        TearDown();
        SetUp();
    }
    // The same layout unedited passes.
    layout();
    EXPECT_NO_THROW(start(kId));
}

}  // namespace
}  // namespace v310_test
