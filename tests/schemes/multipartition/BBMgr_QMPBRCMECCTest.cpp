// "QMP with BRCM ECC": the Qualcomm map with debug lines of its own, and the
// errors it reports under the scheme it runs.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/multipartition/PartitionMapFixtures.h"

namespace {

using namespace qmp_test;

TEST_F(PartitionMapVariants, BrcmEccIsTheQualcommMapWithDebugLines)
{
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr* s = build(0xE7, false);
    EXPECT_NE(rt::debug_text().find("BBMgr_QMP_BRCM_ECC construct\n"), std::string::npos);
    s->Initialize();
    EXPECT_NE(rt::debug_text().find("BBMgr_QMP_BRCM_ECC Initialize()\n"), std::string::npos);
    EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {63, 15}}));
    rt::debug_clear();
    release();
    const std::string text = rt::debug_text();
    const size_t own = text.find("BBMgr_QMP_BRCM_ECC Destruct()\n");
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(own, text.find("BBMgr_QualcommMPF: dtor\n"));
    EXPECT_LT(text.find("BBMgr_QualcommMPF: dtor\n"), text.find("BBMgr_Qualcomm: dtor\n"));

    // Its errors name the scheme it runs.
    host.feature_set("QMP Partition 1 End", 1024);
    s = build(0xE7, false);
    try {
        s->Initialize();
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.file, "BBMgr_QualcommMPF");
    }
}

}  // namespace
