// The read-back window: which chip blocks a read job stores where.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/kit/SchemeJob.h"
#include "tests/kit/SkipScheme.h"

namespace {

using bbm_test::ExpectHostError;
using skip_test::BadLists;
using skip_test::SchemeJob;
using skip_test::SkipSchemeTest;

const u32 kReadBack = 0x8C;

class ReadBackTest : public SkipSchemeTest {
protected:
    // Per image block of the window: the chip block it holds on socket i,
    // or -1 when read leaves its pages out.
    std::vector<long> read_job(BadBlockMgr* s, const BadLists& bad, int socket) {
        power_up(s, bad);
        std::vector<long> got;
        for (u32 lb = 0; lb < s->NumBlocksReadGet(); ++lb) {
            u32 phys[MAX_SOCKET_NUM];
            s->BlockNumTranslate(lb, phys);
            u8* dst = nullptr;
            s->PageDataGetRead(lb, 0, dst, m_window);
            if (dst != nullptr) {
                EXPECT_EQ(dst, image_page(lb, 0)) << "block " << lb;
            }
            got.push_back(dst ? static_cast<long>(phys[socket]) : -1);
        }
        return got;
    }
};

TEST_F(ReadBackTest, WindowLandsInPlaceOrMovedDown) {
    struct Case {
        const char* what;
        bool move;
        u32 from, total;
        bool total_given;
        u32 count;                  // NumBlocksReadGet
        std::vector<long> blocks;   // chip block per image block 96..103 (in place) or 0..7
    } cases[] = {
        {"in place", false, 100, 5, true, 110, {-1, -1, -1, -1, 100, -1, 102, 103}},
        {"moved", true, 100, 5, true, 5, {100, -1, 102, 103, 104}},
        {"moved, total 0", true, 100, 0, true, 10, {100, -1, 102, 103, 104, 105, 106, 107}},
        {"moved, no total", true, 104, 0, false, 6, {104, 105, 106, 107, 108, 109}},
        // A start beyond the device falls back to 0.
        {"from beyond", false, 2000, 0, false, 110, {96, 97, 98, 99, 100, -1, 102, 103}},
    };
    // A device of 110 blocks and an image of 110 blocks keeps the job small.
    image_make(110);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.feature_set("BBM RB: Move Read Blocks", c.move);
        host.feature_set("BBM RB: Read Chip Blocks From", c.from);
        if (c.total_given)
            host.feature_set("BBM RB: Total Read Blocks", c.total);
        else
            host.feature_erase("BBM RB: Total Read Blocks");
        BadBlockMgr::BB_SCHEME_PARAMS p = small_params(110);
        p.dev_blocks = 110;
        BadBlockMgr* s = build(kReadBack, p);
        EXPECT_FALSE(s->HasSpecialBBmark());
        // Chip block 101 is bad on socket index 2.
        const std::vector<long> got = read_job(s, {{{}, {}, {101}, {}}}, 0);
        ASSERT_EQ(got.size(), c.count);
        const u32 first = c.move ? 0 : 96;
        for (u32 i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(got[first + i], c.blocks[i]) << "image block " << first + i;
        // The socket that lists chip block 101 reads block 0 in its place.
        const u32 from = c.from < 110 ? c.from : 0;
        if (!c.move || from <= 101) {
            u32 phys[MAX_SOCKET_NUM];
            s->BlockNumTranslate(c.move ? 101 - from : 101, phys);
            EXPECT_EQ(phys[0], 101u);
            EXPECT_EQ(phys[2], 0u);
        }
        release();
    }
}

TEST_F(ReadBackTest, BadBlocksAreLeftOutUnlessAskedFor) {
    image_make(8);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
    BadBlockMgr* s = build(kReadBack, p);
    const BadLists bad = {{{2}, {}, {5, 6}, {}}};
    std::vector<long> got = read_job(s, bad, 0);
    EXPECT_EQ(got, (std::vector<long>{0, 1, -1, 3, 4, -1, -1, 7}));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[0], 5u);
    EXPECT_EQ(phys[2], 0u);
    // No bad-block check fails a socket, however many bad blocks.
    EXPECT_EQ(host.failed_dut_mask(), 0);
    // Program and verify see the same window.
    BadBlockMgr::DATA_MODE_E mode;
    u8* data[MAX_SOCKET_NUM];
    s->PageDataGet(6, 3, mode, data, m_window);
    EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_GANG);
    EXPECT_EQ(data[0], nullptr);
    s->PageDataGet(7, 3, mode, data, m_window);
    EXPECT_EQ(data[3], image_page(7, 3));
    release();

    host.feature_set("BBM RB: Read Bad Blocks", 1);
    s = build(kReadBack, p);
    got = read_job(s, bad, 2);
    EXPECT_EQ(got, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ReadBackTest, PagesOutsideTheWindowAreError40) {
    image_make(4);
    BadBlockMgr::BB_SCHEME_PARAMS p = small_params(8);
    BadBlockMgr* s = build(kReadBack, p);
    power_up(s, {});
    u8* dst = nullptr;
    s->PageDataGetRead(3, 63, dst, m_window);
    EXPECT_EQ(dst, image_page(3, 63));
    ExpectHostError([&] { s->PageDataGetRead(4, 0, dst, m_window); }, 40);
    // A window that starts at block 2 has no room for block 1.
    ImagePageInfo later = m_window;
    later.img_offset_lo = 2 * kPages * kPageBytes;
    s->PageDataGetRead(2, 0, dst, later);
    EXPECT_EQ(dst, m_image.data());
    ExpectHostError([&] { s->PageDataGetRead(1, 63, dst, later); }, 40);
}

