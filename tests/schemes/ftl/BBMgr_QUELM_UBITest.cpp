// "QUELM UBI Style": the partitions of the image's header block placed from
// their physical starts around each socket's bad blocks; in the UBI
// partition an erased image block and every block the partition has beyond
// its data get the erase-counter header page, and nothing else.
#include <gtest/gtest.h>

#if NAND_TEST_HAVE_ZLIB
#include <zlib.h>
#endif

#include <cstring>

#include "schemes/ftl/FsCodecs.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/schemes/ftl/FsJob.h"

namespace fs_test {
namespace {

const u32 kQuelm = 0xFA;

struct Entry {
    u32 lstart, lsize, pstart, psize;
    u8 ubi;
};

// The header block's first bytes: the count at 4, the entries at 0x200, the
// flags at 0x2F0.
void HeaderWrite(u8* block, u32 count, const std::vector<Entry>& entries)
{
    PutLe32(block + 4, count);
    for (size_t i = 0; i < entries.size(); ++i) {
        u8* e = block + 0x200 + 16 * i;
        PutLe32(e, entries[i].lstart);
        PutLe32(e + 4, entries[i].lsize);
        PutLe32(e + 8, entries[i].pstart);
        PutLe32(e + 12, entries[i].psize);
        block[0x2F0 + i] = entries[i].ubi;
    }
}

// Image blocks 1-2: a plain partition at 10-13; 3-5: a UBI partition at
// 20-25 with three blocks beyond its data (image blocks 6-8).
const std::vector<Entry> kParts = {{0, 2, 10, 4, 0}, {2, 3, 20, 6, 1}};

// The erase-counter header page, from the UBI layout: big-endian fields,
// each 4-byte group reversed on the page, the CRC least significant byte
// first, each 512-byte chunk's code in its spare.
Bytes EcHeaderPage(const u8 sequence[4])
{
    u8 ubi[64] = {'U', 'B', 'I', '#', 1};
    PutBe32(ubi + 16, 2048);
    PutBe32(ubi + 20, 4096);
    for (u32 k = 0; k < 4; ++k)
        ubi[24 + k] = sequence[3 - k];
    Bytes pg(2112, 0xFF);
    for (u32 k = 0; k < 60; ++k)
        pg[k] = ubi[(k & ~3u) + 3 - (k & 3u)];
    PutLe32(&pg[60], crc32(0xFFFFFFFFu, ubi, 60));
    CalculateSpareData(pg.data(), 2048, &pg[2048]);
    return pg;
}

class QuelmJob : public FsJob {
protected:
    void image_build()
    {
        window_make(0, 9);
        std::memset(window_page_p(0, 0), 0xFF, geo().block_bytes());
        HeaderWrite(window_page_p(0, 0), 2, kParts);
        // The UBI partition's first block carries sequence number 0.
        std::memset(window_page_p(3, 0) + 24, 0, 4);
        // Erased: plain block 2, UBI block 4 and the blocks beyond the data.
        for (u32 b : {2u, 4u, 6u, 7u, 8u})
            std::memset(window_page_p(b, 0), 0xFF, geo().block_bytes());
        // UBI block 5 has an erased first page but data further on.
        std::memset(window_page_p(5, 0), 0xFF, geo().page_bytes());
        host().image_set(m_image);
    }
};

TEST_F(QuelmJob, PartitionsAndUbiHeadersOnEachSocket)
{
    image_build();
    const BadLists bad = {{{}, {11, 21}, {20, 23, 24}, {22, 24, 25}}};
    factory_bad(bad);
    power_up(kQuelm);
    ASSERT_TRUE(host().miscompares().empty());
    for (u32 b = 0; b < 20; ++b)
        EXPECT_EQ(host().block_selected(1, b), b >= 1 && b <= 8) << "block " << b;
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());

