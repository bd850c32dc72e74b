// Jobs on 16-bit devices: a test device definition with a 16-bit bus (1024
// data + 32 spare words a page) built into the engine, four x16 devices with
// different bad blocks, and every operation on each FPGA path, checked on
// what the devices hold. The devices keep each bus word high byte first, so
// image bytes 2k and 2k+1 are the high and low byte of word k.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kBlocks = 4;
constexpr u32 kPages = 64;
constexpr u32 kWords = 1024 + 32;
constexpr u32 kPageBytes = 2 * kWords;
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{2}, {5}, {}, {1, 3}}};

// Plain: the standard FPGA; PlainX16: the 16-bit TSOP board's FPGA.
enum class Path { Plain, PlainX16, Sm, Fast };

const char* Name(Path p)
{
    const char* names[] = {"plain", "plain, x16 FPGA", "state machine", "fast"};
    return names[static_cast<int>(p)];
}

class X16Job : public EngineJob {
protected:
    void TearDown() override
    {
        if (m_alg)
            ZelAlgorithm::AlgorithmDestruct(m_alg);
        m_alg = nullptr;
        EngineJob::TearDown();
    }

    // A fresh programmer with x16 devices for the path, the engine built
    // from the 16-bit definition, initialised and powered up.
    void power_up(Path path)
    {
        if (m_alg)
            ZelAlgorithm::AlgorithmDestruct(m_alg);
        m_alg = nullptr;
        if (m_module.loaded())
            m_module.unload();
        sim::NandParams x16;
        x16.geo.bus_width = 16;
        x16.geo.page_words = 1024;
        x16.geo.spare_words = 32;
        rebuild(path == Path::Plain      ? sim::FpgaKind::standard()
                : path == Path::PlainX16 ? sim::FpgaKind::nandx16()
                : path == Path::Sm       ? sim::FpgaKind::accelerated()
                                         : sim::FpgaKind::fast(2),
                x16);
        factory_bad(kBad);
        image_make16();
        if (path == Path::Fast) {
            m_window.data_src = IMG_SRC_MASS_STORAGE;
            m_window.stream_offset = 0;
        }
        m_parms = HYN_H27U1G8F2BTR_J207_TSOP48_DevParms;
        m_parms.data_width = 16;
        m_params = HYN_H27U1G8F2BTR_J207_TSOP48_Params;
        m_params.PageMainSize = 1024;
        m_params.PageSpareSize = 32;
        host().feature_set("Bad block handling type", 1);
        // The module's own engine makes way for one built from the test
        // definition.
        m_module.start(&host());
        m_module.destroy();
        m_engine = StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                                      HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors, &m_params, 0, 0, 0,
                                      0, 0, false);
        ASSERT_NE(m_engine, nullptr);
        FlashAlg* view = m_engine;
        m_alg = view;
        m_alg->ProgApiPtrSet(&host());
        m_alg->Initialize();
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }

    // Every byte of the main area different; the spare area 0xFF but for
    // its last word, so no page carries a mark.
    void image_make16()
    {
        m_image.assign(static_cast<size_t>(kBlocks) * kPages * kPageBytes, 0xFF);
        for (size_t q = 0; q < static_cast<size_t>(kBlocks) * kPages; ++q) {
            u8* pg = &m_image[q * kPageBytes];
            for (u32 k = 0; k < 2048; ++k)
                pg[k] = static_cast<u8>(q * 5 + k * 3 + (k >> 8));
            pg[kPageBytes - 2] = static_cast<u8>(q >> 8);
            pg[kPageBytes - 1] = static_cast<u8>(q);
        }
        host().image_set(m_image);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = kBlocks;
        m_window.stream_offset = ~0ull;
    }
    std::vector<u8> image_page16(u32 blk, u32 pg) const
    {
        auto at = m_image.begin() + (static_cast<size_t>(blk) * kPages + pg) * kPageBytes;
        return std::vector<u8>(at, at + kPageBytes);
    }
    // The physical block of a logical block on a socket under Skip.
    static u32 landed(int dut, u32 lb)
    {
        u32 b = 0;
        for (u32 n = 0;; ++b) {
            bool bad = false;
            for (u32 x : kBad[dut])
                bad = bad || x == b;
            if (!bad && n++ == lb)
                return b;
        }
    }

    DEVPARMS m_parms;
    StdNandParamsPins m_params;
};

