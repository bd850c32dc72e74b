// Engine behaviour the scheme steers: which pages the blank check looks at,
// erase over the scheme's blocks, the bit errors it forgives per block, and
// the data the fast path can take from it.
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

const char* KindName(const sim::FpgaKind& k)
{
    return k.version == 0x0010 ? "plain" : "sm";
}

class SchemeDriven : public KnobJob {};

// A scheme that looks at the blocks steers the blank check: a block it gives
// no page for is not checked, a socket it gives no buffer is not checked in
// that block, and the rest is checked as usual.
TEST_F(SchemeDriven, BlankCheckFollowsTheSchemesPages)
{
    for (sim::FpgaKind kind : {sim::FpgaKind::standard(), sim::FpgaKind::accelerated()}) {
        SCOPED_TRACE(KindName(kind));
        power_up(kind);
        knobs().disturb = true;
        knobs().dut_null_blk = 2;
        knobs().null_dut = 1;
        knobs().gang_null_blk = 3;
        select_only(1, {0, 1, 2, 3, 4, 5});
        // Dirt on logical block 2 of DUTs 0 and 1, and on logical block 3
        // of every socket.
        for (int i : {0, 1})
            dev(i).page_set(kLanded[i][2], 4, Filled(0x00));
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            dev(i).page_set(kLanded[i][3], 0, Filled(0x00));
        const u32 before = host().allocations_live();
        EXPECT_EQ(flash().BlankCheck(), OP_PASS);
        ExpectReports(host().miscompares(),
                      {{AlgorithmTypes::BLANKCHECK, 0x1, 2u << 12 | 4, 0xFFFF}});
        EXPECT_EQ(host().allocations_live(), before);
    }
}

// Erase over the scheme's blocks: a block that does not erase fails its
// socket with the logical block's address; the others are erased, and the
// failed socket is left alone from then on. No socket left fails the erase.
TEST_F(SchemeDriven, SchemeStyleEraseReportsAFailingBlock)
{
    power_up();
    knobs().scheme_erase = true;
    select_only(0, {0, 1, 2, 3});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 lb = 0; lb < kBlocks; ++lb)
            dev(i).page_set(kLanded[i][lb], 3, Filled(0x00));
    dev(0).page_set(5, 3, Filled(0x00));
    dev(2).faults().erase_fail_blocks.insert(kLanded[2][1]);
    EXPECT_EQ(flash().Erase(), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::ERASE);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x4);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 lb = 0; lb < kBlocks; ++lb) {
            SCOPED_TRACE(testing::Message() << "DUT " << i << " logical " << lb);
            if (i == 2 && lb >= 1)
                EXPECT_EQ(page(i, kLanded[i][lb], 3), Filled(0x00));
            else
                EXPECT_TRUE(dev(i).page_erased(kLanded[i][lb], 3));
        }
    // Only the scheme's blocks were erased: a block no logical block lands
    // on keeps its data.
    EXPECT_EQ(page(0, 5, 3), Filled(0x00));

    power_up();
    knobs().scheme_erase = true;
    select_only(0, {0, 1, 2, 3});
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        dev(i).faults().erase_fail_blocks.insert(kLanded[i][2]);
    EXPECT_EQ(flash().Erase(), OP_ERASE_FAIL);
    EXPECT_FALSE(host().socket_left());
}

// The scheme's per-block allowances on the accelerated path: the bit errors
// of a block's pages count against the block's budget, so a page within the
// page allowance fails once the block has used up its budget; a lower
// per-sector answer lowers the page allowance. The plain path cannot count
// per block and refuses such a scheme.
TEST_F(SchemeDriven, BitErrorBudgetPerBlock)
{
    m_features = {{"Error bits allowed in one page", 4}};
    power_up(sim::FpgaKind::accelerated());
    knobs().budget_blk = 1;
    knobs().per_block = 3;
    knobs().per_sector = 4;
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    // DUT 1: 2 + 2 bits in logical block 1 (over its budget of 3); DUT 3:
    // 2 bits there (within); DUT 0: 3 bits in block 2 (no budget).
    dev(1).faults().read_flips_pages[{kLanded[1][1], 5}] = 2;
    dev(1).faults().read_flips_pages[{kLanded[1][1], 6}] = 2;
    dev(3).faults().read_flips_pages[{kLanded[3][1], 6}] = 2;
    dev(0).faults().read_flips_pages[{kLanded[0][2], 9}] = 3;
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12 | 6);

    // A per-sector answer of 1 for block 1: two bits on a page fail.
    power_up(sim::FpgaKind::accelerated());
    knobs().per_block = -1;
    knobs().per_sector = 1;
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    dev(3).faults().read_flips_pages[{kLanded[3][1], 6}] = 2;
    dev(0).faults().read_flips_pages[{kLanded[0][2], 9}] = 2;
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x8);
    EXPECT_EQ(host().miscompares()[0].address, 1u << 12 | 6);

    power_up();
    knobs().per_block = 3;
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    try {
        paging().Verify(m_window);
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, "TotallyErrorBitsAllowedInBlock not supported on HVA");
    }
}

// The fast path streams the image itself, so it can only take pages the
// scheme leaves where they are in the window: a scheme handing a copy from
// elsewhere is refused with nothing left allocated. The same scheme runs
// on the state-machine path.
TEST_F(SchemeDriven, FastPathRefusesPagesFromOutsideTheWindow)
{
    power_up(sim::FpgaKind::fast(2));
    knobs().copy_blk = 2;
    m_window.data_src = IMG_SRC_MASS_STORAGE;
    m_window.stream_offset = 0;
    const u32 before = host().allocations_live();
    try {
        paging().Program(m_window);
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "buf_p != data_pp[0]");
    }
    EXPECT_EQ(host().allocations_live(), before);
    // The blocks before it went through the stream.
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(page(i, kLanded[i][1], 63), image_page(1, 63)) << "DUT " << i;

    power_up(sim::FpgaKind::accelerated());
    knobs().copy_blk = 2;
    EXPECT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(page(i, kLanded[i][2], 17), image_page(2, 17)) << "DUT " << i;
}

}  // namespace
}  // namespace hooks_test