    const u8 zero[4] = {};
    const Bytes header = EcHeaderPage(zero);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        std::vector<u32> used;
        // Data blocks: the k-th good block of the partition.
        for (u32 lb = 1; lb <= 5; ++lb) {
            const Entry& p = kParts[lb <= 2 ? 0 : 1];
            const u32 pb = SkipTo(bad[i], p.pstart, p.pstart + lb - 1 - p.lstart);
            used.push_back(pb);
            for (u32 pg : {0u, 1u, 3u, 63u}) {
                Bytes want = window_page(lb, pg);
                if (lb == 4)  // the erased UBI block: the header page, then nothing
                    want = pg == 0 ? header : Bytes(2112, 0xFF);
                ASSERT_EQ(dev_page(i, pb, pg), want) << "logical " << lb << " page " << pg;
            }
        }
        // Blank blocks: the skip rule from the partition start, while it
        // stays inside the partition.
        for (u32 k = 0; k < 3; ++k) {
            const u32 pb = SkipTo(bad[i], 20, 20 + 3 + k);
            if (pb >= 26)
                continue;
            used.push_back(pb);
            EXPECT_EQ(dev_page(i, pb, 0), header) << "blank " << k;
            EXPECT_TRUE(dev(i).page_erased(pb, 1)) << "blank " << k;
        }
        for (u32 b = 0; b < 30; ++b) {
            const bool skip = std::count(used.begin(), used.end(), b) ||
                              std::count(bad[i].begin(), bad[i].end(), b);
            EXPECT_TRUE(skip || dev(i).page_erased(b, 0)) << "block " << b;
        }
    }
    // Socket 1 keeps two of the three blank blocks (24, 25), socket 2 none:
    // its data end at 25.
    EXPECT_EQ(dev_page(1, 24, 0), header);
    EXPECT_EQ(dev_page(1, 25, 0), header);
    EXPECT_EQ(dev_page(2, 25, 1), window_page(5, 1));

    // The header page field by field.
    const Bytes h = dev_page(0, 21, 0);
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 8), (Bytes{0x23, 0x49, 0x42, 0x55, 0, 0, 0, 1}));
    EXPECT_EQ(Bytes(h.begin() + 8, h.begin() + 16), Bytes(8, 0));
    EXPECT_EQ(GetLe32(&h[16]), 2048u);
    EXPECT_EQ(GetLe32(&h[20]), 4096u);
    EXPECT_EQ(GetLe32(&h[24]), 0u);
    EXPECT_EQ(Bytes(h.begin() + 28, h.begin() + 60), Bytes(32, 0));
    EXPECT_EQ(Bytes(h.begin() + 60, h.begin() + 64), (Bytes{0x55, 0x7B, 0xCE, 0xDC}));
    EXPECT_EQ(Bytes(h.begin() + 64, h.begin() + 2048), Bytes(2048 - 64, 0xFF));
#if NAND_TEST_HAVE_ZLIB
    u8 ubi[60];
    for (u32 k = 0; k < 60; ++k)
        ubi[k] = h[(k & ~3u) + 3 - (k & 3u)];
    EXPECT_EQ(GetLe32(&h[60]), ~static_cast<u32>(::crc32(uLong(0), ubi, uInt(60))));
#endif
    for (u32 k = 1; k < 4; ++k)  // erased chunks: the code's own vector
        EXPECT_EQ(Bytes(h.begin() + 2048 + 16 * k, h.begin() + 2064 + 16 * k),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x5A, 0x5C, 0xA9,
                         0x0D, 0x3F, 0x49, 0xC0}))
            << "chunk " << k;
}

// On a 16-bit bus the header's entries stand with the bytes of each word
// exchanged, and the erase-counter header page goes out exchanged.
TEST_F(QuelmJob, SixteenBitBusExchangesTheEntriesAndTheHeaderPage)
{
    geometry_use(kit_test::Geometry("x16"));
    window_make(0, 5);
    u8* head = window_page_p(0, 0);
    std::memset(head, 0xFF, geo().block_bytes());
    HeaderWrite(head, 1, {{0, 2, 10, 4, 1}});
    for (u32 k = 0x200; k < 0x210; k += 2)
        std::swap(head[k], head[k + 1]);
    std::memset(window_page_p(1, 0) + 24, 0, 4);
    for (u32 b : {2u, 3u, 4u})
        std::memset(window_page_p(b, 0), 0xFF, geo().block_bytes());
    host().image_set(m_image);
    const BadLists bad = {{{}, {10}, {11}, {12, 13}}};
    factory_bad(bad);
    power_up(kQuelm);
    ASSERT_TRUE(host().miscompares().empty());
    ASSERT_EQ(program(), 0);
    ASSERT_EQ(verify(), 0);
    EXPECT_TRUE(breaches().empty());
    const u8 zero[4] = {};
    Bytes header = EcHeaderPage(zero);
    for (size_t k = 0; k + 1 < header.size(); k += 2)
        std::swap(header[k], header[k + 1]);
    for (int i = 0; i < MAX_SOCKET_NUM; ++i) {
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        EXPECT_EQ(dev_page(i, SkipTo(bad[i], 10, 10), 5), window_page(1, 5));
        const u32 empty = SkipTo(bad[i], 10, 11);
        EXPECT_EQ(dev_page(i, empty, 0), header);
        EXPECT_TRUE(dev(i).page_erased(empty, 1));
    }
    // The two blank blocks where the partition still has room for them.
    EXPECT_EQ(dev_page(0, 12, 0), header);
    EXPECT_EQ(dev_page(0, 13, 0), header);
    EXPECT_EQ(dev_page(1, 13, 0), header);
    EXPECT_TRUE(dev(2).page_erased(14, 0));
}

