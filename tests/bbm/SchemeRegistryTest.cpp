#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeList.h"
#include "bbm/BadBlockMgr.h"
#include "tests/bbm/SchemeFixture.h"

namespace {

using bbm_test::ExpectHostError;
using bbm_test::SchemeTest;

std::string answer_name(BadBlockMgr::BBQueryFunc q, BadBlockMgr::BB_SUPPORT_QUERY_E question) {
    void* v = nullptr;
    if (!q(question, &v) || v == nullptr)
        return "<none>";
    return static_cast<const char*>(v);
}

int answer_id(BadBlockMgr::BBQueryFunc q) {
    void* v = nullptr;
    EXPECT_TRUE(q(BadBlockMgr::BBQ_UNIQUE_ID, &v));
    return static_cast<int>(reinterpret_cast<std::intptr_t>(v));
}

TEST(SchemeRegistry, EveryRegisteredSchemeStandsInItsPlaceInTheList) {
    ASSERT_GT(BadBlockMgr::iNumBBQEntries, 0);
    int last_row = -1;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::BBQueryFunc q = BadBlockMgr::BBQ_Ptrs[i];
        ASSERT_NE(q, nullptr) << "entry " << i;
        const int id = answer_id(q);
        const int row = BBSchemeListRow(id);
        ASSERT_GE(row, 0) << "entry " << i << " ID 0x" << std::hex << id << " is not in the list";
        EXPECT_GT(row, last_row) << "entry " << i << " ID 0x" << std::hex << id << " out of order";
        last_row = row;
        EXPECT_EQ(answer_name(q, BadBlockMgr::BBQ_SCHEME_NAME), g_BBSchemeList[row].name);
        EXPECT_EQ(answer_name(q, BadBlockMgr::BBQ_FILE_NAME), g_BBSchemeList[row].file);
        void* ctor = nullptr;
        EXPECT_TRUE(q(BadBlockMgr::BBQ_CONSTRUCTOR, &ctor));
        EXPECT_NE(ctor, nullptr);
        void* untouched = &last_row;
        EXPECT_FALSE(q(static_cast<BadBlockMgr::BB_SUPPORT_QUERY_E>(4), &untouched));
        EXPECT_EQ(untouched, &last_row);
    }
    // The framework's own four.
    for (int id : {0x0, 0x1, 0xB5, 0x116}) {
        BadBlockMgr::BBQueryFunc q;
        EXPECT_TRUE(BadBlockMgr::GetBBSchemeCallBack(id, &q)) << "ID 0x" << std::hex << id;
    }
}

TEST(SchemeRegistry, ListHoldsTheSchemesWithUniqueIds) {
    ASSERT_EQ(g_BBSchemeListCount, 130);
    EXPECT_STREQ(g_BBSchemeList[0].name, "None");
    EXPECT_STREQ(g_BBSchemeList[129].name, "Marvell Multiple Partition style");
    for (int a = 0; a < g_BBSchemeListCount; ++a)
        for (int b = a + 1; b < g_BBSchemeListCount; ++b)
            EXPECT_NE(g_BBSchemeList[a].id, g_BBSchemeList[b].id) << a << " " << b;
    // One display name, two schemes.
    EXPECT_STREQ(g_BBSchemeList[BBSchemeListRow(0x33)].name, "Orvantile2");
    EXPECT_STREQ(g_BBSchemeList[BBSchemeListRow(0x41)].name, "Orvantile2");
    EXPECT_EQ(BBSchemeListRow(0x101), 111);
    EXPECT_EQ(BBSchemeListRow(2), -1);
}

// Query functions for a registry of the test's own; the real entries are
// put back afterwards.
template <int ID>
bool FakeQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, "fake", ID, "Fake", BBMgr_Skip::Construct);
}
bool NamelessQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    if (q == BadBlockMgr::BBQ_SCHEME_NAME)
        return false;
    return FakeQuery<0x2>(q, out);
}
bool NoCtorQuery(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out) {
    return BadBlockMgr::BBSchemeQueryAnswer(q, out, "no ctor", 0x3, "NoCtor", nullptr);
}

class OwnRegistry : public SchemeTest {
protected:
    OwnRegistry() {
        std::memcpy(m_saved, BadBlockMgr::BBQ_Ptrs, sizeof m_saved);
        m_saved_count = BadBlockMgr::iNumBBQEntries;
        BadBlockMgr::iNumBBQEntries = 0;
    }
    ~OwnRegistry() override {
        std::memcpy(BadBlockMgr::BBQ_Ptrs, m_saved, sizeof m_saved);
        BadBlockMgr::iNumBBQEntries = m_saved_count;
    }
    std::vector<int> ids() {
        std::vector<int> v;
        for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i)
            v.push_back(answer_id(BadBlockMgr::BBQ_Ptrs[i]));
        return v;
    }

private:
    BadBlockMgr::BBQueryFunc m_saved[BadBlockMgr::BBQ_MAX_ENTRIES];
    int m_saved_count;
};

