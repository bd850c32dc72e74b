// None and Skip Bad Blocks on the simulated programmer: where a small image
// lands on four devices with different bad blocks.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "AlgImagePaging.h"
#include "ImagePageInfo.h"
#include "ZelAlgorithm.h"
#include "platform/Mpc850.h"
#include "sim/Bench.h"
#include "sim/Module.h"
#include "sim/SimHost.h"

namespace {

constexpr u32 kBlocks = 3;
constexpr u32 kPages = 64;
constexpr u32 kPageBytes = 2112;

typedef std::array<std::vector<u32>, MAX_SOCKET_NUM> BadLists;

class BaseSchemeJob : public sim::Bench {
protected:
    void SetUp() override { mpc850::board_set(mpc850::FpgaChipSelect::CS3, 2); }
    void TearDown() override {
        if (m_module.loaded()) {
            m_module.destroy();
            m_module.unload();
        }
    }

    // Loads the module, selects the scheme and powers up over these factory
    // bad blocks.
    void power_up(u32 scheme, const BadLists& bad) {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : bad[i])
                dev(i).mark_bad(b);
        m_image.assign(static_cast<size_t>(kBlocks) * kPages * kPageBytes, 0xFF);
        for (size_t q = 0; q < kBlocks * kPages; ++q)
            for (u32 k = 0; k < 2048; ++k)
                m_image[q * kPageBytes + k] = static_cast<u8>(q * 5 + k);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = kBlocks;
        m_window.stream_offset = ~0ull;
        host().feature_set("Bad block handling type", scheme);
        host().image_set(m_image);
        m_alg = m_module.start(&host());
        ASSERT_NE(m_alg, nullptr);
        m_alg->Initialize();
        m_alg->PowerUp();
    }

    std::vector<u8> image_page(u32 blk, u32 pg) const {
        auto at = m_image.begin() + (static_cast<size_t>(blk) * kPages + pg) * kPageBytes;
        return std::vector<u8>(at, at + kPageBytes);
    }

    // Logical block lb of the image on physical block phys[dut] of each
    // listed DUT, from page `from` on.
    void expect_landed(int dut, const std::vector<u32>& phys, u32 from = 0) {
        for (u32 lb = 0; lb < phys.size(); ++lb)
            for (u32 pg = from; pg < kPages; ++pg)
                ASSERT_EQ(page(dut, phys[lb], pg), image_page(lb, pg))
                    << "DUT " << dut << " logical " << lb << " -> block " << phys[lb]
                    << " page " << pg;
    }

    bool logged(const std::string& line) {
        for (const std::string& l : host().event_log())
            if (l == line)
                return true;
        return false;
    }

    AlgImagePaging& paging() { return *m_module.image_paging(); }

    sim::Module m_module;
    ZelAlgorithm* m_alg = nullptr;
    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

TEST_F(BaseSchemeJob, SkipPassesEachSocketsBadBlocksAndFailsABadBlockZero) {
    power_up(0x1, {{{1}, {0}, {2, 3}, {}}});
    // DUT 1 (socket 3) has block 0 bad: out of the job at power-up.
    ASSERT_EQ(host().miscompares().size(), 1u);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::READ);
    EXPECT_TRUE(logged("Block 0 is bad on Skt3"));

    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    EXPECT_EQ(paging().Verify(m_window), OP_PASS);
    expect_landed(0, {0, 2, 3});
    expect_landed(2, {0, 1, 4});
    expect_landed(3, {0, 1, 2});
    for (u32 b = 0; b < 4; ++b)
        EXPECT_TRUE(dev(1).page_erased(b, 5)) << "block " << b;
    EXPECT_TRUE(dev(0).page_erased(4, 0));
}

TEST_F(BaseSchemeJob, RenamedSkipSchemeLandsAsSkip) {
    power_up(0xB5, {{{}, {}, {}, {1}}});
    EXPECT_TRUE(logged("Bad blocking scheme = Skip with Atmel BBM Largepage"));
    EXPECT_TRUE(host().miscompares().empty());
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    expect_landed(3, {0, 2, 3});
    expect_landed(1, {0, 1, 2});
}

TEST_F(BaseSchemeJob, NoneWritesBlockForBlockAndKeepsEverySocket) {
    // A bad block 0 does not fail a socket under None; the image's first
    // block still goes to block 0, past its two mark pages.
    power_up(0x0, {{{700}, {0}, {}, {1000}}});
    EXPECT_TRUE(host().miscompares().empty());
    ASSERT_EQ(paging().Program(m_window), OP_PASS);
    for (int d : {0, 2, 3})
        expect_landed(d, {0, 1, 2});
    expect_landed(1, {0}, 2);
    for (u32 pg = 0; pg < kPages; ++pg) {
        ASSERT_EQ(page(1, 1, pg), image_page(1, pg)) << "page " << pg;
        ASSERT_EQ(page(1, 2, pg), image_page(2, pg)) << "page " << pg;
    }
}

}  // namespace
