// The engine's further constructor forms: the 64-bit description (sector
// groups, the algorithm kind, limits beyond 4 GiB) and the older record
// without pins. Each engine is built on a test device definition made from
// the H27U1G8F2BTR's records and runs a real job on four sockets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/HYN_H27U1G8F2BTR_J207_TSOP48.h"
#include "frame/LM_Phapi.h"
#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

constexpr u32 kLimitsId = 0x7F1;
constexpr u32 kBlockBytes = 64 * 2112;

// The five limits as the scheme received them.
struct Limits {
    u64 avail_beg, img_beg, avail_end, img_end, dev_size;
};
Limits& seen_limits()
{
    static Limits l;
    return l;
}

// A skip scheme that keeps the limits of its construction record.
class LimitsScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        BadBlockMgr* s = ConstructScheme<LimitsScheme>(p);
        if (s) {
            LimitsScheme* me = static_cast<LimitsScheme*>(s);
            seen_limits() = {me->m_die_avail_beg, me->m_die_img_beg, me->m_die_avail_end,
                             me->m_die_img_end, me->m_dev_avail_size};
        }
        return s;
    }
};

}  // namespace

BB_SCHEME_REGISTRATION("Engine test limits", "FormsTest", kLimitsId, LimitsScheme::Construct)

namespace {

// Under Skip, with these factory bad blocks, logical blocks 0-3 land on:
const std::array<std::vector<u32>, MAX_SOCKET_NUM> kBad = {{{1}, {2}, {}, {1, 3}}};
const u32 kLanded[MAX_SOCKET_NUM][4] = {{0, 2, 3, 4}, {0, 1, 3, 4}, {0, 1, 2, 3}, {0, 2, 4, 5}};

class Forms : public EngineJob {
protected:
    void SetUp() override
    {
        EngineJob::SetUp();
        m_parms = HYN_H27U1G8F2BTR_J207_TSOP48_DevParms;
        seen_limits() = {};
    }
    void TearDown() override
    {
        if (m_alg)
            ZelAlgorithm::AlgorithmDestruct(m_alg);
        m_alg = nullptr;
        EngineJob::TearDown();
    }

    // The module's own engine makes way for one of another form; the host
    // is registered, so construction-time errors reach it.
    void clear_module(u32 scheme)
    {
        host().feature_set("Bad block handling type", scheme);
        m_module.start(&host());
        m_module.destroy();
    }
    void adopt(StdNand* e)
    {
        ASSERT_NE(e, nullptr);
        m_engine = e;
        FlashAlg* view = e;
        m_alg = view;
        m_alg->ProgApiPtrSet(&host());
        m_alg->Initialize();
    }
    void power_up()
    {
        m_alg->PowerUp();
        ASSERT_TRUE(host().miscompares().empty());
    }
    void expect_image_landed(u32 blocks)
    {
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 lb = 0; lb < blocks; ++lb)
                for (u32 pg = 0; pg < 64; pg += 21)
                    ASSERT_EQ(page(i, kLanded[i][lb], pg), image_page(lb, pg))
                        << "DUT " << i << " logical " << lb << " page " << pg;
    }

    DEVPARMS m_parms;
};

