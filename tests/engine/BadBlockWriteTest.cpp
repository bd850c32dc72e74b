// The engine's writes into bad blocks on the first program after a power-up
// (zero fills, the fixed mark pattern), each on the sockets where the block
// is bad only, and the re-reading of the marks with an erase.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/KnobScheme.h"

namespace hooks_test {
namespace {

using engine_test::ExpectReports;

std::vector<u8> Filled(u8 v)
{
    return std::vector<u8>(kPageBytes, v);
}

class BadBlockWrite : public KnobJob {
protected:
    void expect_image_on(int dut)
    {
        for (u32 lb = 0; lb < kBlocks; ++lb)
            for (u32 pg : {0u, 1u, 63u})
                ASSERT_EQ(page(dut, kLanded[dut][lb], pg), image_page(lb, pg))
                    << "DUT " << dut << " logical " << lb << " page " << pg;
    }
    // Data on page 5 of every bad block, so an erase shows.
    void dirty_bad_blocks()
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : kBad[i])
                dev(i).page_set(b, 5, Filled(0x3C));
    }
};

// Pages 0 and 1 of each bad block become all zeros, main and spare, on the
// sockets where it is bad; the same block on the other sockets gets only
// what the image puts there. Asked by the setting or by the scheme; a
// scheme that wants the block erased first has it erased.
TEST_F(BadBlockWrite, ZerosGoIntoBadBlocksOnlyWhereTheyAreBad)
{
    struct Case {
        const char* what;
        bool setting, scheme, erase_first;
    } cases[] = {{"setting", true, false, false},
                 {"scheme", false, true, false},
                 {"scheme, erased first", false, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_features.clear();
        if (c.setting)
            m_features.push_back({"Fill bad block with zero", 1});
        power_up();
        knobs().fill_zeros = c.scheme;
        knobs().erase_before_fill = c.erase_first;
        dirty_bad_blocks();
        ASSERT_EQ(paging().Program(m_window), OP_PASS);
        EXPECT_EQ(paging().Verify(m_window), OP_PASS);
        EXPECT_TRUE(host().miscompares().empty());
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            expect_image_on(i);
            for (u32 b : kBad[i]) {
                SCOPED_TRACE(testing::Message() << "DUT " << i << " block " << b);
                EXPECT_EQ(page(i, b, 0), Filled(0x00));
                EXPECT_EQ(page(i, b, 1), Filled(0x00));
                EXPECT_TRUE(dev(i).page_erased(b, 2));
                if (c.erase_first)
                    EXPECT_TRUE(dev(i).page_erased(b, 5));
                else
                    EXPECT_EQ(page(i, b, 5), Filled(0x3C));
            }
        }
        // Block 3 is bad on DUT 3 only: the others hold image or nothing.
        EXPECT_EQ(page(0, 3, 0), image_page(2, 0));
        EXPECT_EQ(page(2, 3, 0), image_page(3, 0));
        // A second program of the same power-up fills nothing again.
        dev(1).page_set(2, 0, Filled(0xFF));
        ASSERT_EQ(paging().Program(m_window), OP_PASS);
        EXPECT_EQ(page(1, 2, 0), Filled(0xFF));
    }
}

// A scheme that asks for the fixed mark pattern gets it in every page of
// every bad block on the sockets where it is bad: byte 5 of each 16-byte
// quarter of the spare area 0x00, every other byte as it was. The engine
// asks the scheme, whatever ID the scheme has; "Skip_Galdruss" asks.
TEST_F(BadBlockWrite, MarkPatternGoesWhereTheSchemeAsks)
{
    std::vector<u8> pattern = Filled(0xFF);
    for (u32 at : {2053u, 2069u, 2085u, 2101u})
        pattern[at] = 0x00;
    std::vector<u8> marked = pattern;  // page 0 and 1 keep the factory mark
    marked[2048] = 0x00;

    power_up();
    knobs().mark_pattern = true;
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        expect_image_on(i);
        for (u32 b : kBad[i]) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " block " << b);
            EXPECT_EQ(page(i, b, 0), marked);
            EXPECT_EQ(page(i, b, 1), marked);
            EXPECT_EQ(page(i, b, 2), pattern);
            EXPECT_EQ(page(i, b, 63), pattern);
        }
    }

    // Without the hook nothing goes into a bad block.
    knobs().mark_pattern = false;
    power_up();
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_TRUE(dev(1).page_erased(2, 2));

    // Galdruss: blocks 0-9 must be good, so its bad blocks lie beyond.
    power_up(sim::FpgaKind::standard(), 0x58, {{{}, {12}, {}, {15, 16}}});
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_EQ(page(1, 12, 7), pattern);
    EXPECT_EQ(page(3, 16, 63), pattern);
    EXPECT_TRUE(dev(0).page_erased(12, 7));
    EXPECT_TRUE(dev(3).page_erased(12, 7));
}

// SetBadBlockMarks (a service no job calls): the marks are read again, a
// mark that appeared since the power-up counts, the scheme hears of every
// bad block, and the device is erased with the bad blocks kept.
TEST_F(BadBlockWrite, SetBadBlockMarksRereadsReportsAndErases)
{
    power_up();
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    dev(2).mark_bad(6);
    knobs().reports.clear();
    m_engine->SetBadBlockMarks();
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    EXPECT_EQ(info[1], 0x9);
    EXPECT_EQ(info[2], 0x2);
    EXPECT_EQ(info[3], 0x8);
    EXPECT_EQ(info[6], 0x4);
    u32 others = 0;
    for (u32 b = 0; b < 1024; ++b)
        others += (b < 1 || b > 3) && b != 6 && info[b] != 0;
    EXPECT_EQ(others, 0u);
    const std::vector<std::string> reports = {"0x9:1", "0x2:2", "0x8:3", "0x4:6"};
    EXPECT_EQ(knobs().reports, reports);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 lb = 0; lb < kBlocks; ++lb)
            EXPECT_TRUE(dev(i).page_erased(kLanded[i][lb], 0)) << "DUT " << i;
        for (u32 b : kBad[i])
            EXPECT_EQ(page(i, b, 0)[2048], 0x00) << "DUT " << i << " block " << b;
    }
    EXPECT_EQ(page(2, 6, 0)[2048], 0x00);
}

}  // namespace
}  // namespace hooks_test
