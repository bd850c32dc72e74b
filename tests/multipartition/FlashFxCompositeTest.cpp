// "Qualcomm V2.1 FlashFXPro 4": the composite of the v2.1 map and the
// FlashFX Pro 4.1 scheme. Until the FlashFX scheme is in the module, a test
// scheme registered under its ID stands in for it: a skip scheme over the
// area whose last two blocks are the block-map blocks, page 0 of each one
// per-socket buffer. What passes between the two schemes is checked on the
// stand-in; what lands on each device in a whole job.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_QualcommMPF_21_FX4.h"
#include "tests/multipartition/MapJob.h"
#include "tests/multipartition/MapSchemeTest.h"

namespace {

using bbm_test::ExpectHostError;
using namespace qmp_test;

const u32 kComposite = 0x117;
const u32 kFx41 = 0xD2;

// The stand-in: the area's blocks less a fifth kept in reserve, the last
// two of them the block-map blocks; block-map page 0 of socket s has main bytes
// 0xB0 + s and an erased spare.
class FxStandIn : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<FxStandIn>(p, "FxStandIn");
    }
    static bool Query(BB_SUPPORT_QUERY_E q, void** out)
    {
        return BBSchemeQueryAnswer(q, out, "Datalight FlashFX Pro 4.1", kFx41,
                                   "BBMgr_Datalight_v41", &FxStandIn::Construct);
    }
    u32 NumBlocksProgGet() override { return m_dev_blocks - m_dev_blocks / 5; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override
    {
        SkipRuleApply(blk, phys, 0);
    }
    int ReportBadBlock(u16 mask, u32 blk) override
    {
        reported.push_back(blk);
        return BadBlockMgr::ReportBadBlock(mask, blk);
    }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (page != 0 || blk + 2 < NumBlocksProgGet()) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, img);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            pages[s].assign(m_page_buf_sz_bytes, 0xFF);
            std::memset(pages[s].data(), 0xB0 + static_cast<int>(s), m_mainarea_sz_bytes);
            data[s] = pages[s].data();
        }
    }
    ~FxStandIn() override { SchemeDtorLine("FxStandIn"); }

    std::vector<u32> reported;
    std::vector<u8> pages[MAX_SOCKET_NUM];
};

// The stand-in takes the ID only while the module has no scheme of its own
// under it.
void StandInRegister()
{
    BadBlockMgr::BBQueryFunc q = nullptr;
    if (!BadBlockMgr::GetBBSchemeCallBack(static_cast<int>(kFx41), &q))
        BadBlockMgr::AddBBScheme(&FxStandIn::Query);
}

bool StandInUsed(BadBlockMgr* fx)
{
    return dynamic_cast<FxStandIn*>(fx) != nullptr;
}

// v2.1 with two partitions: [0,99] with 50 image blocks and the FlashFX
// area from `fxStart` to the device end.
void CompositeSet(sim::SimHost& host, u32 fxStart, u32 fxImage)
{
    host.feature_set("QMP Max Partitions", 2);
    host.feature_set("QMP Data Offset", 0);
    host.feature_set("QMP Partition 0 Start", 0);
    host.feature_set("QMP Partition 0 End", 99);
    host.feature_set("QMP Partition 0 Length", 50);
    host.feature_set("QMP Partition 1 Start", fxStart);
    host.feature_set("QMP Partition 1 End", 1023);
    host.feature_set("QMP Partition 1 Length", fxImage);
}

class CompositeTest : public MapSchemeTest {
protected:
    void SetUp() override { StandInRegister(); }
};