TEST_F(X16Job, EveryOperationOnEveryPathKeepsTheWordOrder)
{
    for (Path path : {Path::Plain, Path::PlainX16, Path::Sm, Path::Fast}) {
        SCOPED_TRACE(Name(path));
        power_up(path);
        // The 16-bit mark scan: the whole first spare word of pages 0 and 1.
        const u8* info = m_engine->PrimaryBadBlockInfoGet();
        for (u32 b = 0; b < 8; ++b) {
            u8 want = 0;
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                for (u32 x : kBad[i])
                    want |= x == b ? static_cast<u8>(1u << i) : 0;
            EXPECT_EQ(info[b], want) << "block " << b;
        }
        select_only(0, {0, 1, 2, 3, 4, 5, 6, 7});
        select_only(1, {0, 1, 2, 3, 4, 5, 6, 7});
        // Something to erase first on every good block the image lands on.
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            dev(i).page_set(landed(i, 0), 9, std::vector<u8>(kPageBytes, 0x00));
        try {
            EXPECT_EQ(m_engine->Erase(), OP_PASS);
            for (int i = 0; i < MAX_SOCKET_NUM; ++i)
                EXPECT_TRUE(dev(i).page_erased(landed(i, 0), 9)) << "DUT " << i;
            EXPECT_EQ(m_engine->BlankCheck(), OP_PASS);
            prog().counters_reset();
            EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
            EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
        } catch (const sim::HostError& e) {
            ADD_FAILURE() << e.text();
        }
        EXPECT_TRUE(host().miscompares().empty());
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (u32 lb = 0; lb < kBlocks; ++lb)
                for (u32 pg : {0u, 1u, 37u, 63u})
                    ASSERT_EQ(page(i, landed(i, lb), pg), image_page16(lb, pg))
                        << "DUT " << i << " logical " << lb << " page " << pg;
            // One bus cycle per word: 16-bit data cycles, not bytes.
            EXPECT_EQ(dev(i).counters().data_in, u64{kBlocks} * kPages * kWords) << "DUT " << i;
        }
        // Read brings the words back into the image in the same order.
        std::vector<u8> back(m_image.size(), 0x11);
        ImagePageInfo w = m_window;
        w.data_src = 0;
        w.stream_offset = ~0ull;
        w.beg_data_p = back.data();
        w.end_data_p = back.data() + back.size() - 1;
        EXPECT_EQ(m_engine->Read(w), OP_PASS);
        EXPECT_TRUE(back == m_image);
        if (path == Path::Plain || path == Path::PlainX16) {
            EXPECT_EQ(prog().fpga().state_machine_runs(), 0u);
        } else if (path == Path::Sm) {
            EXPECT_GT(prog().fpga().state_machine_runs(), 0u);
            EXPECT_EQ(prog().fpga().loads(), 0u);
        } else {
            EXPECT_GT(prog().fpga().loads(), 0u);
        }
        // Erased again, the blank check compares whole words: one byte off
        // in the high half of a word fails DUT 1, one in the low half DUT 2.
        EXPECT_EQ(m_engine->Erase(), OP_PASS);
        std::vector<u8> high(kPageBytes, 0xFF), low(kPageBytes, 0xFF);
        high[200] = 0x7F;
        low[201] = 0xFE;
        dev(1).page_set(landed(1, 1), 7, high);
        dev(2).page_set(landed(2, 2), 3, low);
        EXPECT_EQ(m_engine->BlankCheck(), OP_PASS);
        ExpectReports(host().miscompares(),
                      {{AlgorithmTypes::BLANKCHECK, 0x2, 1u << 12 | 7, 0xFFFF},
                       {AlgorithmTypes::BLANKCHECK, 0x4, 2u << 12 | 3, 0xFFFF}});
    }
}

}  // namespace
}  // namespace engine_test
