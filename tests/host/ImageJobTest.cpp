// The host's image as `nandjob run` hands it to the module: generated or
// read from the user's file a piece at a time, never held whole. Jobs on
// small images, the dumps read back page by page.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/job/NandjobProcess.h"

#ifdef NAND_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

namespace {

using namespace job_test;

// The generated image by the rule its documentation gives: word k (bytes
// 4k to 4k + 3, low byte first) is the (k + 1)-th output of the xorshift
// generator x ^= x << 13; x ^= x >> 17; x ^= x << 5 from 0x2545F491, and the
// spare byte at the mark offset of every page is 0xFF.
Bytes generated_image(unsigned blocks, unsigned mark_offset = 0)
{
    Bytes img(blocks * kBlockBytes);
    std::uint32_t x = 0x2545F491u;
    for (size_t i = 0; i < img.size(); i += 4) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        for (unsigned b = 0; b < 4; ++b)
            img[i + b] = static_cast<unsigned char>(x >> (8 * b));
    }
    for (size_t q = 0; q < img.size() / kPageBytes; ++q)
        img[q * kPageBytes + kDataBytes + mark_offset] = 0xFF;
    return img;
}

#ifdef NAND_TEST_HAVE_ZLIB
// A whole dump's CRC-32, read a piece at a time.
unsigned long file_crc(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::vector<char> buf(1 << 20);
    unsigned long crc = crc32(0, nullptr, 0);
    while (in.read(buf.data(), static_cast<std::streamsize>(buf.size())) || in.gcount() > 0)
        crc =
            crc32(crc, reinterpret_cast<const Bytef*>(buf.data()), static_cast<uInt>(in.gcount()));
    return crc;
}
#endif

// CRC-32 (zlib) of each socket's dump, of a read-back and, per path, of
// the event log, recorded from this job on the code that still held the
// image whole in memory: what paging it must leave as it was. The devices
// end the same on every path.
const unsigned long kDumpCrc[4] = {0x6d480ef8, 0x74d97bc2, 0xb9eb94c1, 0x6d480ef8};
const unsigned long kReadCrc = 0x734e9aec;

struct PathCase {
    const char* fpga;
    unsigned long events;  // the event log's CRC-32
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.fpga;
}

class GeneratedImageJob : public NandjobRun, public ::testing::WithParamInterface<PathCase> {};

// "BB: max allowed" leaves Skip four blocks, which the generated image
// fills; each device holds the image's pages where the skip rule puts them,
// reads them back, and its dump and the event log are those of before.
TEST_P(GeneratedImageJob, DumpsAreThePagesOfTheRule)
{
    const PathCase& c = GetParam();
    const Outcome r =
        run({"run", "--set", "BB: max allowed=1020", "--bad", "2:1", "--bad", "3:2,3", "--fpga",
             c.fpga, "--ops", "erase,program,verify,read", "--out", out().string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_HAS(r.out, "image 4 blocks (generated)");
    const Bytes image = generated_image(4);
    const std::set<unsigned> bad[5] = {{}, {}, {1}, {2, 3}, {}};
    for (int s = 1; s <= 4; ++s) {
        const std::string n = std::to_string(s);
        EXPECT_HAS(r.out, "socket " + n + ": pass");
        const fs::path dump = out() / ("socket-" + n + ".bin");
        for (unsigned lb = 0; lb < 4; ++lb)
            for (unsigned pg = 0; pg < kPages; ++pg)
                ASSERT_EQ(dump_page(dump, skip_phys(lb, bad[s]), pg), image_page(image, lb, pg))
                    << "socket " << s << " logical " << lb << " page " << pg;
        EXPECT_TRUE(erased(dump_page(dump, skip_phys(4, bad[s]), 0))) << "socket " << s;
        const Bytes back = file_bytes(out() / ("read-" + n + ".bin"));
        EXPECT_TRUE(back == image) << "socket " << s;
#ifdef NAND_TEST_HAVE_ZLIB
        EXPECT_EQ(file_crc(dump), kDumpCrc[s - 1]) << "socket " << s;
        EXPECT_EQ(file_crc(out() / ("read-" + n + ".bin")), kReadCrc) << "socket " << s;
#endif
    }
#ifdef NAND_TEST_HAVE_ZLIB
    EXPECT_EQ(file_crc(out() / "events.log"), c.events);
#endif
}

// One job per path: processor-driven, state machine, and fast mode with
// the pages taken from the mass-storage stream.
INSTANTIATE_TEST_SUITE_P(Fpga, GeneratedImageJob,
                         ::testing::Values(PathCase{"standard", 0xc93041af},
                                           PathCase{"accelerated", 0x1748fbce},
                                           PathCase{"fast", 0x03727445}),
                         [](const ::testing::TestParamInfo<PathCase>& i) {
                             return std::string(i.param.fpga);
                         });

}  // namespace
