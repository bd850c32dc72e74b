// The tables of "Skip_QK_BBT" (0xE3) and "Skip_QK_BBT_MPF" (0xF4): the 16-bit
// code and the empty set's pages against the texts' vectors, and what both
// schemes refuse before anything is programmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/kit/QmpSettings.h"
#include "tests/schemes/table/QkBbtJob.h"

namespace {

using namespace qk_test;

// Checks the test-side 16-bit code and the pages built from it against fixed vectors, then runs
// both schemes into settings they must refuse. The reference code is proved first by
// hand-checkable inputs. Each refusal case then starts a scheme, matches the error report's code,
// text and file, and confirms that no device counted a program.
TEST(QkCode, TheTextsVectors)
{
    Bytes chunk(256, 0x00);
    EXPECT_EQ(CodeByDefinition(chunk.data()), 0x0000);
    // Bit 0 of byte 0 enters only the column parities at bits 12 and 13, giving 0x3000; the check
    // over bits 1..10 and 13 is then 1, so bit 15 makes 0xB000.
    chunk[0] = 0x01;
    EXPECT_EQ(CodeByDefinition(chunk.data()), 0xB000);
    chunk[0] = 0x00;
    chunk[255] = 0x80;
    EXPECT_EQ(CodeByDefinition(chunk.data()), 0x07FF);
    EXPECT_EQ(CodeByDefinition(Bytes(256, 0xFF).data()), 0x0000);
    // The two headers differ only in byte 8 (0 or 1), which flips code bits 6, 12 and 13: 0x1079
    // becomes 0x2039, stored low byte first.
    const Bytes header = QkPage({}, 0), mirror = QkPage({}, 2);
    EXPECT_EQ(Bytes(header.begin() + 2048, header.begin() + 2050), ref::Hex("79 10"));
    EXPECT_EQ(Bytes(mirror.begin() + 2048, mirror.begin() + 2050), ref::Hex("39 20"));
}

struct QkRefusal {
    const char* name;
    const char* geometry;
    u32 work_space, id, code;
    const char* text;
    const char* file;
};

class QkBbtRefusal : public QkBbtJob, public ::testing::WithParamInterface<QkRefusal> {};

TEST_P(QkBbtRefusal, InitializeRefusesBeforeAnythingIsProgrammed)
{
    const QkRefusal& c = GetParam();
    // Replaces the 33792 that SetUp gave, so it must come before start().
    host().work_space_set(c.work_space);
    qmp_test::PartitionsSet(host(), {{0, 5, 3}});
    for (u32 n = 1; n <= 16; ++n)
        host().feature_set("QMP Partition " + std::to_string(n) + " Attribute", 0);
    geometry_use(kit_test::Geometry(c.geometry));
    try {
        start(c.id);
        ADD_FAILURE() << "no error report";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(e.message, c.text);
        EXPECT_EQ(e.file, c.file);
    }
    for (int i = 0; i < MAX_SOCKET_NUM; ++i)
        EXPECT_EQ(dev(i).counters().programs, 0u);
}

const char kWorkSpaceText[] = "Work Space not large enough, check Database !!!";

// 33791 is one below the fixture's work space; the geometry cases keep 33792 so that the page size
// is what gets refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, QkBbtRefusal,
    ::testing::Values(QkRefusal{"WorkSpace", "H27U1G8F2BTR", 33791, 0xE3, 545, kWorkSpaceText,
                                "BBMgr_Skip_QK_BBT"},
                      QkRefusal{"Pages4096", "Large4096", 33792, 0xE3, 553,
                                "Not supported NAND GEOMETRY ", "BBMgr_Skip_QK_BBT"},
                      QkRefusal{"MpfWorkSpace", "H27U1G8F2BTR", 0, 0xF4, 545, kWorkSpaceText,
                                "BBMgr_Skip_QK_BBT_MPF"},
                      QkRefusal{"MpfPages512", "Small512", 33792, 0xF4, 553,
                                "Not supported NAND GEOMETRY ", "BBMgr_Skip_QK_BBT_MPF"}),
    [](const ::testing::TestParamInfo<QkRefusal>& i) { return std::string(i.param.name); });

}  // namespace
