// "Qualcomm V2.1 FlashFXPro 4": the composite of the v2.1 map and the
// FlashFX Pro 4.1 scheme. Until the FlashFX scheme is in the module, a test
// scheme registered under its ID stands in for it: a skip scheme over the
// area whose last two blocks are the block-map blocks, page 0 of each one
// per-socket buffer. What passes between the two schemes is checked on the
// stand-in; what lands on each device in a whole job.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"
#include "schemes/multipartition/BBMgr_QualcommMPF_21_FX4.h"
#include "tests/kit/MapJob.h"
#include "tests/kit/MapSchemeTest.h"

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

// The composite's answer for a block of the FlashFX area: the inner
// scheme's, moved by the area's start.
std::array<u32, MAX_SOCKET_NUM> FxPhys(BBMgr_QualcommMPF_21_FX4* c, u32 blk)
{
    std::array<u32, MAX_SOCKET_NUM> phys = {};
    c->m_fx_mgr_p->BlockNumTranslate(blk - c->m_FXstartBlock, phys.data());
    for (u32& p : phys)
        p += c->m_FXstartBlock;
    return phys;
}

// Page 0 of block-map block k (0 or 1) as the FlashFX scheme gives it to
// socket s, with the composite's spare tag over its first 8 spare bytes.
kit_test::Bytes BlockMapPage(BBMgr_QualcommMPF_21_FX4* c, u32 k, int s)
{
    const u32 n = c->m_fx_mgr_p->NumBlocksProgGet();
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {};
    ImagePageInfo none = {};
    c->m_fx_mgr_p->PageDataGet(n - 2 + k, 0, mode, data, none);
    const u8* d = mode == BadBlockMgr::DATA_MODE_PER_DUT ? data[s] : data[0];
    if (d == nullptr)
        return {};
    kit_test::Bytes page(d, d + 2112);
    const u8 tag[8] = {0xFF, 0xFF, 0x8A, 0x0C, 0x13, 0x0F, 0xBB, 0xBB};
    std::memcpy(&page[2048], tag, 8);
    return page;
}

// The FlashFX area from block 896: the FlashFX scheme sees a device of its
// 128 blocks, whose last two logical blocks are the block-map blocks.
TEST_F(CompositeTest, TheAreaIsADeviceOfItsOwnForTheFlashFxScheme)
{
    CompositeSet(host, 896, 3);
    auto* c = static_cast<BBMgr_QualcommMPF_21_FX4*>(build(kComposite));
    ASSERT_NE(c->m_fx_mgr_p, nullptr);
    ASSERT_NE(c->m_qmp_mgr_p, nullptr);
    EXPECT_EQ(c->m_fx_mgr_p->m_dev_blocks, 128u);
    EXPECT_EQ(c->m_fx_mgr_p->m_img_blocks, 128u);
    EXPECT_EQ(c->m_qmp_mgr_p->m_dev_blocks, 1024u);
    const u32 n = c->m_fx_mgr_p->NumBlocksProgGet();
    ASSERT_GE(n, 4u);
    ASSERT_LE(n, 128u);
    EXPECT_EQ(c->NumBlocksProgGet(), 896 + n);
    EXPECT_EQ(c->NumBlocksReadGet(), 896 + n);
    EXPECT_TRUE(host.event_log().end() != std::find(host.event_log().begin(),
                                                    host.event_log().end(),
                                                    "m_FXstartBlock= #896 \n"));
    // The v2.1 selection and the two block-map blocks.
    for (u32 b = 0; b < 1024; ++b)
        ASSERT_EQ(Selected(b),
                  b < 50 || (b >= 896 && b < 899) || b == 896 + n - 2 || b == 896 + n - 1)
            << b;

    // Bad block 905 reaches the FlashFX scheme as block 9, bad block 100
    // only the v2.1 scheme.
    ASSERT_FALSE(power_up(c, {{{}, {100, 905}, {}, {}}}));
    if (StandInUsed(c->m_fx_mgr_p)) {
        EXPECT_EQ(static_cast<FxStandIn*>(c->m_fx_mgr_p)->reported, std::vector<u32>{9});
    }
    EXPECT_TRUE(c->m_qmp_mgr_p->IsListedBad(1, 100));
    EXPECT_FALSE(c->m_qmp_mgr_p->IsListedBad(1, 905));
    EXPECT_TRUE(c->m_fx_mgr_p->IsListedBad(1, 9));
    EXPECT_FALSE(c->m_fx_mgr_p->IsListedBad(1, 100 - 896));
    EXPECT_TRUE(c->IsListedBad(1, 905));
    EXPECT_FALSE(c->ReportBadBlock(0x1, 2000));

    // Translation: below the area the v2.1 map, in it the FlashFX scheme's
    // answer moved by the area's start.
    EXPECT_EQ(Phys(c, 49, 0), 49u);
    EXPECT_EQ(Phys(c, 100, 1), NO);
    for (u32 b : {896u, 904u, 905u, 906u, 896 + n - 2, 896 + n - 1}) {
        const auto want = FxPhys(c, b);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            EXPECT_EQ(Phys(c, b, s), want[s]) << "block " << b << " socket " << s;
    }
    EXPECT_NE(Phys(c, 905, 1), 905u);
    ExpectHostError([c] { Phys(c, 1024, 0); }, 553, "BlockNumTranslate() blk over range!");
}

