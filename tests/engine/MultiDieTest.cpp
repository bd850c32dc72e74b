// Devices of two dies, each die behind its own chip-enable pin: the die
// table form of the engine on a test device definition (two dies of 64
// blocks of the H27U1G8F2BTR's geometry, the second with its own device
// ID), four sockets whose bad blocks differ per socket and per die, and a
// window of logical blocks that the Skip scheme puts across the die boundary
// at a different place on each socket. Every job runs on the plain, the
// accelerated and the fast FPGA and is checked on both dies of each device.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "platform/RegisterBus.h"
#include "sim/FpgaMap.h"
#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kDieBlocks = 64;
constexpr u32 kBlocks = 2 * kDieBlocks;
constexpr u32 kPageBytes = 2112;
constexpr u32 kBlockBytes = 64 * kPageBytes;
// The second die's chip enable: a host pin of its own (line A1).
constexpr u32 kDie1Ce = 161;
constexpr u16 kDie1Id = 0xDA;

// The window: logical blocks 58-65.
constexpr u32 kFirst = 58;
constexpr u32 kCount = 8;

// Factory bad blocks, device block numbers (die 1 starts at 64). Under Skip
// logical block 62 lies on die 1 only on DUT 3, logical 63 on DUTs 0, 1 and
// 3, logical 64 on all four.
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{1, 66}, {62}, {64}, {60, 61, 65}}};

enum class Path { Plain, Sm, Fast };
const char* Name(Path p)
{
    const char* names[] = {"plain", "accelerated", "fast"};
    return names[static_cast<int>(p)];
}