// The FlashFX area from block 900: the stand-in sees a device of 124
// blocks, 100 of them its own (98 image blocks and the block-map blocks
// 998 and 999).
TEST_F(CompositeTest, TheAreaIsADeviceOfItsOwnForTheFlashFxScheme)
{
    CompositeSet(host, 900, 98);
    auto* c = static_cast<BBMgr_QualcommMPF_21_FX4*>(build(kComposite));
    ASSERT_NE(c->m_fx_mgr_p, nullptr);
    ASSERT_NE(c->m_qmp_mgr_p, nullptr);
    EXPECT_EQ(c->m_fx_mgr_p->m_dev_blocks, 124u);
    EXPECT_EQ(c->m_fx_mgr_p->m_img_blocks, 124u);
    EXPECT_EQ(c->m_qmp_mgr_p->m_dev_blocks, 1024u);
    EXPECT_EQ(c->NumBlocksProgGet(), 1000u);
    EXPECT_EQ(c->NumBlocksReadGet(), 1000u);
    EXPECT_TRUE(host.event_log().end() != std::find(host.event_log().begin(),
                                                    host.event_log().end(),
                                                    "m_FXstartBlock= #900 \n"));
    // The v2.1 selection and the two block-map blocks.
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(Selected(b), b < 50 || (b >= 900 && b < 1000)) << b;

    // Bad block 905 reaches the FlashFX scheme as block 5, bad block 100
    // only the v2.1 scheme.
    ASSERT_FALSE(power_up(c, {{{}, {100, 905}, {}, {}}}));
    if (StandInUsed(c->m_fx_mgr_p)) {
        EXPECT_EQ(static_cast<FxStandIn*>(c->m_fx_mgr_p)->reported, std::vector<u32>{5});
    }
    EXPECT_TRUE(c->m_qmp_mgr_p->IsListedBad(1, 100));
    EXPECT_FALSE(c->m_qmp_mgr_p->IsListedBad(1, 905));
    EXPECT_TRUE(c->m_fx_mgr_p->IsListedBad(1, 5));
    EXPECT_TRUE(c->IsListedBad(1, 905));
    EXPECT_FALSE(c->ReportBadBlock(0x1, 2000));

    // Translation: below the area the v2.1 map, in it the FlashFX scheme's
    // answer moved by the area's start.
    EXPECT_EQ(Phys(c, 49, 0), 49u);
    if (StandInUsed(c->m_fx_mgr_p)) {
        EXPECT_EQ(Phys(c, 904, 1), 904u);
        EXPECT_EQ(Phys(c, 905, 1), 906u);
        EXPECT_EQ(Phys(c, 998, 1), 999u);
        EXPECT_EQ(Phys(c, 999, 0), 999u);
    }
    ExpectHostError([c] { Phys(c, 1024, 0); }, 553, "BlockNumTranslate() blk over range!");
}

TEST_F(CompositeTest, BlockMapPageZeroComesFromTheFlashFxSchemeWithItsSpareTag)
{
    CompositeSet(host, 900, 98);
    BadBlockMgr* c = build(kComposite);
    ASSERT_FALSE(power_up(c, {{{}, {}, {}, {}}}));
    std::vector<u8> image(2u * 64 * 2112);
    for (size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<u8>(k * 13);
    ImagePageInfo w = {};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.img_offset_lo = 998u * 64 * 2112;
    w.num_blks = 2;
    const u8 tag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    for (u32 blk : {998u, 999u}) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        c->PageDataGet(blk, 0, mode, data, w);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            ASSERT_NE(data[s], nullptr);
            EXPECT_EQ(std::vector<u8>(data[s] + 2048, data[s] + 2056),
                      std::vector<u8>(tag, tag + 8))
                << "block " << blk << " socket " << s;
            EXPECT_EQ(data[s][2056], 0xFF);
            if (StandInUsed(static_cast<BBMgr_QualcommMPF_21_FX4*>(c)->m_fx_mgr_p)) {
                EXPECT_EQ(data[s][0], 0xB0 + s);
            }
        }
        // The other pages are the image's.
        c->PageDataGet(blk, 1, mode, data, w);
        const size_t at = (static_cast<size_t>(blk - 998) * 64 + 1) * 2112;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_TRUE(data[s] == nullptr || data[s] == &image[at]) << s;
    }
    // Pages beyond the scheme's blocks or a block's pages are error 40.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {};
    ExpectHostError([&] { c->PageDataGet(1000, 0, mode, data, w); }, 40);
    ExpectHostError([&] { c->PageDataGet(998, 64, mode, data, w); }, 40);
}

