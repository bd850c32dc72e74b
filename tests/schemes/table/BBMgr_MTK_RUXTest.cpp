// "RUX NAND Training": the reserve below the two table blocks at the device
// end, replacements counting up from its start, and the table pages (the
// next replacement, the bit mask, the bad-block list) with their chunk codes.
#include <gtest/gtest.h>

#include <string>

#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/table/RbaJob.h"

namespace {

using namespace rba_test;

const u32 kRux = 0x94;

// A and B of one 256-byte chunk by their definitions: bit i of A is the
// parity of the bits whose index 8 m + k has bit i set, of B those with it
// clear.
Bytes ChunkCode(const u8* chunk)
{
    u32 a = 0, b = 0;
    for (u32 m = 0; m < 256; ++m)
        for (u32 k = 0; k < 8; ++k)
            if (chunk[m] >> k & 1u)
                for (u32 i = 0; i < 11; ++i) {
                    if ((8 * m + k) >> i & 1u)
                        a ^= 1u << i;
                    else
                        b ^= 1u << i;
                }
    return {static_cast<u8>(a), static_cast<u8>(a >> 8), static_cast<u8>(b),
            static_cast<u8>(b >> 8)};
}

void Swap16(Bytes& p)
{
    for (size_t k = 0; k + 1 < p.size(); k += 2)
        std::swap(p[k], p[k + 1]);
}

// A table page: the image's page with the bytes written at `at`, and on
// large pages the chunk codes; swapped to memory order around it on a
// 16-bit bus.
Bytes TablePage(const kit_test::TestGeometry& g, Bytes page, u32 at, const Bytes& bytes)
{
    const bool wide = g.bus_width == 16;
    if (wide)
        Swap16(page);
    std::copy(bytes.begin(), bytes.end(), page.begin() + at);
    if (g.page_words > 512)
        for (u32 c = 0; c < 8; ++c) {
            const Bytes code = ChunkCode(&page[256 * c]);
            std::copy(code.begin(), code.end(),
                      page.begin() + g.main_bytes() + 8 + 16 * (c / 2) + 4 * (c % 2));
        }
    if (wide)
        Swap16(page);
    return page;
}

struct Socket {
    std::vector<u32> bad;
    std::vector<std::pair<u32, u32>> repl;  // user block -> replacement
    u32 next;
    u32 first, second;  // table copies
};

// The known vectors of the chunk code, on the reference the pages are
// judged with.
TEST(RuxChunkCode, TextVectors)
{
    Bytes c(256, 0x00);
    EXPECT_EQ(ChunkCode(c.data()), (Bytes{0, 0, 0, 0}));
    c[0] = 0x01;
    EXPECT_EQ(ChunkCode(c.data()), (Bytes{0x00, 0x00, 0xFF, 0x07}));
    c[0] = 0x00;
    c[255] = 0x80;
    EXPECT_EQ(ChunkCode(c.data()), (Bytes{0xFF, 0x07, 0x00, 0x00}));
    EXPECT_EQ(ChunkCode(Bytes(256, 0xFF).data()), (Bytes{0, 0, 0, 0}));
}

class RuxJob : public RbaJob {
protected:
    void Sizes(u32 bbt, u32 mask)
    {
        host().feature_set("Bad Block Table Size", bbt);
        host().feature_set("Bit Mask Table Size", mask);
    }

    // Both copies of socket i hold the table pages built from its bad
    // blocks; the other pages are the image's.
    void ExpectTables(int i, const Socket& k, u32 bbt, u32 mask)
    {
        const u32 D = geo().blocks;
        Bytes counter(2), bits(mask, 0xFF), list(bbt, 0xFF);
        PutLe16(counter.data(), k.next);
        size_t n = 0;
        for (const auto& r : k.repl) {
            bits[r.first / 8] = static_cast<u8>(bits[r.first / 8] & ~(1u << (r.first % 8)));
            PutLe16(&list[2 * n++], r.first);
        }
        const u32 slice = geo().main_bytes() / 2;
        for (u32 lb : {D - 1, D - 2}) {
            ExpectBlock(i, lb, lb == D - 1 ? k.first : k.second, [&](u32, u32 pg, Bytes& want) {
                const Bytes image = window_page(lb, pg);
                if (pg == 0)
                    want = TablePage(geo(), image, 12, counter);
                else if (pg == 3)
                    want = TablePage(geo(), image, 0, bits);
                else if (pg >= 4 && (pg - 4) * slice < bbt)
                    want = TablePage(geo(), image, 0,
                                     Bytes(list.begin() + (pg - 4) * slice,
                                           list.begin() + std::min(bbt, (pg - 3) * slice)));
                else
                    return false;
                return true;
            });
        }
    }
};

TEST_F(RuxJob, TablesAndReplacementsCountingUpFromTheReserve)
{
    // D = 1024, b = 20: reserve 1002..1021, tables 1023 and 1022. Socket 1
    // is the worked example {7, 9}; socket 2 has the top block bad, so the
    // copies move down to 1022 and the reserve's 1021; socket 3 bad reserved
    // blocks passed over.
    const Socket k[4] = {
        {{}, {}, 1002, 1023, 1022},
        {{7, 9}, {{7, 1002}, {9, 1003}}, 1004, 1023, 1022},
        {{5, 1023}, {{5, 1002}}, 1003, 1022, 1021},
        {{3, 1002, 1003, 1005}, {{3, 1004}}, 1005, 1023, 1022},
    };
    BadLists bad;
    for (int i = 0; i < 4; ++i)
        bad[i] = k[i].bad;
    factory_bad(bad);
    Sizes(20, 128);
    window_make(0, 10);
    power_up(kRux);
    ASSERT_TRUE(host().miscompares().empty());
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1024u);
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1002));
    EXPECT_FALSE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1021));
    EXPECT_TRUE(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 1022));
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < 10; ++lb) {
            u32 pb = lb;
            for (const auto& r : k[i].repl)
                if (r.first == lb)
                    pb = r.second;
            ExpectBlock(i, lb, pb);
        }
        for (u32 pb = 1006; pb < 1020; ++pb)
            ExpectErased(i, pb);
    }
    window_make(1022, 2);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        ExpectTables(i, k[i], 20, 128);
    const Bytes p4 = dev_page(1, 1023, 4);
    EXPECT_EQ(Bytes(p4.begin(), p4.begin() + 6), (Bytes{0x07, 0x00, 0x09, 0x00, 0xFF, 0xFF}));
    const Bytes p0 = dev_page(1, 1023, 0);
    EXPECT_EQ(Bytes(p0.begin() + 12, p0.begin() + 14), (Bytes{0xEC, 0x03}));
    EXPECT_TRUE(host().miscompares().empty());
}

