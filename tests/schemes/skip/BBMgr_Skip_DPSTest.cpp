// "Skip with DPS": the four header blocks on each device's four highest good
// blocks, their page 0 patched to that socket's bad blocks, with fresh sector
// codes; the other blocks skip upward from block 0.
#include <gtest/gtest.h>

#include <algorithm>

#include "schemes/skip/SkipSectorEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeneratedJob.h"

namespace {

using namespace generated_test;

const u32 kDps = 0x54;

// Page offsets of the 16 table entries.
u32 EntryAt(u32 j)
{
    const u32 d = j < 15 ? 104 + 48 * j : 824;
    return d + 16 * (d / 512);
}

// The header fields of a page: block reference, bad-block count, table.
struct Header {
    u32 ref, count;
    std::array<u32, 16> entry;
};

void HeaderPut(u8* pg, const Header& h)
{
    PutLe32(pg + 52, h.ref);
    PutLe32(pg + 68, h.count);
    for (u32 j = 0; j < 16; ++j)
        PutLe32(pg + EntryAt(j), h.entry[j]);
}

// Content A: the run 10, 20, 30 ends at the 5 that follows.
const Header kA = {100, 0, {{10, 20, 30, 5, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 1019}}};
// Content B: entries 0-14 ascending; only 0-13 form the run.
Header Ascending(u32 ref, u32 count, u32 add_low, u32 add_high_from5, u32 e15)
{
    Header h = {ref, count, {}};
    for (u32 j = 0; j < 15; ++j)
        h.entry[j] = 100 + 10 * j + (j < 14 ? add_low + (j >= 5 ? add_high_from5 : 0) : 0);
    h.entry[15] = e15;
    return h;
}

class DpsJob : public GeneratedJob {
protected:
    static void MarkBad(sim::NandDevice& d, u32 blk) {
        // The scheme's marks are spare bytes 0 and 53, both must be set.
        d.mark_bad(blk, {{0, 0, 0x00}, {0, 53, 0x00}, {1, 0, 0x00}, {1, 53, 0x00}});
    }
};

TEST_F(DpsJob, HeaderBlocksOnTheHighestGoodBlocksPatchedPerSocket)
{
    const Lists bad = {{{}, {1023}, {5, 15, 150}, {2, 1020, 1023}}};
    for (int i = 0; i < 4; ++i)
        for (u32 b : bad[i])
            MarkBad(dev(i), b);
    power_up(kDps);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    EXPECT_EQ(scheme()->NumBlocksProgGet(), 1004u);
    EXPECT_EQ(scheme()->NumBlocksReadGet(), 1000u);

    const u32 landing[4][4] = {
        {1020, 1021, 1022, 1023}, {1019, 1020, 1021, 1022}, {1020, 1021, 1022, 1023}, {1018, 1019, 1021, 1022}};
    const Header a[4] = {
        kA,
        {100, 1, {{10, 20, 30, 5, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 1018}}},
        {102, 3, {{11, 22, 32, 5, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 1019}}},
        {101, 3, {{11, 21, 31, 5, 204, 205, 206, 207, 208, 209, 210, 211, 212, 213, 214, 1017}}},
    };
    const Header b[4] = {Ascending(500, 0, 0, 0, 600), Ascending(500, 1, 0, 0, 599),
                         Ascending(503, 3, 2, 1, 600), Ascending(501, 3, 1, 0, 598)};

    // The image: logical 0-5, then the header blocks 1000-1003.
    window_make(1000, 4);
    for (u32 lb = 1000; lb < 1004; ++lb)
        HeaderPut(window_page_p(lb, 0), lb == 1001 ? Ascending(500, 0, 0, 0, 600) : kA);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 4; ++i) {
        for (u32 k = 0; k < 4; ++k) {
            ExpectBlock(i, 1000 + k, landing[i][k], [&](u32 lb, u32 pg, Bytes& want) {
                if (pg != 0)
                    return false;
                want = window_page(lb, 0);
                HeaderPut(want.data(), lb == 1001 ? b[i] : a[i]);
                for (u32 s = 0; s < 4; ++s)
                    make_ecc_256word(&want[528 * s], &want[528 * s + 518]);
                return true;
            });
        }
    }

    window_make(0, 6);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    for (int i = 0; i < 4; ++i) {
        for (u32 lb = 0, pb = 0; lb < 6; ++lb, ++pb) {
            while (std::count(bad[i].begin(), bad[i].end(), pb))
                ++pb;
            ExpectBlock(i, lb, pb, [](u32, u32, Bytes&) { return false; });
        }
    }
    EXPECT_TRUE(host().miscompares().empty());
    m_alg->PowerDown();
}

class DpsScheme : public bbm_test::SchemeTest {};

TEST_F(DpsScheme, RefusesWhatTheHeaderCannotHold)
{
    BadBlockMgr::BB_SCHEME_PARAMS wide = params();
    wide.bus_width = 16;
    wide.page_size = 1024;
    wide.spare_size = 32;
    BadBlockMgr* s = build(kDps, wide, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553,
                              "device data width specified niether 16 nor 8!?");
    release();

    // Three image blocks leave no room for four header blocks.
    BadBlockMgr::BB_SCHEME_PARAMS small = params();
    small.img_blocks = 3;
    s = build(kDps, small, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 552);
    release();

    host.malloc_refuse_after(1);  // the mark array, then nothing
    s = build(kDps, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 553, "Allocation of DPS Failed.");
    host.malloc_allow();
}

}  // namespace
