// Every registered scheme of the list, built by the engine of a freshly
// loaded module (in the pool beside the engine and hardware objects): its
// Initialize runs or refuses with one of the frame's named codes, and
// when the module ends the host has all its memory back.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "bbm/BBSchemeList.h"
#include "tests/kit/GeometryJob.h"

namespace kit_test {
namespace {

class RegistrySmoke : public GeometryJob {};

TEST_F(RegistrySmoke, EverySchemeBuildsInitialisesOrRefusesAndGivesMemoryBack)
{
    const std::set<u32> refusals = {ERR_BLOCK_RANGE, ERR_WORKSPACE, ERR_LAYOUT, ERR_GENERAL};
    int built = 0;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        void* v = nullptr;
        ASSERT_TRUE(BadBlockMgr::BBQ_Ptrs[i](BadBlockMgr::BBQ_UNIQUE_ID, &v));
        const u32 id = static_cast<u32>(reinterpret_cast<std::intptr_t>(v));
        if (BBSchemeListRow(static_cast<int>(id)) < 0)
            continue;  // the tests' own schemes
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        const u32 before = host().allocations_live();
        host().feature_set("Bad block handling type", id);
        m_alg = m_module.start(&host());
        ASSERT_NE(m_alg, nullptr);
        try {
            m_alg->Initialize();
            m_engine = static_cast<StdNand*>(m_module.flash_algorithm());
            EXPECT_NE(m_engine->SchemeGet(), nullptr);
            ++built;
        } catch (const sim::HostError& e) {
            EXPECT_TRUE(refusals.count(e.code)) << e.text();
        }
        m_module.destroy();
        EXPECT_EQ(pPSCurPtrNum, 0u) << "pool entries left";
        m_module.unload();
        m_alg = nullptr;
        EXPECT_EQ(host().allocations_live(), before);
    }
    // Most build on this device; those that refuse it are the layouts of
    // other geometries and the schemes that need settings.
    EXPECT_GT(built, 20) << built;
}

}  // namespace
}  // namespace kit_test