// On a 16-bit bus the page is swapped to memory order around the fields and
// codes.
TEST_F(RuxJob, SixteenBitBusSwapsAroundTheFields)
{
    geometry_use(kit_test::Geometry("x16"));
    factory_bad({{{}, {7}, {}, {1, 2}}});
    Sizes(20, 128);
    window_make(1022, 2);
    power_up(kRux);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    ExpectTables(0, {{}, {}, 1002, 1023, 1022}, 20, 128);
    ExpectTables(1, {{7}, {{7, 1002}}, 1003, 1023, 1022}, 20, 128);
    ExpectTables(3, {{1, 2}, {{1, 1002}, {2, 1003}}, 1004, 1023, 1022}, 20, 128);
}

TEST_F(RuxJob, ListOverflowFailsThatSocketAlone)
{
    // b = 4: the list holds two bad user blocks.
    factory_bad({{{}, {3, 4, 5}, {6}, {}}});
    Sizes(4, 128);
    window_make(0, 8);
    power_up(kRux);
    EXPECT_TRUE(logged("Bad block Table overflow : 3 bad blocks on DUT2 \n"));
    EXPECT_EQ(host().failed_dut_mask(), 0x2);
    EXPECT_EQ(program(), 0);
    for (u32 pb = 0; pb < 8; ++pb)
        ExpectUntouched(1, pb);
    ExpectBlock(2, 6, 1018);
}

class RuxSettings : public bbm_test::SchemeTest {};

TEST_F(RuxSettings, SizesOutOfRangeAreRefused)
{
    struct Case {
        u32 bbt, mask;
        bool image_large;
        const char* message;
    } cases[] = {
        {0xFFFFFFFFu, 128, false, "Parameter out of range: Bad Block Table Size"},
        {1022, 128, false, "Parameter out of range: Bad Block Table Size"},
        {20, 2049, false, "Parameter out of range: Bit Mask Table Size"},
        {20, 125, false, "Parameter out of range: Bit Mask Table Size"},
        // 61 list pages of 1024 bytes do not fit the 64 pages of a block.
        {61 * 1024, 128, false, "Parameter out of range: Bad Block Table Size"},
        {20, 128, true, "Image blks exceed device blks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        host.feature_set("Bad Block Table Size", c.bbt);
        host.feature_set("Bit Mask Table Size", c.mask);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        if (c.bbt == 61 * 1024)
            p.dev_blocks = p.img_blocks = 65536;
        if (c.image_large)
            p.img_blocks = p.dev_blocks + 1;
        BadBlockMgr* s = build(kRux, p, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, c.message);
        release();
    }
    host.feature_erase("Bit Mask Table Size");
    BadBlockMgr* s = build(kRux, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553,
                              "Missing parameter: Bit Mask Table Size");
    release();
}

// An image smaller than the device leaves fewer user blocks; those up to
// the table blocks get no translation and are out of the program map.
TEST_F(RuxSettings, SmallerImageDeselectsTheBlocksWithoutTranslation)
{
    host.feature_set("Bad Block Table Size", 20);
    host.feature_set("Bit Mask Table Size", 128);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.img_blocks = 1000;
    BadBlockMgr* s = build(kRux, p);
    EXPECT_FALSE(power_up(s, {{{}, {4}, {}, {}}}));
    EXPECT_TRUE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, 977));
    for (u32 b : {978u, 1001u, 1002u, 1021u})
        EXPECT_FALSE(host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b)) << b;
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(4, phys);
    EXPECT_EQ(phys[0], 4u);
    EXPECT_EQ(phys[1], 1002u);
    s->BlockNumTranslate(978, phys);
    EXPECT_EQ(phys[0], 0xFFFFFFFFu);
    s->BlockNumTranslate(1023, phys);
    EXPECT_EQ(phys[0], 1023u);
    bbm_test::ExpectHostError([&] { s->BlockNumTranslate(1024, phys); }, 40);
}

}  // namespace
