// "Zumbrel Bad Block Management": three fixed areas that skip each socket's
// bad blocks, and the ZEPFS system block in block 0 whose three tables list
// the blocks skipped, in sectors closed by their Reed-Solomon code. The
// layout needs 2048 blocks: refused on this device, run on a test device
// definition of 2048 blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "schemes/ftl/FsCodecs.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FsJob.h"

namespace fs_test {
namespace {

const u32 kZumbrel = 0x76;

// The system block's main area (eight pages of 2048 bytes) with these
// tables of skipped blocks.
Bytes SystemImage(const std::array<std::vector<u32>, 3>& tables)
{
    Bytes img(16384, 0xFF);
    const char ver[] = "ZEPFS_SYS_FAT_100S";
    std::memcpy(&img[0], ver, sizeof ver);
    std::memcpy(&img[0x3E00], ver, sizeof ver);
    const u32 fields[][2] = {{0x200, 3},      {0x204, 13},      {0x208, 11},      {0x210, 0x10001},
                             {0x214, 16},     {0x218, 0x17F0},  {0x2B4, 0x10001}, {0x2B8, 0x1800},
                             {0x2BC, 0x2800}, {0x358, 0x10001}, {0x35C, 0x4000},  {0x360, 0x4000}};
    for (const auto& f : fields)
        PutLe32(&img[f[0]], f[1]);
    for (u32 t = 0; t < 3; ++t) {
        u8* table = &img[0xA00 + 0x800 * t];
        std::memcpy(table, "ZEPFS1S0", 8);
        std::memcpy(table + 2040, "ZEPFS1S0", 8);
        PutLe32(table + 8, static_cast<u32>(tables[t].size()));
        for (size_t e = 0; e < tables[t].size(); ++e)
            PutLe32(table + 12 + 4 * e, tables[t][e] * 16);
    }
    return img;
}

// Page p as programmed: four sectors of 512 image bytes and 8 spare bytes,
// every 4-byte group reversed, then the sector's 8 code bytes.
Bytes SystemPage(const Bytes& img, u32 p)
{
    Bytes unit(2112, 0xFF);
    for (u32 k = 0; k < 4; ++k)
        std::memcpy(&unit[528 * k], &img[2048 * p + 512 * k], 512);
    if (p < 2) {
        std::memcpy(&unit[512], &img[2048 * p + 2000], 4);
        std::memset(&unit[2048], 0xFF, 4);
    }
    Bytes out(2112);
    for (u32 k = 0; k < 4; ++k) {
        for (u32 i = 0; i < 520; ++i)
            out[528 * k + i] = unit[528 * k + (i & ~3u) + 3 - (i & 3u)];
        Bytes code(528);
        shm_gen_ecc520(&unit[528 * k], code.data());
        std::memcpy(&out[528 * k + 520], &code[520], 8);
    }
    return out;
}

class ZumbrelJob : public FsJob {
protected:
    void SetUp() override
    {
        FsJob::SetUp();
        host().feature_set("Zumbrel_Skip: Boot and DMSS Size (in blocks)", 4);
        host().feature_set("Zumbrel_Skip: Data 1 Size (in blocks)", 3);
        host().feature_set("Zumbrel_Skip: Data 2 Size (in blocks)", 5);
    }
    // Block 200 lies in area 0's unused tail: neither skipped nor listed.
    const BadLists kBad = {{{}, {2, 200, 385}, {384, 1024, 1026}, {1, 3, 1025}}};
};

TEST_F(ZumbrelJob, SystemPagesAndAreasOnEachSocketOf2048Blocks)
{
    geometry_use(kit_test::Geometry("Blocks2048"));
    factory_bad(kBad);
    power_up(kZumbrel);
    ASSERT_TRUE(host().miscompares().empty());
    // Each area's used blocks stay selected, their tails do not.
    for (u32 b = 0; b < 2048; ++b) {
        const bool used = b < 4 || (b >= 384 && b < 387) || (b >= 1024 && b < 1029) || b == 2047;
        EXPECT_EQ(host().block_selected(1, b), used) << "block " << b;
    }
    // The three areas, one window each, with a block of each tail.
    const u32 windows[][2] = {{0, 5}, {384, 4}, {1024, 6}};
    std::vector<Bytes> images[3];
    for (const auto& w : windows) {
        window_make(w[0], w[1]);
        ASSERT_EQ(program(), 0) << "window at " << w[0];
        ASSERT_EQ(verify(), 0) << "window at " << w[0];
        EXPECT_TRUE(breaches().empty()) << "window at " << w[0];
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            const std::vector<u32>& bad = kBad[i];
            const u32 area = w[0];
            const u32 used = area == 0 ? 4 : area == 384 ? 3 : 5;
            for (u32 lb = area; lb < area + used; ++lb) {
                const u32 pb = SkipTo(bad, area, lb);
                for (u32 pg : {lb == 0 ? 9u : 0u, 8u, 63u})
                    ASSERT_EQ(dev_page(i, pb, pg), window_page(lb, pg))
                        << "DUT " << i << " logical " << lb << " page " << pg;
            }
            const u32 after = SkipTo(bad, area, area + used);
            EXPECT_TRUE(dev(i).page_erased(after, 0)) << "DUT " << i << " block " << after;
        }
    }
    const std::array<std::vector<u32>, 3> tables[MAX_SOCKET_NUM] = {
        {}, {{{2}, {385}, {}}}, {{{}, {384}, {1024, 1026}}}, {{{1, 3}, {}, {1025}}}};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        const Bytes img = SystemImage(tables[i]);
        for (u32 p = 0; p < 8; ++p)
            EXPECT_EQ(dev_page(i, 0, p), SystemPage(img, p)) << "DUT " << i << " page " << p;
    }
    // The worked details: the version string's groups reversed, the moved
    // bytes in sector 0's spare of page 0, and the code of an erased sector.
    const Bytes p0 = dev_page(2, 0, 0);
    EXPECT_EQ(Bytes(p0.begin(), p0.begin() + 4), (Bytes{'F', 'P', 'E', 'Z'}));
    EXPECT_EQ(Bytes(p0.begin() + 516, p0.begin() + 520), Bytes(4, 0xFF));
    const Bytes p5 = dev_page(1, 0, 5);
    EXPECT_EQ(Bytes(p5.begin() + 520, p5.begin() + 528),
              (Bytes{0x0A, 0xDD, 0xC5, 0xF4, 0x61, 0x41, 0xF2, 0xCB}));
    EXPECT_EQ(Bytes(p5.begin() + 512, p5.begin() + 520), Bytes(8, 0xFF));
    // Table 2 of socket 2: signature, count 2, entries 1024 and 1026 x 16.
    const Bytes p3 = dev_page(2, 0, 3);  // image 0x1800: table 2 from byte 0x200
    EXPECT_EQ(Bytes(p3.begin() + 528, p3.begin() + 536),
              (Bytes{'F', 'P', 'E', 'Z', '0', 'S', '1', 'S'}));
    EXPECT_EQ(GetBe32(&p3[536]), 2u);
    EXPECT_EQ(GetBe32(&p3[540]), 0x4000u);
    EXPECT_EQ(GetBe32(&p3[544]), 0x4020u);
}

