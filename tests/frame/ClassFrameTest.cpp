// The algorithm class frame: the not-implemented defaults, the base
// operations, the views and the destruction of an algorithm object.
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "FlashAlg64"
#include "tests/frame/FrameFixture.h"

namespace frametest {
namespace {

DEVPARMS gParms = [] {
    DEVPARMS p{};
    p.supply_a = 330;
    p.supply_b = 800;
    p.supply_c = 300;
    p.num_sectors = 77;
    return p;
}();

int gDestroyed = 0;

// The base class alone (its destructor is for derived classes).
class Base : public ZelAlgorithm {
public:
    using ZelAlgorithm::ZelAlgorithm;
};

// The smallest algorithm: every operation from the frame.
class Alg : public FlashAlg64 {
public:
    explicit Alg(ALGO_TYPE_E type) : FlashAlg64(&gParms, nullptr, nullptr, type) {}
    ~Alg() override { ++gDestroyed; }
};

// An algorithm whose host object is a plain ProgAPI.
class BaseApiAlg : public Alg {
public:
    BaseApiAlg() : Alg(ALGO_TYPE_FLASH) {}
    PROG_API_TYPE_E APITypeGet() override { return PROG_API_BASE; }
};

struct DefaultCase {
    const char* name;
    const char* file;
    std::function<long(Alg&)> call;
    long result;  // when the report returns
};

class FrameDefaults : public FrameTest {};

TEST_F(FrameDefaults, ReportNotImplementedFromTheirHeader)
{
    ImagePageInfo info{};
    const char* const fa = "include/FlashAlg";
    const char* const fa64 = "include/FlashAlg64";
    const std::vector<DefaultCase> cases = {
        {"PowerUp", fa64, [](Alg& a) { a.PowerUp(); return 0L; }, 0},
        {"PowerDown", fa64, [](Alg& a) { a.PowerDown(); return 0L; }, 0},
        {"IDCheck", fa64, [](Alg& a) { return long(a.IDCheck()); }, 0},
        {"BlankCheck", fa64, [](Alg& a) { return long(a.BlankCheck()); }, 2},
        {"Erase", fa64, [](Alg& a) { return long(a.Erase()); }, 2},
        {"Program", fa, [](Alg& a) { return long(a.Program()); }, 2},
        {"Protect", fa64, [](Alg& a) { return long(a.Protect()); }, 2},
        {"Verify", fa, [](Alg& a) { return long(a.Verify()); }, 2},
        {"Read", fa, [](Alg& a) { return long(a.Read()); }, 2},
        {"Function1", fa64, [](Alg& a) { return long(a.Function1(nullptr, 0)); }, 0},
        {"Function2", fa64, [](Alg& a) { return long(a.Function2(nullptr, 0)); }, 0},
        {"Function3", fa64, [](Alg& a) { return long(a.Function3(nullptr, 0)); }, 0},
        {"Op1", fa64, [](Alg& a) { return long(a.Op1(nullptr, 0)); }, 0},
        {"Op2", fa64, [](Alg& a) { return long(a.Op2(nullptr, 0)); }, 0},
        {"Op3", fa64, [](Alg& a) { return long(a.Op3(nullptr, 0)); }, 0},
        {"EraseBlock", fa64, [](Alg& a) { return long(a.EraseBlock(1)); }, 0},
        {"ProgramBlock", fa64, [](Alg& a) { return long(a.ProgramBlock(1)); }, 0},
        {"ProtectBlock", fa64, [](Alg& a) { return long(a.ProtectBlock(1)); }, 0},
        {"Program(info)", fa64, [&info](Alg& a) { return long(a.Program(info)); }, 2},
        {"Verify(info)", fa64, [&info](Alg& a) { return long(a.Verify(info)); }, 2},
        {"VerifySecProt", fa64, [](Alg& a) { return long(a.VerifySecProt()); }, 2},
        {"Read(info)", fa64, [&info](Alg& a) { return long(a.Read(info)); }, 2},
        {"ReadSecProt", fa64, [](Alg& a) { return long(a.ReadSecProt()); }, 2},
    };
    Alg alg(AlgorithmTypes::ALGO_TYPE_FLASH);
    static_cast<ZelAlgorithm&>(alg).ProgApiPtrSet(&host);
    for (const DefaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        host.errors_return = false;
        try {
            c.call(alg);
            ADD_FAILURE() << "no report";
        } catch (const HostError& e) {
            EXPECT_EQ(e.code, 33u);
            EXPECT_EQ(e.file, c.file);
            EXPECT_FALSE(e.has_message);
            EXPECT_GT(e.line, 0);
        }
        host.errors_return = true;
        EXPECT_EQ(c.call(alg), c.result);
    }
}

TEST_F(FrameDefaults, FlashAlgAloneReportsFromItsOwnHeader)
{
    FlashAlg alg(&gParms, nullptr, nullptr);
    static_cast<ZelAlgorithm&>(alg).ProgApiPtrSet(&host);
    EXPECT_EQ(alg.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_FLASH);
    EXPECT_EQ(alg.APITypeGet(), PROG_API_FLASH);
    EXPECT_THROW(alg.PowerUp(), HostError);
    EXPECT_EQ(host.errors.back().file, "include/FlashAlg");
    EXPECT_EQ(alg.GetNumSectors(), 77u);
}

TEST_F(FrameDefaults, BeforeAHostObjectTheReportGoesToTheDebugChannel)
{
    Alg alg(AlgorithmTypes::ALGO_TYPE_FLASH);
    EXPECT_EQ(alg.Erase(), 2);
    EXPECT_NE(rt::debug_text().find("Error at include/FlashAlg64 line "), std::string::npos);
}

class ClassFrame : public FrameTest {};

TEST_F(ClassFrame, ConstructionAndBaseOperations)
{
    Base base(&gParms, nullptr);
    EXPECT_EQ(base.AlgoTypeGet(), AlgorithmTypes::ALGO_TYPE_BASE);
    EXPECT_EQ(base.APITypeGet(), PROG_API_BASE);
    EXPECT_NE(rt::debug_text().find("ZelAlgorithm Constructed\n"), std::string::npos);

    base.Initialize();  // no host object: nothing happens
    EXPECT_EQ(rt::debug_text().find("ZelAlgorithm Initialized"), std::string::npos);

    base.ProgApiPtrSet(&host);  // API type 1: not registered with the link layer
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    base.Initialize();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SktBaseAddrGet", "GangSktBaseAddrGet",
                                                     "CompareAddrGet", "CompareMaskAddrGet"}));
    EXPECT_NE(rt::debug_text().find("ZelAlgorithm Initialized\n"), std::string::npos);

    host.calls.clear();
    base.PowerUp();
    base.PowerDown();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"SupplyA(330,1)", "SupplyB(800,1)",
                                                     "SupplyC(300,1)", "SupplyA(0,1)",
                                                     "SupplyB(0,1)", "SupplyC(0,1)"}));
    ZelAlgorithm::AlgorithmDestruct(&base);  // kind 1: nothing
}