class MultiDie : public EngineJob, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        EngineJob::SetUp();
        m_parms = HYN_H27U1G8F2BTR_J207_TSOP48_DevParms;
        m_parms.num_sectors = kBlocks;
        m_parms.ctrl_flags = (1u << CTRL_DIES_SHIFT) | SUBTRACT_STARTBLK;
        m_params = HYN_H27U1G8F2BTR_J207_TSOP48_Params;
        m_params.DevBlocks = kBlocks;
        m_params.UserBlocks = kBlocks;
        m_dies[0] = {0xF1, PIN_CE, 0, kDieBlocks - 1};
        m_dies[1] = {kDie1Id, kDie1Ce, kDieBlocks, kBlocks - 1};

        Path path = GetParam();
        rebuild(path == Path::Plain ? sim::FpgaKind::standard()
                : path == Path::Sm  ? sim::FpgaKind::accelerated()
                                    : sim::FpgaKind::fast(2));
        sim::NandParams die0 = sim::NandParams::H27U1G8F2BTR();
        die0.geo.blocks = kDieBlocks;
        sim::NandParams die1 = die0;
        die1.id[1] = static_cast<u8>(kDie1Id);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            prog().socket_fill(i, die0);
            prog().die_add(i, die1, kDie1Ce);
            for (u32 b : kBad[i])
                die_of(i, b).mark_bad(b % kDieBlocks);
        }
    }
    void TearDown() override
    {
        if (m_alg)
            ZelAlgorithm::AlgorithmDestruct(m_alg);
        m_alg = nullptr;
        EngineJob::TearDown();
    }

    sim::NandDevice& die_of(int dut, u32 blk) { return prog().die(dut, blk / kDieBlocks); }
    std::vector<u8> dev_page(int dut, u32 blk, u32 pg)
    {
        return die_of(dut, blk).page(blk % kDieBlocks, pg);
    }

    // The module's own engine makes way for one built with the die table;
    // then Initialize and power-up.
    void power_up()
    {
        host().feature_set("Bad block handling type", 1);
        m_module.start(&host());
        m_module.destroy();
        m_engine = StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                                      HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors, &m_params, 0, 0, 0,
                                      0, 0, false, nullptr, m_dies);
        ASSERT_NE(m_engine, nullptr);
        FlashAlg* view = m_engine;
        m_alg = view;
        m_alg->ProgApiPtrSet(&host());
        host().block_maps_reset(kBlocks);
        window_make();
        m_alg->Initialize();
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }

    // Logical blocks kFirst.. of an image whose every page differs.
    void window_make()
    {
        m_image.assign(static_cast<size_t>(kCount) * kBlockBytes, 0xFF);
        for (size_t q = 0; q < static_cast<size_t>(kCount) * 64; ++q) {
            u8* pg = &m_image[q * kPageBytes];
            for (u32 k = 0; k < 2048; ++k)
                pg[k] = static_cast<u8>(q * 5 + k * 7 + (k >> 7));
            pg[kPageBytes - 1] = static_cast<u8>(q);
        }
        // The host's image: blank up to the window, then the window.
        std::vector<u8> whole(static_cast<size_t>(kFirst + kCount) * kBlockBytes, 0xFF);
        std::memcpy(whole.data() + static_cast<size_t>(kFirst) * kBlockBytes, m_image.data(),
                    m_image.size());
        host().image_set(whole);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.img_offset_lo = kFirst * kBlockBytes;
        m_window.beg_blk = kFirst;
        m_window.num_blks = kCount;
        m_window.stream_offset = ~0ull;
        if (GetParam() == Path::Fast) {
            // A stream window; the fast mode is off for a device of two
            // dies, so it goes down the state-machine path.
            m_window.data_src = IMG_SRC_MASS_STORAGE;
            m_window.stream_offset = static_cast<u64>(kFirst) * kBlockBytes;
        }
        std::vector<u32> sel;
        for (u32 b = kFirst; b < kFirst + kCount; ++b)
            sel.push_back(b);
        for (int map = 0; map < 2; ++map) {
            for (u32 b = 0; b < kBlocks; ++b)
                host().BlockSelectSet(map, b, map == 0 ? 1 : 0);
            for (u32 b : sel)
                host().BlockSelectSet(map, b, 1);
        }
        host().BlockSelectCommit();
    }
    std::vector<u8> image_page(u32 lb, u32 pg) const
    {
        auto at = m_image.begin() + (static_cast<size_t>(lb - kFirst) * 64 + pg) * kPageBytes;
        return std::vector<u8>(at, at + kPageBytes);
    }

    // The physical block of a logical block on a socket under Skip: the
    // (lb + 1)th good block of the device.
    static u32 landed(int dut, u32 lb)
    {
        u32 b = 0;
        for (u32 n = 0;; ++b) {
            bool bad = std::find(kBad[dut].begin(), kBad[dut].end(), b) != kBad[dut].end();
            if (!bad && n++ == lb)
                return b;
        }
    }

    // Every page of the window on its die and block of each socket, and
    // nothing on the block the other die holds at the same die-relative
    // number (where a wrong chip enable would have put it).
    void expect_window_on_devices()
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 lb = kFirst; lb < kFirst + kCount; ++lb) {
                u32 b = landed(i, lb);
                for (u32 pg = 0; pg < 64; ++pg)
                    ASSERT_EQ(dev_page(i, b, pg), image_page(lb, pg))
                        << Name(GetParam()) << " DUT " << i << " logical " << lb << " page " << pg;
                u32 twin = (b + kDieBlocks) % kBlocks;
                if (std::find(kBad[i].begin(), kBad[i].end(), twin) == kBad[i].end()) {
                    EXPECT_TRUE(die_of(i, twin).page_erased(twin % kDieBlocks, 0))
                        << Name(GetParam()) << " DUT " << i << " block " << twin;
                }
            }
    }
    void expect_marks_kept()
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : kBad[i])
                EXPECT_EQ(dev_page(i, b, 0)[2048], 0x00) << "DUT " << i << " block " << b;
    }

    DEVPARMS m_parms;
    StdNandParamsPins m_params;
    NandDieInfo m_dies[2];
};