TEST_F(CompositeTest, LayoutsItCannotServeAreRefused)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, u32>> settings;
        u32 mainBytes;
        const char* text;
    };
    const std::vector<Case> cases = {
        {"4096-byte pages", {}, 4096, "Only 2048 page devices supportted by this BBM now"},
        {"data offset",
         {{"QMP Data Offset", 64 * 2112}},
         2048,
         "Invalid setting for \"QMP Data Offset\""},
        {"area start beyond the device",
         {{"QMP Partition 1 Start", 1024}},
         2048,
         "Invalid setting for \"QMP Partition 1 Start\""},
        {"no partitions",
         {{"QMP Max Partitions", 0}},
         2048,
         "Image Error: Number of Partitions set to 0."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CompositeSet(host, 900, 98);
        for (const auto& s : k.settings)
            host.feature_set(s.first, s.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.page_size = k.mainBytes;
        p.spare_size = k.mainBytes / 32;
        InitializeExpect(kComposite, p, k.text);
    }
}

TEST_F(CompositeTest, TheDestructorGivesTheInnerSchemesBackInTheirOrder)
{
    CompositeSet(host, 900, 98);
    const u32 before = pPSCurPtrNum;
    ASSERT_NE(build(kComposite), nullptr);
    EXPECT_EQ(pPSCurPtrNum, before + 3);
    rt::debug_clear();
    release();
    EXPECT_EQ(pPSCurPtrNum, before);
    const std::string d = rt::debug_text();
    const size_t own = d.find("BBMgr_QualcommMPF_21_FX4: dtor");
    const size_t v21 = d.find("BBMgr_QualcommMPF_21: dtor");
    ASSERT_NE(own, std::string::npos);
    ASSERT_NE(v21, std::string::npos);
    EXPECT_LT(own, v21);
    if (d.find("FxStandIn: dtor") != std::string::npos) {
        EXPECT_LT(d.find("FxStandIn: dtor"), v21);
    }
}

class CompositeJob : public MapJob {
protected:
    void SetUp() override
    {
        MapJob::SetUp();
        StandInRegister();
    }
};

// The area from block 1012 (the stand-in's 10 blocks: image blocks
// 1012..1019, block-map blocks 1020 and 1021), the v2.1 partition [0,5]
// with 3 image blocks. Socket index 1 has bad blocks 1 and 1014, index 2
// block 1019, index 3 block 1013.
TEST_F(CompositeJob, BothSchemesPlaceTheirBlocksOnEachDevice)
{
    host().feature_set("QMP Max Partitions", 2);
    host().feature_set("QMP Data Offset", 0);
    host().feature_set("QMP Partition 0 Start", 0);
    host().feature_set("QMP Partition 0 End", 5);
    host().feature_set("QMP Partition 0 Length", 3);
    host().feature_set("QMP Partition 1 Start", 1012);
    host().feature_set("QMP Partition 1 End", 1023);
    host().feature_set("QMP Partition 1 Length", 8);
    factory_bad({{{}, {1, 1014}, {1019}, {1013}}});
    power_up(kComposite);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    auto* c = static_cast<BBMgr_QualcommMPF_21_FX4*>(scheme());
    if (!StandInUsed(c->m_fx_mgr_p))
        GTEST_SKIP() << "the FlashFX scheme's own job belongs to its tests";
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(host().block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b),
                  b < 3 || (b >= 1012 && b < 1022))
            << b;
    window_make(0, 3);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    window_make(1012, 10);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    // Each socket's bad blocks skipped in the area's own numbering.
    const u32 imageAt[MAX_SOCKET_NUM][8] = {
        {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019},
        {1012, 1013, 1015, 1016, 1017, 1018, 1019, 1020},
        {1012, 1013, 1014, 1015, 1016, 1017, 1018, 1020},
        {1012, 1014, 1015, 1016, 1017, 1018, 1019, 1020},
    };
    const u32 mapAt[MAX_SOCKET_NUM][2] = {{1020, 1021}, {1021, 1022}, {1021, 1022}, {1021, 1022}};
    const u8 tag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 k = 0; k < 8; ++k)
            for (u32 pg = 0; pg < 64; ++pg)
                ASSERT_EQ(dev_page(i, imageAt[i][k], pg), window_page(1012 + k, pg))
                    << "DUT " << i << " logical " << 1012 + k << " page " << pg;
        // Page 0 of a block-map block from the FlashFX scheme with the tag;
        // the v2.1 map has no data for the others, which stay erased.
        kit_test::Bytes want(2112, 0xFF);
        std::memset(want.data(), 0xB0 + i, 2048);
        std::memcpy(want.data() + 2048, tag, 8);
        for (u32 k = 0; k < 2; ++k) {
            EXPECT_EQ(dev_page(i, mapAt[i][k], 0), want)
                << "DUT " << i << " block-map block " << mapAt[i][k];
            for (u32 pg = 1; pg < 64; ++pg)
                ASSERT_TRUE(dev(i).page_erased(mapAt[i][k], pg)) << "DUT " << i << " " << pg;
        }
        EXPECT_TRUE(dev(i).page_erased(1023, 0)) << "DUT " << i;
    }
    // Below the area, the v2.1 map: socket index 1 skips its block 1.
    window_make(0, 3);
    EXPECT_EQ(dev_page(1, 2, 0), window_page(1, 0));
    EXPECT_EQ(dev_page(1, 3, 5), window_page(2, 5));
    EXPECT_EQ(dev_page(0, 2, 5), window_page(2, 5));
    EXPECT_TRUE(dev(0).page_erased(3, 0));
}

}  // namespace