TEST_F(OwnRegistry, OrderFollowsTheListWhateverOrderFilesRegisterIn) {
    // Rows 124, 2, 62 and 1 of the list, an unlisted ID, then row 3.
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x116>), 1);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x1>), 2);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x7F0>), 3);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0xB5>), 4);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x0>), 5);
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x35>), 6);
    EXPECT_EQ(ids(), (std::vector<int>{0x0, 0x1, 0x35, 0xB5, 0x116, 0x7F0}));
}

TEST_F(OwnRegistry, RegistrationBeyondTheLastSlotIsRefused) {
    for (int i = 0; i < BadBlockMgr::BBQ_MAX_ENTRIES; ++i)
        ASSERT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x1>), i + 1);
    rt::debug_clear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(FakeQuery<0x0>), -1);
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_EQ(rt::debug_text(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    BadBlockMgr::BBQueryFunc q;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(0x0, &q));
}

TEST_F(OwnRegistry, SchemeThatWillNotAnswerFailsSelection) {
    BadBlockMgr::AddBBScheme(NamelessQuery);
    BadBlockMgr::AddBBScheme(NoCtorQuery);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    host.feature_set("Bad block handling type", 2);
    ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 553,
                    "Error querying BadBlocking Scheme");
    host.feature_set("Bad block handling type", 3);
    ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 553,
                    "Error constructing BadBlocking Scheme");
    EXPECT_EQ(host.errors().back().file, "BadBlockMgr");

    BadBlockMgr::BBQueryFunc q = nullptr;
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(3, &q));
    BadBlockMgr* out = reinterpret_cast<BadBlockMgr*>(&p);
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(q, &p, &out));
    const char* name = "x";
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(NamelessQuery, &name));
    EXPECT_EQ(name, nullptr);
}

TEST_F(OwnRegistry, ListingStopsAtAnEmptyEntry) {
    BadBlockMgr::AddBBScheme(FakeQuery<0x0>);
    BadBlockMgr::AddBBScheme(nullptr);
    ExpectHostError([] { BadBlockMgr::GetAllBBSchemes(); }, 32, "assert failed: fpQuery!=NULL");
}

TEST(SchemeListing, WritesEveryRegisteredScheme) {
    rt::debug_clear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
    const std::string text = rt::debug_text();
    EXPECT_EQ(text.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    EXPECT_NE(text.find("    None                          \tID=0x 0  FileName=BBMgr_None          \n"),
              std::string::npos);
    EXPECT_NE(text.find("    Skip With 3 ByteECC           \tID=0x116  "
                        "FileName=BBMgr_Skip_With_3ByteECC\n"),
              std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), BadBlockMgr::iNumBBQEntries + 1);
}

// Selection by "Bad block handling type", as the engine asks for it.
TEST_F(SchemeTest, SelectionBuildsTheSchemeOfTheId) {
    struct Case {
        u32 id;
        const char* logged;
        bool skip;
    } cases[] = {
        {0x0, "None", false},
        {0x1, "Skip Bad Blocks", true},
        {0xB5, "Skip with Atmel BBM Largepage", true},
        {0x116, "Skip With 3 ByteECC", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        host.event_log_clear();
        BadBlockMgr* s = build(c.id, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(host.event_log(), std::vector<std::string>{std::string("Bad blocking scheme = ") + c.logged});
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(s) != nullptr, c.skip);
        EXPECT_EQ(dynamic_cast<BBMgr_None*>(s) != nullptr, !c.skip);
        release();
    }
    EXPECT_EQ(pPSCurPtrNum, 0u);
}

TEST_F(SchemeTest, SelectionErrors) {
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 553,
                    "Missing parameter: Bad block handling type");
    host.feature_set("Bad block handling type", 2);
    ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 553,
                    "Unsupported Bad block handling type ID=0x 2");
    host.feature_set("Bad block handling type", 0x7777);
    ExpectHostError([&] { BadBlockMgr::Construct(&p, nullptr); }, 553,
                    "Unsupported Bad block handling type ID=0x7777");
    EXPECT_EQ(host.errors().back().file, "BadBlockMgr");

    // The device's own setting name, however long, is used whole.
    const std::string name = "BB scheme " + std::string(150, 'n');
    ExpectHostError([&] { BadBlockMgr::Construct(&p, name.c_str()); }, 553,
                    ("Missing parameter: " + name).c_str());
    host.feature_set(name, 1);
    BadBlockMgr* s = BadBlockMgr::Construct(&p, name.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(s), nullptr);
    s->DeleteObj();
    EXPECT_EQ(pPSCurPtrNum, 0u);
}

TEST_F(SchemeTest, CompositeHelpersBuildByIdAndName) {
    BadBlockMgr::BBQueryFunc q = nullptr;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(2, &q));
    EXPECT_EQ(q, nullptr);
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(0xB5, &q));
    const char* name = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip with Atmel BBM Largepage");

    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.dev_blocks = 100;
    BadBlockMgr* inner = nullptr;
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(q, &p, &inner));
    ASSERT_NE(dynamic_cast<BBMgr_Skip*>(inner), nullptr);
    EXPECT_EQ(inner->m_dev_blocks, 100u);
    rt::debug_clear();
    inner->DeleteObj();
    EXPECT_EQ(rt::debug_text(), "BBMgr_Skip: dtor\nBadBlockMgr: dtor\n");
    EXPECT_EQ(pPSCurPtrNum, 0u);
}

}  // namespace
