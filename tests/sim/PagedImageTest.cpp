// The host's paged image: whatever the module touches, in whatever order,
// reads the source's bytes (erased past them), while only a few pieces are
// in memory at once; what the module writes stays; and a fault anywhere
// else still ends the process.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sim/HostImage.h"
#include "sim/PagedImage.h"
#include "sim/SimHost.h"

namespace {

using sim::PagedImage;

// Byte o of the source: a pattern of the offset that differs from piece to
// piece and from page to page.
u8 pattern(u64 o)
{
    return static_cast<u8>(o * 131 + o / 977 + (o >> 18));
}

class PatternSource : public sim::ImageSource {
public:
    explicit PatternSource(u64 size) : m_size(size) {}
    u64 size() const override { return m_size; }
    void read(u64 offset, u8* dst, size_t n) const override
    {
        for (size_t i = 0; i < n; ++i)
            dst[i] = pattern(offset + i);
    }

private:
    u64 m_size;
};

u8 expected(u64 o, u64 size)
{
    return o < size ? pattern(o) : 0xFF;
}

constexpr u64 kPiece = PagedImage::PIECE_BYTES;
// More pieces than are held, a source that ends inside a piece, and a span
// that goes on past it.
const u64 kSize = (PagedImage::PIECES_HELD + 8) * kPiece + 1234;
const u64 kSpan = kSize + 3 * kPiece + 77;

std::unique_ptr<PagedImage> made()
{
    auto image = PagedImage::make(std::make_shared<PatternSource>(kSize), kSpan);
    EXPECT_NE(image, nullptr) << "this platform pages images";
    return image;
}

// 2112-byte reads, as the module reads pages, forwards, backwards and
// scattered: every byte is right, and the pieces in memory never exceed
// the held number.
TEST(PagedImage, ReadsTheSourceWhereverTouched)
{
    const std::unique_ptr<PagedImage> image = made();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), kSize);
    EXPECT_EQ(image->span(), kSpan);
    std::vector<u64> offsets;
    for (u64 o = 0; o < kSpan; o += 2112)
        offsets.push_back(o);
    for (u64 k = offsets.size(); k-- > 0;)
        offsets.push_back(offsets[k]);
    for (u64 k = 0; k < 200; ++k)
        offsets.push_back((k * 7919 * 2112 + k * 13) % kSpan);
    u8 page[2112];
    for (u64 o : offsets) {
        const u64 n = std::min<u64>(sizeof page, kSpan - o);
        std::memcpy(page, image->data() + o, n);
        for (u64 i = 0; i < n; ++i)
            ASSERT_EQ(page[i], expected(o + i, kSize)) << "offset " << o + i;
        ASSERT_LE(image->pieces_held(), PagedImage::PIECES_HELD) << "after offset " << o;
    }
    // Back from the end over more pieces than are held: the first ones were
    // read again.
    const u64 pieces = (kSpan + kPiece - 1) / kPiece;
    EXPECT_GE(image->pieces_read(), 2 * pieces - PagedImage::PIECES_HELD);
}

// A byte written into the image reads back after the piece would long
// have gone; the other pieces keep coming and going.
TEST(PagedImage, WhatIsWrittenStays)
{
    const std::unique_ptr<PagedImage> image = made();
    ASSERT_NE(image, nullptr);
    const u64 at = kPiece + 5;
    ASSERT_EQ(image->data()[at], pattern(at));  // held for reading first
    image->data()[at] = static_cast<u8>(~pattern(at));
    image->data()[kSize + 1] = 0x5A;  // past the source's end
    for (u64 o = 0; o < kSpan; o += 4096)
        ASSERT_EQ(image->data()[o + 1], expected(o + 1, kSize)) << "offset " << o + 1;
    EXPECT_EQ(image->data()[at], static_cast<u8>(~pattern(at)));
    EXPECT_EQ(image->data()[at + 1], pattern(at + 1));
    EXPECT_EQ(image->data()[kSize + 1], 0x5A);
    EXPECT_LE(image->pieces_held(), PagedImage::PIECES_HELD + 2);
}

TEST(PagedImageDeathTest, AFaultElsewhereStillEndsTheProcess)
{
    const std::unique_ptr<PagedImage> image = made();
    ASSERT_NE(image, nullptr);
    EXPECT_DEATH(
        {
            volatile std::uintptr_t nowhere = 8;
            *reinterpret_cast<volatile u8*>(nowhere) = 1;
        },
        "");
    EXPECT_EQ(image->data()[3], pattern(3));
}

// The host's buffer from a source: ImageBufGet answers up to the span, the
// image's bytes and then erased ones, while job information string 18
// keeps the image's own size; paged or held whole, the same bytes.
TEST(SimHostImage, SourceReadsErasedUpToTheSpan)
{
    const auto source = std::make_shared<PatternSource>(300);
    sim::SimHost host;
    host.image_set(source, 1000);
    EXPECT_STREQ(host.JobInfoStringGet(18), "300");
    EXPECT_EQ(host.image().span(), 1000u);
    struct Case {
        u32 offset, length, copied;
    } cases[] = {{0, 300, 300}, {250, 100, 100}, {300, 700, 700}, {999, 10, 1}, {1000, 1, 0}};
    for (const Case& c : cases) {
        std::vector<u8> buf(c.length + 1, 0xEE);
        void* p = buf.data();
        ASSERT_EQ(host.ImageBufGet(c.offset, &p, c.length), c.copied) << "offset " << c.offset;
        for (u32 i = 0; i < c.copied; ++i)
            ASSERT_EQ(buf[i], expected(c.offset + i, 300)) << "offset " << c.offset + i;
        EXPECT_EQ(buf[c.copied], 0xEE) << "offset " << c.offset;  // nothing beyond
    }
    sim::HostImage whole;
    whole.assign_whole(source.get(), 1000);
    EXPECT_EQ(whole.size(), 300u);
    ASSERT_EQ(whole.span(), 1000u);
    EXPECT_EQ(0, std::memcmp(whole.data(), host.image().data(), 1000));
}

}  // namespace
