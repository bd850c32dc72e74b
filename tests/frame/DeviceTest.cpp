// The device definition records and the algorithm AlgoCreate builds.
#include "FlashAlg"
#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "tests/frame/FrameFixture.h"

namespace frametest {
namespace {

const DEVPARMS& Parms() { return HYN_H27U1G8F2BTR_J207_TSOP48_DevParms; }

TEST(DeviceDef, Parameters)
{
    const DEVPARMS& p = Parms();
    EXPECT_EQ(p.host_w00, 1u);
    EXPECT_EQ(p.adapter_num, ADAPTER_J207);
    EXPECT_EQ(p.host_h08, 0x6400);
    EXPECT_EQ(p.mfr_id, 0xAD);
    EXPECT_EQ(p.dev_id, 0xF1);
    EXPECT_EQ(p.data_width, 8);
    EXPECT_EQ(p.page_bytes, 2112);
    EXPECT_EQ(p.num_sectors, 1024u);
    EXPECT_EQ(p.num_pins, 48);
    EXPECT_EQ(p.supply_a, 330);
    EXPECT_EQ(p.supply_b, 800);
    EXPECT_EQ(p.supply_c, 300);
    EXPECT_EQ(p.erase_polls, 10000u);
    EXPECT_EQ(p.prog_polls, 800u);
    EXPECT_EQ(p.host_w2c, 3u);
    EXPECT_EQ(p.bbmark_pos, 0x8000u);  // bit 15: offset 0 given
    EXPECT_EQ(p.nand_flags, NAND_READ_CONFIRM);
    EXPECT_EQ(p.reset_flags, RESET_BEFORE_PROGRAM);
    EXPECT_EQ(p.ctrl_flags, 0u);

    const StdNandParamsPins& g = HYN_H27U1G8F2BTR_J207_TSOP48_Params;
    EXPECT_EQ(g.DevBlocks, 1024u);
    EXPECT_EQ(g.UserBlocks, 1024u);
    EXPECT_EQ(g.PagesPerBlock, 64u);
    EXPECT_EQ(g.BlkBadMax, 20u);
    EXPECT_EQ(g.PageMainSize, 2048u);
    EXPECT_EQ(g.PageSpareSize, 64u);
    EXPECT_EQ(g.AleStyle, 2u);
    EXPECT_EQ(g.read_timeout, 3000u);
    EXPECT_EQ(g.reset_timeout, 5000u);
    EXPECT_EQ(g.pinWE, 166u);
    EXPECT_EQ(g.pinOE, 167u);
    EXPECT_EQ(g.pinALE, 165u);
    EXPECT_EQ(g.pinCLE, 164u);
    EXPECT_EQ(g.pinCE, 8u);
    EXPECT_EQ(g.pinSE, 169u);
    EXPECT_EQ(g.BBSchemeSFName, nullptr);
    EXPECT_EQ(g.SectorOffset, 0u);
    EXPECT_EQ(g.SmWaitStates, 0);
}

TEST(DeviceDef, PinsAndSectors)
{
    const struct {
        int pkg;
        u32 pin, type;
    } pins[] = {{1, 31, 0},  {6, 31, 0},   {7, 15, 1},   {8, 167, 4},  {9, 0x100A0, 1},
                {10, 31, 0}, {12, 1, 10},  {13, 3, 11},  {16, 164, 1}, {17, 165, 1},
                {18, 166, 4}, {19, 12, 1}, {20, 31, 0},  {29, 32, 4},  {32, 35, 4},
                {33, 31, 0}, {36, 3, 11},  {37, 1, 10},  {38, 31, 0},  {41, 36, 4},
                {44, 39, 4}, {45, 31, 0},  {48, 31, 0}};
    for (const auto& c : pins) {
        EXPECT_EQ(HYN_H27U1G8F2BTR_J207_TSOP48_DevPins[c.pkg - 1].pin, c.pin) << "pin " << c.pkg;
        EXPECT_EQ(HYN_H27U1G8F2BTR_J207_TSOP48_DevPins[c.pkg - 1].pin_type, c.type)
            << "pin " << c.pkg;
    }
    int nc = 0;
    for (const DEVPINS& p : HYN_H27U1G8F2BTR_J207_TSOP48_DevPins)
        nc += p.pin == PIN_NC;
    EXPECT_EQ(nc, 29);

    const DEVSECTORS* s = HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors;
    EXPECT_EQ(s[0].beg_addr, 0u);
    EXPECT_EQ(s[0].end_addr, 0x20FFFu);
    EXPECT_EQ(s[1].beg_addr, 0x21000u);
    EXPECT_EQ(s[1023].beg_addr, 1023u * 0x21000u);
    EXPECT_EQ(s[1023].end_addr, 138412031u);
}

class DeviceCreate : public FrameTest {};

TEST_F(DeviceCreate, AlgoCreateBuildsTheEngineInThePool)
{
    ZelAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    EXPECT_EQ(pPSCurPtrNum, 1u);
    EXPECT_EQ(alg->AlgoTypeGet() & 0xFFFF, 5u);
    EXPECT_EQ(alg->GetDevParms(), &HYN_H27U1G8F2BTR_J207_TSOP48_DevParms);
    EXPECT_EQ(alg->GetDevPins(), HYN_H27U1G8F2BTR_J207_TSOP48_DevPins);
    FlashAlg* flash = static_cast<FlashAlg*>(alg);
    EXPECT_EQ(flash->GetNumSectors(), 1024u);
    EXPECT_EQ(flash->GetDevSectors(), HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors);
    // The algorithm view, not the object's start, which is in the pool.
    EXPECT_EQ(dynamic_cast<void*>(alg), static_cast<void*>(PsHeapBuff));
    EXPECT_NE(static_cast<void*>(alg), static_cast<void*>(PsHeapBuff));
    ZelAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(pPSCurPtrNum, 0u);
}

TEST_F(DeviceCreate, NullWhenThePoolIsFull)
{
    for (u32 i = 0; i < LM_Phapi::POOL_MAX_BUFFERS; ++i)
        LM_Phapi::AlignedBufGet(1);
    EXPECT_EQ(AlgoCreate(), nullptr);
    EXPECT_EQ(pPSCurPtrNum, LM_Phapi::POOL_MAX_BUFFERS);
}

}  // namespace
}  // namespace frametest