TEST_F(ReadBackTest, MarkStyleBuildsTheMarkArray) {
    host.feature_set("BBM RB: BB Mark Style", 3);
    host.feature_set("BBM RB: BB Mark Location", 5);
    BadBlockMgr* s = build(kReadBack);
    EXPECT_TRUE(s->HasSpecialBBmark());
    const u16* codes = s->GetSpecialBBmark();
    ASSERT_NE(codes, nullptr);
    for (u32 n = 0; n <= 64; ++n)
        EXPECT_EQ(codes[n], n < 5 ? 0 : n == 5 ? 3 : 15) << n;
    EXPECT_NE(std::find(host.event_log().begin(), host.event_log().end(),
                        "BB mark located at #5th of spare area, style is 0x3\n"),
              host.event_log().end());
    release();

    struct Case {
        u32 style;
        bool location_given;
        u32 location;
        const char* error;
    } cases[] = {{3, false, 0, "'BBM RB: BB Mark Location' missed"},
                 {3, true, 64, "'BBM RB: BB Mark Location' has bad value"},
                 {9, true, 5, "'BBM RB: BB Mark Style' has bad value"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        host.feature_set("BBM RB: BB Mark Style", c.style);
        if (c.location_given)
            host.feature_set("BBM RB: BB Mark Location", c.location);
        else
            host.feature_erase("BBM RB: BB Mark Location");
        s = build(kReadBack, false);
        ExpectHostError([&] { s->Initialize(); }, 553, c.error);
        release();
    }
    EXPECT_EQ(host.allocations_live(), 0u);
}

// A read job with the read-back window: each chip block of the window lands
// in the image in place or moved down to block 0; bad blocks stay out.
TEST_F(SchemeJob, ReadBackWindowFillsTheImage)
{
    struct Case {
        bool move;
        std::vector<long> chip;  // chip block per image block 0..9, -1 = left alone
    } cases[] = {{false, {-1, -1, -1, -1, 4, 5, -1, 7, 8, -1}},
                 {true, {4, 5, -1, 7, 8, -1, -1, -1, -1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move ? "moved" : "in place");
        // Every device holds the same data, block 6 is bad on DUT 2.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b = 0; b < 10; ++b)
                for (u32 pg = 0; pg < kPages; ++pg) {
                    std::vector<u8> raw(kPageBytes, static_cast<u8>(b * 16 + pg));
                    std::fill(raw.begin() + 2048, raw.end(), 0xFF);
                    dev(i).page_set(b, pg, raw);
                }
        dev(2).mark_bad(6);
        host().feature_set("BBM RB: Move Read Blocks", c.move);
        host().feature_set("BBM RB: Read Chip Blocks From", 4);
        host().feature_set("BBM RB: Total Read Blocks", 5);
        power_up(0x8C);
        image_make(10);
        std::fill(m_image.begin(), m_image.end(), 0x11);
        EXPECT_EQ(read(), OP_PASS);
        for (u32 b = 0; b < 10; ++b) {
            for (u32 pg : {0u, 63u}) {
                const std::vector<u8> got = image_page(b, pg);
                if (c.chip[b] < 0) {
                    EXPECT_EQ(got, std::vector<u8>(kPageBytes, 0x11)) << "image block " << b;
                } else {
                    EXPECT_EQ(got, page(0, static_cast<u32>(c.chip[b]), pg)) << "image block " << b;
                }
            }
        }
        EXPECT_TRUE(host().miscompares().empty());
        m_alg->PowerDown();
        m_module.destroy();
        m_module.unload();
    }
}

}  // namespace
