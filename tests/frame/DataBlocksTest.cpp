// The two data blocks the loader reads, taken back out of their sections of
// the linked program and checked field by field.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "frame/lm_alg.h"

extern "C" {
extern const u8 __start_lm_config[];
extern const u8 __stop_lm_config[];
extern const u8 __start_algo_sig[];
extern const u8 __stop_algo_sig[];
}

namespace {

u32 be32(const u8* p)
{
    return (u32(p[0]) << 24) | (u32(p[1]) << 16) | (u32(p[2]) << 8) | u32(p[3]);
}

bool AllZero(const u8* b, const u8* e)
{
    for (; b != e; ++b)
        if (*b)
            return false;
    return true;
}

// The NUL-padded text of a field.
std::string Field(const u8* p, size_t size)
{
    std::string s(reinterpret_cast<const char*>(p), size);
    return s.substr(0, s.find('\0'));
}

std::vector<std::string> Split(const std::string& s)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    for (size_t nl; (nl = s.find('\n', pos)) != std::string::npos; pos = nl + 1)
        lines.push_back(s.substr(pos, nl - pos));
    lines.push_back(s.substr(pos));
    return lines;
}

TEST(ModuleDataBlocks, ConfigurationBlockFieldByField)
{
    const u8* b = __start_lm_config;
    ASSERT_EQ(static_cast<size_t>(__stop_lm_config - b), 4164u);
    EXPECT_EQ(be32(b + 0x000), 0x2BAD4ADAu);
    EXPECT_EQ(be32(b + 0x004), 0x1000u);
    EXPECT_EQ(be32(b + 0x008), 270u);
    EXPECT_TRUE(AllZero(b + 0x00C, b + 0x014));
    EXPECT_EQ(be32(b + 0x014), 0u);  // the load address, the loader's to fill
    EXPECT_TRUE(AllZero(b + 0x018, b + 0x024));
    EXPECT_EQ(Field(b + 0x024, 32), "OSE load module");
    EXPECT_TRUE(AllZero(b + 0x024 + 15, b + 0x044));

    const std::string text(reinterpret_cast<const char*>(b + 0x044), 270);
    const std::string id = LM_IDENTITY;
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9A-F]{8}")));
    EXPECT_EQ(text,
              "OSE_LM_IDENTITY=" + id + "\n"
              "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
              "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
              "OSE_LM_POOL_SIZE=0x8000\n"
              "OSE_LM_SUPERVISOR_MODE=YES\n"
              "OSE_LM_MAIN_NAME=" + id + "\n"
              "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
              "OSE_LM_MAIN_PRIORITY=20\n");
    EXPECT_TRUE(AllZero(b + 0x044 + 270, __stop_lm_config));
}

TEST(ModuleDataBlocks, InformationBlockFieldByField)
{
    const u8* b = __start_algo_sig;
    ASSERT_EQ(static_cast<size_t>(__stop_algo_sig - b), 1052u);
    EXPECT_EQ(Field(b, 40), "Tarnwick Corporation Algorithm");
    EXPECT_TRUE(AllZero(b + 30, b + 40));

    const std::string text = Field(b + 40, 1012);
    EXPECT_TRUE(AllZero(b + 40 + text.size(), __stop_algo_sig)) << "NUL and zeros to the end";
    const std::vector<std::string> lines = Split(text);
    ASSERT_EQ(lines.size(), 5u) << text;
    EXPECT_EQ(lines[0], "OS=OSE 4.3.1");
    EXPECT_TRUE(std::regex_match(lines[1], std::regex("Compiler=.+"))) << lines[1];
    EXPECT_TRUE(std::regex_match(
        lines[2], std::regex("Builddate=(January|February|March|April|May|June|July|August|"
                             "September|October|November|December) [0-3][0-9] [0-9]{4} "
                             "[0-2][0-9]:[0-5][0-9]:[0-6][0-9]")))
        << lines[2];
    EXPECT_EQ(lines[3], "Encryption=1");
    // The last line has no line feed.
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("Signature=[0-9A-F]{58}"))) << lines[4];
}

}  // namespace
