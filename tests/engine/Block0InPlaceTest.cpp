// "Skip with Check image ECC" (0xFE): logical block 0 always goes to
// physical block 0, and a bad block 0 fails no socket at power-up (the
// target checks that block's image by its ECC). What block 0 does not take
// is reported by program or verify on that socket, as for any block.
#include <gtest/gtest.h>

#include <string>

#include "tests/engine/KnobScheme.h"

namespace hooks_test {
namespace {

constexpr u32 kCheckImageEcc = 0xFE;
// Block 0 bad on DUT 3; there logical 1-3 land on 2, 4 and 5.
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad0 = {{{}, {2}, {}, {0, 3}}};
const u32 kLanded0[MAX_SOCKET_NUM][kBlocks] = {
    {0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 2, 3}, {0, 2, 4, 5}};

class Block0InPlace : public KnobJob {
protected:
    void power_up0()
    {
        power_up(sim::FpgaKind::standard(), kCheckImageEcc, kBad0);
        EXPECT_EQ(host().failed_dut_mask(), 0u);
        for (const std::string& line : host().event_log())
            EXPECT_EQ(line.find("Block 0 is bad"), std::string::npos) << line;
    }
    void expect_image_on(int dut)
    {
        for (u32 lb = 0; lb < kBlocks; ++lb)
            for (u32 pg : {0u, 1u, 63u})
                ASSERT_EQ(page(dut, kLanded0[dut][lb], pg), image_page(lb, pg))
                    << "DUT " << dut << " logical " << lb << " page " << pg;
    }
};

// Erased first (over the scheme's blocks, block 0 included), block 0 takes
// the image on every socket.
TEST_F(Block0InPlace, ErasedBadBlock0TakesTheImage)
{
    power_up0();
    select_only(0, {0, 1, 2, 3});
    EXPECT_EQ(flash().Erase(), OP_PASS);
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        expect_image_on(i);
    EXPECT_TRUE(dev(3).page_erased(1, 0));
}

// Block 0 that keeps its factory mark does not hold the image: verify fails
// that socket at block 0; one whose program fails is failed by program.
// The other sockets pass.
TEST_F(Block0InPlace, Block0ThatDoesNotTakeTheDataIsReported)
{
    power_up0();
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host().miscompares()[0].address, 0u);
    for (int i = 0; i < 3; ++i)
        expect_image_on(i);

    power_up0();
    dev(3).faults().program_fail_blocks.insert(0);
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host().miscompares()[0].address >> 12, 0u);
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    EXPECT_EQ(host().miscompares().size(), 1u);
    for (int i = 0; i < 3; ++i)
        expect_image_on(i);
}

}  // namespace
}  // namespace hooks_test