// The area's reserve of three blocks holds the block-map pair and one
// replacement: with two bad blocks in the area the FlashFX scheme fails
// socket index 3, which then has no block in the area (not one below it),
// while its v2.1 blocks stay.
TEST_F(CompositeTest, ASocketTheFlashFxSchemeFailsHasNoBlockInTheArea)
{
    CompositeSet(host, 896, 3);
    auto* c = static_cast<BBMgr_QualcommMPF_21_FX4*>(build(kComposite));
    ASSERT_FALSE(power_up(c, {{{}, {}, {}, {900, 901}}}));
    ExpectFailReports(host.miscompares(), {0x8});
    const u32 n = c->m_fx_mgr_p->NumBlocksProgGet();
    for (u32 b : {896u, 900u, 896 + n - 2, 896 + n - 1}) {
        EXPECT_EQ(Phys(c, b, 3), NO) << b;
        EXPECT_NE(Phys(c, b, 0), NO) << b;
    }
    EXPECT_EQ(Phys(c, 10, 3), 10u);
}

TEST_F(CompositeTest, BlockMapPageZeroComesFromTheFlashFxSchemeWithItsSpareTag)
{
    CompositeSet(host, 896, 3);
    auto* c = static_cast<BBMgr_QualcommMPF_21_FX4*>(build(kComposite));
    ASSERT_FALSE(power_up(c, {{{}, {}, {}, {}}}));
    const u32 n = c->m_fx_mgr_p->NumBlocksProgGet();
    const u32 first = 896 + n - 2;
    std::vector<u8> image(2u * 64 * 2112);
    for (size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<u8>(k * 13);
    ImagePageInfo w = {};
    w.beg_data_p = image.data();
    w.end_data_p = image.data() + image.size() - 1;
    w.img_offset_lo = first * 64 * 2112;
    w.num_blks = 2;
    for (u32 k = 0; k < 2; ++k) {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        c->PageDataGet(first + k, 0, mode, data, w);
        ASSERT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        // The answer is the FlashFX scheme's own buffer: kept before it is
        // asked again.
        std::vector<kit_test::Bytes> got;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            ASSERT_NE(data[s], nullptr);
            got.emplace_back(data[s], data[s] + 2112);
        }
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            EXPECT_EQ(got[s], BlockMapPage(c, k, s)) << "block-map block " << k << " socket " << s;
            if (StandInUsed(c->m_fx_mgr_p)) {
                EXPECT_EQ(got[s][0], 0xB0 + s);
            }
        }
        // The other pages are the image's data, on every socket.
        for (u32 pg : {1u, 37u, 63u}) {
            c->PageDataGet(first + k, pg, mode, data, w);
            const u8* want = image.data() + (k * 64 + pg) * 2112;
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                EXPECT_EQ(data[s], want) << "block-map block " << k << " page " << pg << " " << s;
        }
    }
    // Pages beyond the scheme's blocks or a block's pages are error 40.
    BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
    u8* data[MAX_SOCKET_NUM] = {};
    ExpectHostError([&] { c->PageDataGet(896 + n, 0, mode, data, w); }, 40);
    ExpectHostError([&] { c->PageDataGet(first, 64, mode, data, w); }, 40);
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
        CompositeSet(host, 896, 3);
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
    CompositeSet(host, 896, 3);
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

// The area from block 896, three image blocks selected there and the two
// block-map blocks; the v2.1 partition [0,5] with 3 image blocks. Socket
// index 1 has bad blocks 1 and 897, index 2 block 900, index 3 block 898.
TEST_F(CompositeJob, BothSchemesPlaceTheirBlocksOnEachDevice)
{
    CompositeSet(host(), 896, 3);
    host().feature_set("QMP Partition 0 End", 5);
    host().feature_set("QMP Partition 0 Length", 3);
    factory_bad({{{}, {1, 897}, {900}, {898}}});
    power_up(kComposite);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    auto* c = static_cast<BBMgr_QualcommMPF_21_FX4*>(scheme());
    const u32 n = c->m_fx_mgr_p->NumBlocksProgGet();
    window_make(0, 3);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    // Below the area, the v2.1 map: socket index 1 skips its block 1.
    EXPECT_EQ(dev_page(1, 2, 0), window_page(1, 0));
    EXPECT_EQ(dev_page(1, 3, 5), window_page(2, 5));
    EXPECT_EQ(dev_page(0, 2, 5), window_page(2, 5));
    EXPECT_TRUE(dev(0).page_erased(3, 0));

    window_make(896, 3);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    for (u32 lb = 896; lb < 899; ++lb) {
        const auto at = FxPhys(c, lb);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            ASSERT_FALSE(dev(i).factory_bad_blocks().count(at[i])) << "DUT " << i << " " << lb;
            for (u32 pg = 0; pg < 64; pg += 9)
                ASSERT_EQ(dev_page(i, at[i], pg), window_page(lb, pg))
                    << "DUT " << i << " logical " << lb << " page " << pg;
        }
    }
    window_make(896 + n - 2, 2);
    EXPECT_EQ(program(), 0);
    for (u32 k = 0; k < 2; ++k) {
        const auto at = FxPhys(c, 896 + n - 2 + k);
        for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
            EXPECT_EQ(dev_page(i, at[i], 0), BlockMapPage(c, k, i))
                << "DUT " << i << " block-map block " << k << " on " << at[i];
            for (u32 pg = 1; pg < 64; ++pg)
                ASSERT_EQ(dev_page(i, at[i], pg), window_page(896 + n - 2 + k, pg))
                    << "DUT " << i << " block-map block " << k << " page " << pg;
        }
    }
}

}  // namespace