// Program and verify put every logical block on the die that holds its
// physical block, socket by socket; the second die's ID is the one the ID
// check expects while that die is selected, and its chip enable is driven
// on its own pin.
TEST_P(MultiDie, ProgramAndVerifyCrossTheDieBoundary)
{
    power_up();
    EXPECT_TRUE(logged("Disable VQ as Multi-Dies not supported yet\n"));
    EXPECT_FALSE(m_engine->IsSupported(AlgorithmTypes::ALG_SUPPORT_FAST_PV, nullptr));
    EXPECT_TRUE(m_engine->IDCheck());
    EXPECT_TRUE(host().miscompares().empty());

    host().calls_clear();
    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    ExpectReports(host().miscompares(), {});
    expect_window_on_devices();
    expect_marks_kept();
    if (GetParam() == Path::Plain)
        EXPECT_EQ(prog().fpga().state_machine_runs(), 0u);
    else
        EXPECT_GT(prog().fpga().state_machine_runs(), 0u);
    EXPECT_EQ(prog().fpga().loads(), 0u);

    const std::vector<std::string> ce = calls_of("PinLevelSet(161,");
    EXPECT_NE(std::find(ce.begin(), ce.end(), "PinLevelSet(161,0,0,0)"), ce.end());
    EXPECT_EQ(ce.back(), "PinLevelSet(161,1,0,0)") << "die 1 left selected";

    // A wrong byte on die 1 of one socket, and on die 0 of another.
    std::vector<u8> raw = dev_page(2, landed(2, 64), 9);
    raw[100] ^= 0x10;
    die_of(2, landed(2, 64)).page_set(landed(2, 64) % kDieBlocks, 9, raw);
    raw = dev_page(1, landed(1, 61), 3);
    raw[7] ^= 0x01;
    die_of(1, landed(1, 61)).page_set(landed(1, 61) % kDieBlocks, 3, raw);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    const std::vector<sim::MisCompareReport>& got = host().miscompares();
    ASSERT_EQ(got.size(), 2u);
    const Report want[2] = {{AlgorithmTypes::VERIFY, 0x2, 61u << 12 | 3, 0},
                            {AlgorithmTypes::VERIFY, 0x4, 64u << 12 | 9, 0}};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(got[k].op, want[k].op) << "report " << k;
        EXPECT_EQ(got[k].dut_mask, want[k].mask) << "report " << k;
        EXPECT_EQ(got[k].address, want[k].address) << "report " << k;
    }
}

// Read brings every block back from its die; erase empties both dies and
// keeps the factory marks; blank check then passes, and finds one byte on
// die 1.
TEST_P(MultiDie, ReadEraseAndBlankCheckCrossTheDieBoundary)
{
    power_up();
    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    // Each socket in turn as the host's read socket: each puts the window's
    // blocks on the dies in its own way.
    for (int dut = 0; dut < MAX_SOCKET_NUM; ++dut) {
        u16 reg = platform::reg_read16(sim::fpga_map::DUT);
        platform::reg_write16(sim::fpga_map::DUT, static_cast<u16>((reg & ~0x0300) | dut << 8));
        std::vector<u8> back(m_image.size(), 0);
        ImagePageInfo w = m_window;
        w.beg_data_p = back.data();
        w.end_data_p = back.data() + back.size() - 1;
        w.data_src = 0;
        w.stream_offset = ~0ull;
        EXPECT_EQ(m_engine->Read(w), OP_PASS) << "read socket DUT " << dut;
        EXPECT_TRUE(back == m_image) << "read socket DUT " << dut;
    }
    // Power-down reads the marks of both dies again and finds them as they
    // were.
    m_alg->PowerDown();
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());

    EXPECT_EQ(m_engine->Erase(), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 b = 0; b < kBlocks; ++b) {
            bool bad = std::find(kBad[i].begin(), kBad[i].end(), b) != kBad[i].end();
            if (!bad) {
                ASSERT_TRUE(die_of(i, b).page_erased(b % kDieBlocks, 0))
                    << "DUT " << i << " block " << b;
            }
        }
    expect_marks_kept();

    EXPECT_EQ(m_engine->BlankCheck(), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    std::vector<u8> raw(kPageBytes, 0xFF);
    raw[30] = 0x7F;
    die_of(3, landed(3, 63)).page_set(landed(3, 63) % kDieBlocks, 12, raw);
    EXPECT_EQ(m_engine->BlankCheck(), OP_PASS);
    ExpectReports(host().miscompares(),
                  {{AlgorithmTypes::BLANKCHECK, 0x8, 63u << 12 | 12, 0xFFFF}});
}

INSTANTIATE_TEST_SUITE_P(EveryFpga, MultiDie, ::testing::Values(Path::Plain, Path::Sm, Path::Fast),
                         [](const ::testing::TestParamInfo<Path>& i) {
                             return std::string(i.param == Path::Plain ? "Plain"
                                                : i.param == Path::Sm  ? "Accelerated"
                                                                       : "Fast");
                         });

}  // namespace
}  // namespace engine_test