class QuelmHeader : public bbm_test::SchemeTest {
protected:
    void image(u32 count, const std::vector<Entry>& entries)
    {
        std::vector<u8> img(9 * 64 * 2112, 0xFF);
        HeaderWrite(img.data(), count, entries);
        host.image_set(img);
    }
};

TEST_F(QuelmHeader, HeadersThatCannotBePlacedAreRefused)
{
    struct Case {
        const char* name;
        u32 count;
        std::vector<Entry> entries;
        u32 code;
        const char* message;
    };
    const Case cases[] = {
        {"no partitions", 0, kParts, 553, "Image Error: Number of Partitions set to 0."},
        {"sixteen partitions", 16, kParts, 553, "Image Error: Number of Partitions above 15."},
        {"past the image",
         2,
         {{0, 2, 10, 4, 0}, {1021, 3, 20, 6, 1}},
         553,
         "Image Error: Partition 1 exceeds the image."},
        {"past the device",
         2,
         {{0, 2, 1020, 5, 0}, {2, 3, 20, 6, 1}},
         553,
         "Image Error: Partition 0 exceeds the device."},
        {"more data than blocks",
         2,
         {{0, 5, 10, 4, 0}, {5, 3, 20, 6, 1}},
         553,
         "Image Error: Partition 0 exceeds the device."},
        {"a gap before the last partition",
         2,
         {{0, 2, 10, 4, 0}, {3, 2, 20, 4, 1}},
         553,
         "Image Error: Partition 1 lies beyond the partitions' data."},
        {"two partitions on one block",
         2,
         {{0, 2, 10, 4, 0}, {1, 2, 20, 4, 1}},
         553,
         "Image Error: Partition 1 overlaps another."},
        {"blank blocks past the image",
         1,
         {{0, 3, 0, 1024, 1}},
         32,
         "assert failed: dwEnd < m_img_blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        image(c.count, c.entries);
        BadBlockMgr* s = build(kQuelm, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
    }
}

// An entry without data ends the list: the UBI partition behind it is not
// placed, its blocks are not selected.
TEST_F(QuelmHeader, AnEmptyEntryEndsTheList)
{
    image(3, {{0, 2, 10, 4, 0}, {2, 0, 16, 2, 0}, {2, 2, 50, 4, 1}});
    BadBlockMgr* s = build(kQuelm);
    for (u32 b = 0; b < 8; ++b)
        EXPECT_EQ(host.block_selected(1, b), b == 1 || b == 2) << "block " << b;
    EXPECT_FALSE(power_up(s, {{{}, {}, {}, {}}}));
    u32 phys[MAX_SOCKET_NUM];
    s->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[0], 0xFFFFFFFFu);
}

// Too many bad blocks in a partition fail that socket; its blocks stay
// inside the partition, the last one without a place.
TEST_F(QuelmHeader, APartitionShortOfGoodBlocksFailsItsSocket)
{
    image(2, kParts);
    BadBlockMgr* s = build(kQuelm);
    host.event_log_clear();
    EXPECT_FALSE(power_up(s, {{{}, {20, 21, 22, 23}, {}, {}}}));
    EXPECT_EQ(host.event_log(),
              std::vector<std::string>{"Not enough blocks in partition 1 on SKT 3 \n"});
    ASSERT_EQ(host.miscompares().size(), 1u);
    EXPECT_EQ(host.miscompares()[0].dut_mask, 0x2);
    EXPECT_EQ(host.miscompares()[0].op, AlgorithmTypes::READ);
    u32 phys[MAX_SOCKET_NUM];
    const u32 want[][2] = {{3, 24}, {4, 25}, {5, 0xFFFFFFFF}, {6, 0xFFFFFFFF}};
    for (const auto& w : want) {
        s->BlockNumTranslate(w[0], phys);
        EXPECT_EQ(phys[1], w[1]) << "logical " << w[0];
        EXPECT_EQ(phys[0], 20 + w[0] - 3) << "logical " << w[0];
    }
}

TEST_F(QuelmHeader, ASpareTooSmallForTheChunkCodesIsRefused)
{
    image(2, kParts);
    BadBlockMgr::BB_SCHEME_PARAMS p = params();
    p.spare_size = 32;  // four 512-byte chunks need 64
    BadBlockMgr* s = build(kQuelm, p, false);
    bbm_test::ExpectHostError([&] { s->Initialize(); }, 552, "Unsupported page geometry");
}

}  // namespace
}  // namespace fs_test
