// The host's image as `nandjob run` hands it to the module: generated or
// read from the user's file a piece at a time, never held whole, and
// reading erased past its end up to the device's user blocks, as the host
// firmware's buffer covers the whole user area. Jobs on small images, the
// dumps read back page by page.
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

Bytes image_page_at(const Bytes& image, unsigned q)
{
    return image_page(image, q / kPages, q % kPages);
}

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

// "Windows CE style" writes the image one page lower: the last page of a
// block takes the next block's first page. With a 10-block image, that page
// of block 9 lies past the image and reads erased: the job programs the
// image and passes, a replaced block included, and never reaches the table
// block.
TEST_F(NandjobRun, WindowsCeOnAShortImageProgramsItsBlocks)
{
    const Bytes image = image_make(10);
    file_put(at("image.bin"), image);
    const Outcome r = run({"run", "--scheme", "0x10", "--image", at("image.bin").string(), "--bad",
                           "2:5", "--out", out().string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out.find("error"), std::string::npos) << r.out;
    for (int s = 1; s <= 4; ++s) {
        const std::string n = std::to_string(s);
        EXPECT_HAS(r.out, "socket " + n + ": pass");
        const fs::path dump = out() / ("socket-" + n + ".bin");
        for (unsigned b = 0; b < 10; ++b) {
            // Socket 2's table replaces bad block 5 with 1022, the block
            // below the table block (1023).
            const unsigned pb = s == 2 && b == 5 ? 1022 : b;
            for (unsigned pg = 0; pg + 1 < kPages; ++pg)
                ASSERT_EQ(dump_page(dump, pb, pg), image_page_at(image, b * kPages + pg + 1))
                    << "socket " << s << " block " << pb << " page " << pg;
            if (b < 9) {
                ASSERT_EQ(dump_page(dump, pb, kPages - 1), image_page(image, b + 1, 0))
                    << "socket " << s << " block " << pb;
            }
        }
        EXPECT_TRUE(erased(dump_page(dump, 9, kPages - 1))) << "socket " << s;
        EXPECT_TRUE(erased(dump_page(dump, 10, 0))) << "socket " << s;
        EXPECT_TRUE(erased(dump_page(dump, 1023, 0))) << "socket " << s;
    }
    EXPECT_EQ(dump_page(out() / "socket-2.bin", 5, 0)[kDataBytes], 0x00);
}

// Without --image the scheme gets the generated image of the blocks it
// programs ("BB: max allowed" leaves it four, the last one its table
// block): the image's first page goes to page 0 of the table block, on the
// device's last block, followed by the table (a used count of 0, every
// block good).
TEST_F(NandjobRun, WindowsCeWithoutAnImageGetsTheGeneratedOne)
{
    const Outcome r = run({"run", "--scheme", "0x10", "--set", "BB: max allowed=1020", "--sockets",
                           "1", "--out", out().string()});
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_HAS(r.out, "image 4 blocks (generated)");
    EXPECT_HAS(r.out, "socket 1: pass");
    const Bytes image = generated_image(4);
    const fs::path dump = out() / "socket-1.bin";
    for (unsigned b = 0; b < 3; ++b)
        for (unsigned pg = 0; pg < kPages; ++pg)
            ASSERT_EQ(dump_page(dump, b, pg), image_page_at(image, b * kPages + pg + 1))
                << "block " << b << " page " << pg;
    EXPECT_EQ(dump_page(dump, 1023, 0), image_page(image, 0, 0));
    const Bytes table = dump_page(dump, 1023, 1);
    ASSERT_EQ(table.size(), kPageBytes);
    EXPECT_EQ(table[0], 0x00);
    EXPECT_EQ(table[1], 0x00);
    for (unsigned k = 2; k < kDataBytes; ++k)
        ASSERT_EQ(table[k], 0xFF) << "byte " << k;
    EXPECT_TRUE(erased(dump_page(dump, 3, 0)));
}

// A scheme that programs every block of the device gets no generated image:
// the job is refused before anything runs, saying what image it needs.
TEST_F(NandjobRun, SchemeProgrammingEveryBlockAsksForAnImage)
{
    const Outcome r = run({"run", "--scheme", "0", "--out", out().string()});
    EXPECT_EQ(r.rc, 2) << r.out;
    EXPECT_HAS(r.out,
               "nandjob run: scheme 0x00 (None) programs every block of the device and gets no "
               "generated image: give it one with --image, whole 2112-byte pages, up to 1024 "
               "blocks (138412032 bytes)");
    EXPECT_FALSE(fs::exists(out())) << r.out;
}

}  // namespace