TEST_F(ZumbrelJob, ThisDeviceIsRefusedAtInitialize)
{
    factory_bad(kBad);
    bbm_test::ExpectHostError([&] { start(kZumbrel); }, 553,
                              "Device too small for the Zumbrel layout");
}

class ZumbrelSettings : public bbm_test::SchemeTest {
protected:
    BadBlockMgr::BB_SCHEME_PARAMS params2048()
    {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = p.img_blocks = 2048;
        p.blk_bad_max = 40;
        return p;
    }
};

TEST_F(ZumbrelSettings, SizesAndGeometriesItCannotHoldAreRefused)
{
    struct Case {
        const char* name;
        u32 boot, data1, data2, page_words;
        u32 code;
        const char* message;
    };
    const Case cases[] = {
        {"boot area over 384", 385, 0, 0, 2048, 553, "Too many bytes in Boot and DMSS Code"},
        {"data 1 over 640", 4, 641, 0, 2048, 553, "Data 1 Size too large"},
        {"data 2 over 1023", 4, 0, 1024, 2048, 553, "Data 2 Size too large"},
        {"boot area of 0", 0, 3, 3, 2048, 553,
         "Parameter out of range: Zumbrel_Skip: Boot and DMSS Size (in blocks)"},
        {"4096-byte pages", 4, 3, 3, 4096, 552, "Unsupported page geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.feature_set("Zumbrel_Skip: Boot and DMSS Size (in blocks)", c.boot);
        host.feature_set("Zumbrel_Skip: Data 1 Size (in blocks)", c.data1);
        host.feature_set("Zumbrel_Skip: Data 2 Size (in blocks)", c.data2);
        BadBlockMgr::BB_SCHEME_PARAMS p = params2048();
        p.page_size = c.page_words;
        p.spare_size = c.page_words / 32;
        BadBlockMgr* s = build(kZumbrel, p, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
    }
}

// A full boot area has no room to skip: a socket with a bad block in it
// fails alone; the other sockets keep their maps. A block in an unused tail
// has no physical block.
TEST_F(ZumbrelSettings, AFullAreaFailsOnlyTheSocketThatMustSkip)
{
    host.feature_set("Zumbrel_Skip: Boot and DMSS Size (in blocks)", 384);
    host.feature_set("Zumbrel_Skip: Data 1 Size (in blocks)", 2);
    BadBlockMgr::BB_SCHEME_PARAMS p = params2048();
    BadBlockMgr* s = build(kZumbrel, p);
    host.event_log_clear();
    EXPECT_FALSE(power_up(s, {{{}, {100}, {384}, {}}}));
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"Device Block in block map exceeds device FS start."});
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
    active(0xD);
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(383, phys);
    EXPECT_EQ(phys[0], 383u);
    EXPECT_EQ(phys[2], 383u);
    s->BlockNumTranslate(384, phys);
    EXPECT_EQ(phys[2], 385u);  // skipped by area 1
    bbm_test::ExpectHostError([&] { s->BlockNumTranslate(386, phys); }, 553,
                              "A bad block (unused) padding sector is being translated.");
}

// A table holds 507 blocks: a socket with more to record in one area fails
// alone.
TEST_F(ZumbrelSettings, ASocketWithMoreBadBlocksThanATableHoldsFails)
{
    host.feature_set("Zumbrel_Skip: Boot and DMSS Size (in blocks)", 4);
    BadBlockMgr::BB_SCHEME_PARAMS p = params2048();
    p.blk_bad_max = 600;
    BadBlockMgr* s = build(kZumbrel, p);
    host.event_log_clear();
    std::vector<u32> many;
    for (u32 b = 1024; b < 1024 + 508; ++b)
        many.push_back(b);
    EXPECT_FALSE(power_up(s, {{{}, many, {}, {}}}));
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"Too many bad blocks for table 2 on DUT3"});
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
}

}  // namespace
}  // namespace fs_test
