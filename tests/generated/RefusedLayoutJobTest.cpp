// Layouts that cannot exist on the H27U1G8F2BTR (2048-byte pages, 1024
// blocks) are refused when the job is initialised, and a program run after
// the refusal is turned down: nothing reaches a device.
#include <gtest/gtest.h>

#include <string>

#include "tests/bbm/SchemeFixture.h"
#include "tests/generated/GeneratedJob.h"

namespace {

using namespace generated_test;

struct Refused {
    const char* name;
    u32 id;
    const char* file;
};

class RefusedLayoutJob : public GeneratedJob, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedLayoutJob, InitializeReportsTheLayoutBeforeProgramming)
{
    const Refused& c = GetParam();
    host().feature_set("Orvantile2 - language cnt", 4);
    try {
        start(c.id);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 552u) << e.text();
        EXPECT_EQ(e.file, c.file);
    }
    image_make(2);
    int result = OP_PASS;
    try {
        result = program();
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
        result = OP_PROG_FAIL;
    }
    EXPECT_NE(result, OP_PASS);
    EXPECT_EQ(prog().counters().programs, 0u);
    EXPECT_EQ(prog().counters().erases, 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedLayoutJob,
                         ::testing::Values(Refused{"PartitionTable", 0xB7, "BBMgr_Skip_Partition_Table"},
                                           Refused{"Orvantile2", 0x33, "BBMgr_Orvantile2"},
                                           Refused{"Orvantile2_1", 0x41, "BBMgr_Orvantile2_1_27"}),
                         [](const ::testing::TestParamInfo<Refused>& i) { return std::string(i.param.name); });

class SchemeMemory : public bbm_test::SchemeTest {};

// A host that gives no memory gets an error report, never a write through a
// null buffer.
TEST_F(SchemeMemory, NoHostMemoryIsAnErrorReport)
{
    for (u32 n = 1; n <= 9; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        host.feature_set(p + " Start", n);
        host.feature_set(p + " End", n);
        host.feature_set(p + " Length", 1);
    }
    const u32 ids[] = {0x10B, 0xB7, 0x33, 0x41};
    for (u32 id : ids) {
        SCOPED_TRACE(testing::Message() << "scheme 0x" << std::hex << id);
        BadBlockMgr* s = build(id, false);
        host.malloc_refuse_after(0);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, 553);
        host.malloc_allow();
        release();
    }
}

}  // namespace