// The 64-bit form: no sector table but sector groups, the kind it is given,
// its two 64-bit records kept for the host, and limits past 4 GiB that the
// scheme receives whole and compares in 64 bits.
TEST_F(Forms, SixtyFourBitFormKeepsItsRecordsAndHandsTheLimitsWhole)
{
    DEVSECTORGROUPS groups[] = {{0, kBlockBytes, 1024}, {0, 0, 0}};
    alignas(8) u8 parms64Storage[16] = {};
    DEVPARMS_64* parms64 = reinterpret_cast<DEVPARMS_64*>(parms64Storage);
    const Limits want = {0x100000000ull, 0x100000000ull, 0x180000000ull, 0x140000000ull,
                         0x200000000ull};
    factory_bad(kBad);
    image_make(3);
    clear_module(kLimitsId);
    adopt(StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins, nullptr, groups,
                             parms64, static_cast<AlgorithmTypes::ALGO_TYPE_E>(9),
                             &HYN_H27U1G8F2BTR_J207_TSOP48_Params, want.avail_beg, want.img_beg,
                             want.avail_end, want.img_end, want.dev_size, false, nullptr, nullptr));
    EXPECT_EQ(static_cast<u32>(m_alg->AlgoTypeGet()), 9u);
    EXPECT_EQ(m_engine->GetDevSectorGroups(), groups);
    EXPECT_EQ(m_engine->GetDevParms64(), parms64);
    EXPECT_EQ(m_engine->GetDevSectors(), nullptr);

    const Limits& got = seen_limits();
    EXPECT_EQ(got.avail_beg, want.avail_beg);
    EXPECT_EQ(got.img_beg, want.img_beg);
    EXPECT_EQ(got.avail_end, want.avail_end);
    EXPECT_EQ(got.img_end, want.img_end);
    EXPECT_EQ(got.dev_size, want.dev_size);

    // Image sizes against the limits: the device holds 8 GiB, the die's part
    // of the image (1 GiB) fits the die's 2 GiB, which fits the scheme's
    // limit.
    BadBlockMgr* s = m_engine->SchemeGet();
    host().job_info_set(18, "5368709120");  // 5 GiB
    EXPECT_NO_THROW(s->UserDataSizeCheck(0x80000000u));
    host().job_info_set(18, "9663676416");  // 9 GiB
    try {
        s->UserDataSizeCheck(0x80000000u);
        ADD_FAILURE() << "9 GiB passed";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 41u);
        EXPECT_EQ(e.message,
                  "Whole user data image size exceeds whole maximum available size on "
                  "the devic (9663676416 bytes provided, 8589934592 bytes max)");
    }
    host().job_info_set(18, "5368709120");
    try {
        s->UserDataSizeCheck(0x40000000u);
        ADD_FAILURE() << "a die area above the scheme's limit passed";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 41u);
        EXPECT_EQ(e.message,
                  "User data image size exceeds maximum available size on the Die for "
                  "the requirement of the BadBlockScheme (2147483648 bytes provided, "
                  "1073741824 bytes max)");
    }

    host().job_info_set(18, std::to_string(m_image.size()));
    power_up();
    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    expect_image_landed(3);
}

// Blocks pre-programmed before the image take their data from the image
// address the sector-group table gives their logical block. The groups leave
// a gap: sectors 0-1 are image blocks 0-1, sectors 2-4 image blocks 4-6,
// sector 5 lies past the image (programmed blank, left selected).
TEST_F(Forms, PreProgrammedBlocksTakeTheirDataWhereTheSectorGroupsSay)
{
    DEVSECTORGROUPS groups[] = {{0, kBlockBytes, 2},
                                {4ull * kBlockBytes, kBlockBytes, 3},
                                {20ull * kBlockBytes, kBlockBytes, 1},
                                {0, 0, 0}};
    recorder().preprog = {
        {3, {{100, 101, 102, 103}}}, {2, {{110, 110, 111, 111}}}, {5, {{120, 121, 122, 123}}}};
    factory_bad(kBad);
    image_make(8);
    clear_module(kRecorderId);
    adopt(StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins, nullptr, groups,
                             nullptr, AlgorithmTypes::ALGO_TYPE_ENGINE,
                             &HYN_H27U1G8F2BTR_J207_TSOP48_Params, 0, 0, 0, 0, 0, false, nullptr,
                             nullptr));
    power_up();
    host().BlockSelectSet(1, 2, 0);  // entry 2 is not to be programmed at all
    host().BlockSelectCommit();
    m_window.num_blks = 2;
    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());

    const u32 at3[MAX_SOCKET_NUM] = {100, 101, 102, 103};
    const u32 at5[MAX_SOCKET_NUM] = {120, 121, 122, 123};
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        for (u32 pg = 0; pg < 64; ++pg)
            ASSERT_EQ(page(i, at3[i], pg), image_page(5, pg)) << "DUT " << i << " page " << pg;
        EXPECT_EQ(page(i, at5[i], 63), std::vector<u8>(2112, 0xFF)) << "DUT " << i;
        EXPECT_TRUE(dev(i).page_erased(110 + i / 2, 0)) << "DUT " << i;
        EXPECT_EQ(dev(i).block_ops(at5[i]), 64u) << "DUT " << i << ": programmed blank";
        EXPECT_EQ(page(i, kLanded[i][1], 0), image_page(1, 0)) << "DUT " << i;
    }
    EXPECT_FALSE(host().block_selected(1, 3));
    EXPECT_TRUE(host().block_selected(1, 5));
    EXPECT_FALSE(host().block_selected(1, 2));
}