TEST_F(ClassFrame, RegistrationFollowsTheVirtualApiType)
{
    BaseApiAlg plain;
    static_cast<ZelAlgorithm&>(plain).ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, nullptr);
    EXPECT_TRUE(host.calls.empty());

    Alg flash(AlgorithmTypes::ALGO_TYPE_FLASH);
    static_cast<ZelAlgorithm&>(flash).ProgApiPtrSet(&host);
    EXPECT_EQ(LM_Phapi::m_flashapi_p, &host);
    EXPECT_EQ(LM_Phapi::m_initialized, 1);
}

TEST_F(ClassFrame, IsSupportedAndViews)
{
    Alg alg(AlgorithmTypes::ALGO_TYPE_FLASH);
    void* out = &alg;
    EXPECT_FALSE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_FAST_PV, &out));
    EXPECT_EQ(out, nullptr);
    out = &alg;
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(alg.IsSupported(AlgorithmTypes::ALG_SUPPORT_IMAGE_PAGING, nullptr));
    EXPECT_EQ(alg.GetDevSectorGroups(), nullptr);
    EXPECT_EQ(alg.GetDevParms64(), nullptr);

    // The image-paging view comes first; the algorithm view is elsewhere.
    const void* start = &alg;
    EXPECT_EQ(static_cast<const void*>(static_cast<AlgImagePaging*>(&alg)), start);
    EXPECT_NE(static_cast<const void*>(static_cast<ZelAlgorithm*>(&alg)), start);
}

TEST_F(ClassFrame, DestructOfPoolObjectReleasesItsPoolBuffer)
{
    gDestroyed = 0;
    void* place = LM_Phapi::AlignedBufGet(sizeof(Alg));
    Alg* alg = new (place) Alg(static_cast<AlgorithmTypes::ALGO_TYPE_E>(
        AlgorithmTypes::ALGO_TYPE_ENGINE | AlgorithmTypes::ALGO_TYPE_POOL_FLAG));
    ASSERT_EQ(pPSCurPtrNum, 1u);
    ZelAlgorithm::AlgorithmDestruct(alg);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(pPSCurPtrNum, 0u);
    EXPECT_NE(rt::debug_text().find("ZelAlg Destruct: manual delete from LM_Phapi buffer\n"),
              std::string::npos);
}

TEST_F(ClassFrame, DestructOfHeapObjectLeavesThePool)
{
    const struct {
        u32 kind;
        int destroyed;
    } cases[] = {{5, 1}, {8, 1}, {9, 1}, {6, 1}, {3, 1}, {4, 1}, {2, 0}, {7, 0}};
    void* held = LM_Phapi::AlignedBufGet(8);
    ASSERT_NE(held, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        gDestroyed = 0;
        Alg* alg = new Alg(static_cast<AlgorithmTypes::ALGO_TYPE_E>(c.kind));
        ZelAlgorithm::AlgorithmDestruct(alg);
        EXPECT_EQ(gDestroyed, c.destroyed);
        EXPECT_EQ(pPSCurPtrNum, 1u);
        if (!c.destroyed)
            delete alg;
    }
    ZelAlgorithm::AlgorithmDestruct(nullptr);
}

}  // namespace
}  // namespace frametest
