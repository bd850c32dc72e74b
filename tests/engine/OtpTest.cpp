// The OTP operations with a test device definition that has an OTP area:
// the H27U1G8F2BTR's records plus two OTP pages as image sectors 1024 and
// 1025, entered with a vendor command sequence.
#include <gtest/gtest.h>

#include <vector>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kBlockBytes = 64 * 2112;
const std::vector<u8> kEntry = {0x29, 0x17, 0x04, 0x19};
const NAND_OTP_Record kRecords[2] = {{1024, 0, 0, 0}, {1025, 0, 1, 0}};

class Otp : public EngineJob {
protected:
    void SetUp() override {
        EngineJob::SetUp();
        sim::NandParams p = sim::NandParams::H27U1G8F2BTR();
        p.otp_entry = kEntry;
        p.otp_pages = 4;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            prog().socket_fill(i, p);
        m_parms = HYN_H27U1G8F2BTR_J207_TSOP48_DevParms;
        m_parms.num_sectors = 1026;
        m_sectors.assign(HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors,
                         HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors + 1024);
        for (u32 k = 0; k < 2; ++k)
            m_sectors.push_back({1024 * kBlockBytes + k * 2112, 1024 * kBlockBytes + k * 2112 + 2111});
        m_otp = OtpInfoMake(kEntry, kRecords, 2);
    }
    void TearDown() override {
        if (m_alg)
            ZelAlgorithm::AlgorithmDestruct(m_alg);
        m_alg = nullptr;
        EngineJob::TearDown();
    }

    // The module's own engine makes way for one built with the OTP area.
    void start_otp() {
        host().feature_set("Bad block handling type", 0);
        host().feature_set("Force OTP Blank Check", 1);
        m_module.start(&host());
        m_module.destroy();
        m_engine = StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                                      m_sectors.data(), &HYN_H27U1G8F2BTR_J207_TSOP48_Params, 0,
                                      0, 0, 0, 0, false, &m_otp);
        ASSERT_NE(m_engine, nullptr);
        FlashAlg* view = m_engine;
        m_alg = view;
        m_alg->ProgApiPtrSet(&host());
        m_alg->Initialize();
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }

    // Blocks 1022 and 1023, then the two OTP sectors.
    void window_make() {
        m_image.assign(2 * kBlockBytes + 2 * 2112, 0xFF);
        for (size_t k = 0; k < m_image.size(); ++k)
            if (k % 2112 < 2048)
                m_image[k] = static_cast<u8>(k * 13 + k / 2112);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.img_offset_lo = 1022 * kBlockBytes;
        m_window.beg_blk = 1022;
        m_window.num_blks = 4;
        m_window.stream_offset = ~0ull;
    }
    std::vector<u8> otp_image(u32 k) const {
        auto at = m_image.begin() + 2 * kBlockBytes + k * 2112;
        return std::vector<u8>(at, at + 2112);
    }

    DEVPARMS m_parms;
    std::vector<DEVSECTORS> m_sectors;
    NAND_OTP_Info m_otp;
};

TEST_F(Otp, PagesAreProgrammedVerifiedReadAndBlankChecked)
{
    start_otp();
    window_make();
    host().block_maps_reset(1026);
    select_only(1, {1022, 1023, 1024, 1025});
    EXPECT_EQ(m_engine->BlankCheck(), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());

    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        EXPECT_EQ(dev(i).otp_page(0), otp_image(0)) << "DUT " << i;
        EXPECT_EQ(dev(i).otp_page(1), otp_image(1)) << "DUT " << i;
        EXPECT_EQ(page(i, 1023, 63), std::vector<u8>(m_image.begin() + 2 * kBlockBytes - 2112,
                                                     m_image.begin() + 2 * kBlockBytes));
        EXPECT_TRUE(dev(i).page_erased(0, 0)) << "the OTP pages are not block 0";
    }

    std::vector<u8> back(m_image.size(), 0);
    ImagePageInfo w = m_window;
    w.beg_data_p = back.data();
    w.end_data_p = back.data() + back.size() - 1;
    EXPECT_EQ(m_engine->Read(w), OP_PASS);
    EXPECT_TRUE(back == m_image);

    // A wrong OTP byte on one socket fails it at verify.
    std::vector<u8> raw = dev(2).otp_page(1);
    raw[5] ^= 0x01;
    dev(2).otp_page_set(1, raw);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::VERIFY, 0x4, 0 << 12 | 1, otp_image(1)[5]}});
}

}  // namespace
}  // namespace engine_test
