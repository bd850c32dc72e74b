// `nandjob run` as a process for the tests: it runs under the cross build's
// emulator, if any, with its standard output and error in one text, in a
// work directory of its own per test.
#ifndef TESTS_JOB_NANDJOB_PROCESS_H
#define TESTS_JOB_NANDJOB_PROCESS_H

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace job_test {

namespace fs = std::filesystem;

constexpr unsigned kPageBytes = 2112;
constexpr unsigned kDataBytes = 2048;
constexpr unsigned kPages = 64;
constexpr unsigned long long kBlockBytes = 64ull * kPageBytes;
constexpr unsigned long long kDeviceBytes = 1024 * kBlockBytes;

using Bytes = std::vector<unsigned char>;

inline Bytes file_bytes(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string file_text(const fs::path& p)
{
    Bytes b = file_bytes(p);
    return std::string(b.begin(), b.end());
}

inline void file_put(const fs::path& p, const Bytes& b)
{
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// One raw page of a dump.
inline Bytes dump_page(const fs::path& dump, unsigned block, unsigned page)
{
    std::ifstream in(dump, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(block * kBlockBytes + page * kPageBytes));
    Bytes b(kPageBytes);
    in.read(reinterpret_cast<char*>(b.data()), kPageBytes);
    if (in.gcount() != kPageBytes)
        b.clear();
    return b;
}

inline bool erased(const Bytes& page)
{
    if (page.size() != kPageBytes)
        return false;
    for (unsigned char c : page)
        if (c != 0xFF)
            return false;
    return true;
}

inline Bytes image_page(const Bytes& image, unsigned lb, unsigned page)
{
    auto at = image.begin() + static_cast<std::ptrdiff_t>(lb * kBlockBytes + page * kPageBytes);
    return Bytes(at, at + kPageBytes);
}

// `blocks` blocks, every page different; spare bytes 0xFF but the last, so
// that no page carries a bad-block mark.
inline Bytes image_make(unsigned blocks)
{
    Bytes img(blocks * kBlockBytes, 0xFF);
    for (size_t q = 0; q < blocks * kPages; ++q) {
        unsigned char* pg = &img[q * kPageBytes];
        for (unsigned k = 0; k < kDataBytes; ++k)
            pg[k] = static_cast<unsigned char>(q * 13 + k * 7 + (k >> 9));
        pg[kPageBytes - 1] = static_cast<unsigned char>(q);
    }
    return img;
}

// The skip rule: logical block lb lands on the lb-th good block.
inline unsigned skip_phys(unsigned lb, const std::set<unsigned>& bad)
{
    unsigned b = 0;
    for (unsigned n = 0;; ++b) {
        if (bad.count(b))
            continue;
        if (n++ == lb)
            return b;
    }
}

struct Outcome {
    int rc;
    std::string out;  // standard output and error
};

class NandjobRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "." + info->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_dir = fs::path(JOB_WORK_DIR) / name;
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    // Dumps are whole devices; leave none behind.
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path at(const std::string& name) const { return m_dir / name; }
    fs::path out() const { return at("out"); }

    // `shell` goes in front of the command, e.g. to set a limit.
    Outcome run(const std::vector<std::string>& args, const std::string& shell = "")
    {
        std::string cmd = shell + std::string(NANDJOB_EMULATOR) + " '" + NANDJOB_PATH + "'";
        for (const std::string& a : args)
            cmd += " '" + a + "'";
        const fs::path log = at("stdout.txt");
        cmd += " > '" + log.string() + "' 2>&1";
        const int status = std::system(cmd.c_str());
        Outcome r;
        r.rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = file_text(log);
        return r;
    }

    fs::path m_dir;
};

}  // namespace job_test

#define EXPECT_HAS(text, part) \
    EXPECT_NE((text).find(part), std::string::npos) << "no \"" << (part) << "\" in:\n" << (text)

#endif
