// The ways a scheme can change how the factory marks are read: a special
// mark array judged word by word, and a table the scheme reads itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/EngineJob.h"

namespace engine_test {
namespace {

using Mark = sim::NandDevice::MarkByte;

struct ArrayCase {
    const char* name;
    std::vector<u16> codes;
    u8 want10;  // sockets on which block 10 counts bad
    u8 want11;
};

class MarkArray : public EngineJob, public ::testing::WithParamInterface<ArrayCase> {};

// Block 10: DUT 0 has spare bytes 0 and 5 marked, DUT 1 byte 0 only;
// block 11: DUT 2 byte 5 only. Page 0 carries the marks.
TEST_P(MarkArray, CombinesTheCodedWordsPerSocket)
{
    dev(0).mark_bad(10, {Mark{0, 0, 0x00}, Mark{0, 5, 0x00}});
    dev(1).mark_bad(10, {Mark{0, 0, 0x00}});
    dev(2).mark_bad(11, {Mark{0, 5, 0x12}});
    recorder().special = GetParam().codes;
    start(kRecorderId);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    EXPECT_EQ(info[10], GetParam().want10);
    EXPECT_EQ(info[11], GetParam().want11);
    u32 others = 0;
    for (u32 b = 0; b < 1024; ++b)
        if (b != 10 && b != 11 && info[b])
            ++others;
    EXPECT_EQ(others, 0u);
    m_alg->PowerDown();
    EXPECT_TRUE(host().miscompares().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MarkArray,
    ::testing::Values(
        // Both bytes must be marked.
        ArrayCase{"TwoAndCodes", {3, 0, 0, 0, 0, 3, 15}, 0x1, 0x0},
        // Either byte marks the block.
        ArrayCase{"TwoOrCodes", {4, 0, 0, 0, 0, 4, 15}, 0x3, 0x4},
        ArrayCase{"FirstTwoBytesOr", {4, 4, 15}, 0x3, 0x0},
        ArrayCase{"SkipsOnly", {0, 0, 0, 15}, 0x0, 0x0}),
    [](const ::testing::TestParamInfo<ArrayCase>& i) { return std::string(i.param.name); });

// "bad block detection" with a table-style scheme: the engine reads the
// scheme's table page on every socket and takes the scheme's verdict.
TEST_F(EngineJob, TableStyleHandsEachSocketsCopyToTheScheme)
{
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        std::vector<u8> page(2112, 0xFF);
        for (u32 k = 0; k < 16; ++k)
            page[k] = static_cast<u8>(0x10 * i + k);
        dev(i).page_set(1020, 3, page);
    }
    dev(0).mark_bad(5);  // not looked at: the scheme's answer counts
    recorder().style = 2;
    recorder().table_blk = 1020;
    recorder().table_page = 3;
    recorder().table_info.assign(1024, 0);
    recorder().table_info[77] = 0x6;
    host().feature_set("bad block detection", 1);
    start(kRecorderId);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        ASSERT_EQ(recorder().table_seen[i].size(), 16u);
        for (u32 k = 0; k < 16; ++k)
            EXPECT_EQ(recorder().table_seen[i][k], 0x10 * i + k) << "DUT " << i << " word " << k;
    }
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    EXPECT_EQ(info[77], 0x6);
    EXPECT_EQ(info[5], 0x0);
    EXPECT_TRUE(logged("BBM Use BBMARK_TABLE BB mark style\n"));
}

// Page-check style: the engine reads the pages the scheme names, compares
// every word with the scheme's data and masks, and hands over the results.
TEST_F(EngineJob, PageCheckStyleComparesThePagesTheSchemeNames)
{
    dev(1).mark_bad(3);
    dev(2).mark_bad(5);
    dev(0).mark_bad(100);  // beyond the blocks the scheme checks
    recorder().style = 1;
    recorder().check_blocks = 8;
    host().feature_set("bad block detection", 1);
    start(kRecorderId);
    m_alg->PowerUp();
    EXPECT_TRUE(host().miscompares().empty());
    const u8* info = m_engine->PrimaryBadBlockInfoGet();
    EXPECT_EQ(info[3], 0x2);
    EXPECT_EQ(info[5], 0x4);
    EXPECT_EQ(info[100], 0x0);
    EXPECT_TRUE(logged("BBM Use BBMARK_PAGECHECK BB mark style\n"));
}

// A table-style scheme that cannot give the information fails every
// socket with BBDETECT at "bad block detection" 1.
TEST_F(EngineJob, TableStyleWithoutAnAnswerFailsTheSockets)
{
    recorder().style = 2;
    recorder().table_blk = 1020;
    host().feature_set("bad block detection", 1);
    start(kRecorderId);
    try {
        m_alg->PowerUp();
        ADD_FAILURE() << "power-up passed";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.message, "Unknown error calling BadBlockMemUpdate");
    }
    ASSERT_FALSE(host().miscompares().empty());
    EXPECT_EQ(host().miscompares()[0].op, AlgorithmTypes::BBDETECT);
    EXPECT_EQ(host().miscompares()[0].dut_mask, 0xF);
    EXPECT_TRUE(logged("BB mark style As error met\n"));
}

}  // namespace
}  // namespace engine_test