// OTP pages are image sectors too: with only a sector-group table, the
// record's sector is found by the same walk. The two OTP pages are sectors
// 1024 and 1025, a group of page-sized sectors after the 1024 blocks.
TEST_F(Forms, OtpPagesAreFoundInTheSectorGroups)
{
    const std::vector<u8> entry = {0x29, 0x17, 0x04, 0x19};
    sim::NandParams p = sim::NandParams::H27U1G8F2BTR();
    p.otp_entry = entry;
    p.otp_pages = 4;
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        prog().socket_fill(i, p);
    DEVSECTORGROUPS groups[] = {
        {0, kBlockBytes, 1024}, {1024ull * kBlockBytes, 2112, 2}, {0, 0, 0}};
    const NAND_OTP_Record records[2] = {{1024, 0, 0, 0}, {1025, 0, 1, 0}};
    NAND_OTP_Info otp = OtpInfoMake(entry, records, 2);
    m_parms.num_sectors = 1026;

    clear_module(0);
    adopt(StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins, nullptr, groups,
                             nullptr, AlgorithmTypes::ALGO_TYPE_ENGINE,
                             &HYN_H27U1G8F2BTR_J207_TSOP48_Params, 0, 0, 0, 0, 0, false, &otp,
                             nullptr));
    power_up();
    // Block 1023, then the two OTP sectors.
    m_image.assign(kBlockBytes + 2 * 2112, 0xFF);
    for (size_t k = 0; k < m_image.size(); ++k)
        if (k % 2112 < 2048)
            m_image[k] = static_cast<u8>(k * 11 + k / 2112);
    m_window = ImagePageInfo();
    m_window.beg_data_p = m_image.data();
    m_window.end_data_p = m_image.data() + m_image.size() - 1;
    m_window.img_offset_lo = 1023 * kBlockBytes;
    m_window.beg_blk = 1023;
    m_window.num_blks = 3;
    m_window.stream_offset = ~0ull;
    host().block_maps_reset(1026);

    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        for (u32 k = 0; k < 2; ++k)
            EXPECT_EQ(dev(i).otp_page(k),
                      std::vector<u8>(m_image.begin() + kBlockBytes + k * 2112,
                                      m_image.begin() + kBlockBytes + (k + 1) * 2112))
                << "DUT " << i << " OTP page " << k;
}

// A device definition that counts two dies in its flags but is built
// without a die table is refused at Initialize.
TEST_F(Forms, TwoDiesWithoutADieTableAreRefused)
{
    m_parms.ctrl_flags = 1u << CTRL_DIES_SHIFT;
    clear_module(1);
    m_engine = StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                                  HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors,
                                  &HYN_H27U1G8F2BTR_J207_TSOP48_Params, 0, 0, 0, 0, 0, false);
    ASSERT_NE(m_engine, nullptr);
    FlashAlg* view = m_engine;
    m_alg = view;
    m_alg->ProgApiPtrSet(&host());
    try {
        m_alg->Initialize();
        ADD_FAILURE() << "initialised";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "Error: No die info while die numbers > 1");
    }
}

// The older record without pins builds an engine on the standard pins on a
// chip-enable-toggle adapter (J207) and runs a job with them; on any other
// adapter it is refused with 552 and leaves the pool as it was.
TEST_F(Forms, OlderRecordUsesTheStandardPinsOnlyOnAChipEnableToggleAdapter)
{
    const StdNandParamsPins& p = HYN_H27U1G8F2BTR_J207_TSOP48_Params;
    StdNandParams old = {p.DevBlocks,
                         p.UserBlocks,
                         p.PagesPerBlock,
                         p.BlkBadMax,
                         p.PageMainSize,
                         p.PageSpareSize,
                         p.AleStyle,
                         p.read_timeout,
                         p.reset_timeout,
                         nullptr,
                         0,
                         0};
    clear_module(1);

    DEVPARMS other = m_parms;
    other.adapter_num = 0x00031415;
    void* before = LM_Phapi::AlignedBufGet(8);
    LM_Phapi::AlignedBufFree(before);
    try {
        StdNand* e =
            StdNand::CreateObj(&other, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                               HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors, &old, 0, 0, 0, 0, 0, false);
        ADD_FAILURE() << "built " << e;
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u);
        EXPECT_EQ(e.message, "Obsolete ctor used; please use Parameterset with Pins");
    }
    void* after = LM_Phapi::AlignedBufGet(8);
    EXPECT_EQ(after, before) << "the refused engine kept its pool buffer";
    LM_Phapi::AlignedBufFree(after);

    factory_bad(kBad);
    image_make(2);
    host().calls_clear();
    adopt(StdNand::CreateObj(&m_parms, HYN_H27U1G8F2BTR_J207_TSOP48_DevPins,
                             HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors, &old, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(calls_of("NandCtrlPinsSet"),
              std::vector<std::string>{"NandCtrlPinsSet(16,166,167,165,164)"});
    power_up();
    EXPECT_EQ(m_engine->Program(m_window), OP_PASS);
    EXPECT_EQ(m_engine->Verify(m_window), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());
    expect_image_landed(2);
}

}  // namespace
}  // namespace engine_test
