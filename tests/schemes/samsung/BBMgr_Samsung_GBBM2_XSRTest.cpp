// "Samsung GBBM2 XSR": a whole job on the 16-bit geometry it needs, the
// control pages and the "PARTI" partition page with their sector codes in
// the spare bytes, and the socket with too many bad blocks failed alone.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmJob.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// Sector j of a composed page gets the code of its 512 bytes taken as
// 16-bit halves of 4-byte groups exchanged: E1 E0 (byte 11) E2 at chunk
// bytes 8-11.
Bytes WithSectorCodes(Bytes page)
{
    for (int j = 0; j < 4; ++j) {
        Bytes x(512);
        for (int k = 0; k < 512; k += 4) {
            x[k] = page[512 * j + k + 2];
            x[k + 1] = page[512 * j + k + 3];
            x[k + 2] = page[512 * j + k];
            x[k + 3] = page[512 * j + k + 1];
        }
        const Bytes e = GenM(x);
        u8* c = &page[2048 + 16 * j];
        c[8] = e[1];
        c[9] = e[0];
        c[10] = c[11];
        c[11] = e[2];
    }
    return page;
}

TEST_F(GbbmJob, Gbbm2XsrOnSixteenBitPages)
{
    geometry_use(kit_test::Geometry("x16"));
    LayoutSet(host(), kLayout);
    const std::vector<Part> parts = {{0x7, 0x1, 0x0, 0x30}, {0x8, 0x2, 0x30, 0x100}};
    PartitionsSet(host(), parts);
    host().feature_set("Partition Table Format start size", 0);
    factory_bad(kBad3);
    window_make(0, 17);
    power_up(0x106);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    const Bytes chunk = Swap16(LargeChunk());
    Bytes m(512, 0xFF);
    m[4] = 0x01;
    m[5] = 0xF8;
    m[6] = 0x00;
    m[7] = 0x00;
    Bytes mChunk(16, 0xFF);
    mChunk[4] = 0xFE;
    Bytes parti = Partitions(std::string("PARTI\0\0\0", 8).c_str(), parts);
    std::memcpy(parti.data(), "PARTI\0\0\0", 8);
    std::fill(parti.begin() + 16 + 16 * parts.size(), parti.end(), 0x00);
    parti = Swap16(parti);
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLanding3[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        ExpectBlocks(i, l, 0, 13, 990, used);
        const Bytes upcb = Swap16(Header("ULOCKPCH", l.ctl[1]));
        const Bytes lpcb = Swap16(Header("LOCKPCHD", l.ctl[2]));
        const Bytes m3 = Swap16(Map(l.unlocked_map)), m4 = Swap16(Map(l.locked_map, 0x00));
        EXPECT_EQ(
            dev_page(i, l.ctl[0], 0),
            WithSectorCodes(Composed({upcb, upcb, m, m}, false, {chunk, chunk, mChunk, mChunk})));
        EXPECT_EQ(dev_page(i, l.ctl[0], 1),
                  WithSectorCodes(Composed({m3, m3, HeaderOf(m3), HeaderOf(m3)}, false,
                                           {chunk, chunk, chunk, chunk})));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  WithSectorCodes(
                      Composed({lpcb, lpcb, parti, parti}, false, {chunk, chunk, chunk, chunk})));
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  WithSectorCodes(Composed({m4, m4, HeaderOf(m4), HeaderOf(m4)}, false,
                                           {chunk, chunk, chunk, chunk})));
        ExpectBlank(i, l.ctl[0], 2);
        ExpectBlank(i, l.ctl[1]);
        ExpectBlank(i, l.ctl[2], 2);
        ExpectErased(i, 0, 1023, used);
    }
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    for (u32 blk : {14u, 16u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
}

}  // namespace
