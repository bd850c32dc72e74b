// The two "Orvantile2" layouts on a 2048-block device (4 pages of 2048 + 64
// bytes per block, so that whole-image fetches stay small), driven through
// the scheme interface: the management page of each socket byte for byte,
// the range translation, and the address tables relocated per socket with
// their ECC words.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "schemes/skip/SkipSectorEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeometryJob.h"

namespace {

using Bytes = std::vector<u8>;
const u32 kFirst = 0x33, kLater = 0x41;
const u32 kBlocks = 2048, kPages = 4, kPage = 2112, kBlockBytes = kPages * kPage;
const u32 kBB = kPages * 2048;  // data bytes of a block: a block's byte address step

void PutBe32(u8* p, u32 v)
{
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (24 - 8 * k));
}

class Orvantile2 : public bbm_test::SchemeTest {
protected:
    BadBlockMgr::BB_SCHEME_PARAMS geometry(u32 blocks = kBlocks) {
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.dev_blocks = blocks;
        p.img_blocks = blocks;
        p.pages_per_blk = kPages;
        return p;
    }
    // An erased image of `blocks` blocks; words are placed with put().
    void image(u32 blocks) { m_image.assign(static_cast<size_t>(blocks) * kBlockBytes, 0xFF); }
    void put(u32 blk, u32 offset, u32 word) { PutBe32(&m_image[blk * kBlockBytes + offset], word); }
    void start(u32 id, u32 work_blocks) {
        host.image_set(m_image);
        host.work_space_set(work_blocks * kBlockBytes);
        // The program map keeps one of the logical blocks that share block
        // 192 (first layout) or 128 (later layout).
        const u32 shared_from = id == kFirst ? 82 : 88, shared = id == kFirst ? 192 : 128;
        for (u32 b = shared_from; b < shared; ++b)
            host.BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, b, 0);
        host.BlockSelectCommit();
        BadBlockMgr::BB_SCHEME_PARAMS p = geometry();
        s = build(id, p);
        ASSERT_NE(s, nullptr);
    }
    void bad(const std::array<std::vector<u32>, 4>& lists) {
        s->NewDevicesNotify();
        for (u32 i = 0; i < 4; ++i)
            for (u32 b : lists[i])
                s->ReportBadBlock(static_cast<u16>(1u << i), b);
        ASSERT_FALSE(s->BadBlocksReadNotify());
    }
    // The socket's page of logical block blk as the scheme hands it.
    Bytes page_of(u32 dut, u32 blk, u32 pg) {
        BadBlockMgr::DATA_MODE_E mode;
        u8* data[4] = {};
        ImagePageInfo img = {};
        s->PageDataGet(blk, pg, mode, data, img);
        EXPECT_EQ(mode, BadBlockMgr::DATA_MODE_PER_DUT);
        return data[dut] ? Bytes(data[dut], data[dut] + kPage) : Bytes();
    }
    // The block's copy on a socket: the master image block with the given
    // words changed.
    Bytes copy_of(u32 dut, u32 blk) {
        Bytes out;
        for (u32 pg = 0; pg < kPages; ++pg) {
            Bytes p = page_of(dut, blk, pg);
            out.insert(out.end(), p.begin(), p.end());
        }
        return out;
    }
    Bytes master(u32 blk, const std::map<u32, u32>& words) {
        Bytes out(m_image.begin() + blk * kBlockBytes, m_image.begin() + (blk + 1) * kBlockBytes);
        for (const auto& w : words)
            PutBe32(&out[w.first], w.second);
        return out;
    }
    u32 phys(u32 dut, u32 blk) {
        u32 p[4];
        s->BlockNumTranslate(blk, p);
        return p[dut];
    }

    BadBlockMgr* s = nullptr;
    Bytes m_image;
};

// A management page: slot -> block, then ECCs, then the bad-block list.
Bytes MgmtPage(const std::map<u32, u32>& slots, const std::vector<u32>& bad)
{
    Bytes pg(kPage, 0xFF);
    std::memcpy(pg.data(), "Orvantile2", 10);
    for (const auto& sl : slots)
        PutBe32(&pg[sl.first < 100 ? 10 + 4 * sl.first : 128 + 4 * (sl.first - 100)], sl.second * kBB);
    PutBe32(&pg[124], tools_calculate_ecc(pg.data(), 128));
    PutBe32(&pg[252], tools_calculate_ecc(pg.data() + 128, 128));
    for (size_t k = 0; k < bad.size(); ++k)
        PutBe32(&pg[256 + 4 * k], bad[k] * kBB);
    return pg;
}

// First layout: slots from slot 0, the region starts 0-7 and the copies'
// pair starts; the rest follows from the device size.
std::map<u32, u32> FirstSlots(u32 slot0, const std::array<u32, 8>& r, const std::array<u32, 6>& pairs)
{
    std::map<u32, u32> m = {{0, slot0}, {1, 65},   {19, 193}, {20, 193}, {21, 449},
                            {22, 449},  {23, 513}, {24, 1718}, {25, 2048}};
    for (u32 i = 0; i < 7; ++i) {
        m[2 + 2 * i] = r[i];
        m[3 + 2 * i] = r[i] + 2;
    }
    m[16] = r[7];
    m[17] = m[18] = r[7] + 3;
    for (u32 c = 0; c < 3; ++c) {
        const u32 e = 524 + 398 * c;
        m[100 + 6 * c] = pairs[2 * c];
        m[101 + 6 * c] = pairs[2 * c + 1];
        m[102 + 6 * c] = e + 68;
        m[103 + 6 * c] = e + 68;
        m[104 + 6 * c] = e + 69;
        m[105 + 6 * c] = e + 398;
    }
    return m;
}

TEST_F(Orvantile2, FirstLayoutPagesTranslationAndTablesPerSocket)
{
    image(1390);
    // Copy 0's first table (image block 524) and its ECC block 526; the
    // table at +68 (592); the region table of block 79.
    put(524, 0, 532 * kBB + 0x10);   // moves on DUT 2 (block 530 bad)
    put(524, 4, 66 * kBB);           // logical 66 lands on 68 on DUT 1
    put(524, 8, 1 * kBB + 4);        // logical 1 lands on 2 on DUT 3
    put(524, 12, 5000 * kBB);        // beyond the device: left alone
    put(524, kBlockBytes - 4, 525 * kBB);  // in the last spare area: 525 -> 527 on DUT 3
    put(592, 100, 600 * kBB);        // lands on 600 everywhere
    put(79, 64, 79 * kBB + 8);       // to region 7 + 2 on each socket
    start(kFirst, 100);
    bad({{{}, {66}, {70, 530}, {1, 525}}});

    const std::array<u32, 6> pairs = {524, 526, 922, 924, 1320, 1322};
    const std::array<u32, 6> pairs3 = {526, 528, 922, 924, 1320, 1322};
    const Bytes want[4] = {
        MgmtPage(FirstSlots(1, {65, 67, 69, 71, 73, 75, 77, 79}, pairs), {}),
        MgmtPage(FirstSlots(1, {67, 69, 71, 73, 75, 77, 79, 81}, pairs), {66}),
        MgmtPage(FirstSlots(1, {65, 67, 71, 73, 75, 77, 79, 81}, pairs), {70, 530}),
        MgmtPage(FirstSlots(2, {65, 67, 69, 71, 73, 75, 77, 79}, pairs3), {1, 525}),
    };
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(page_of(i, 0, 0), want[i]) << "DUT " << i << " block 0";
        EXPECT_EQ(page_of(i, 65, 0), want[i]) << "DUT " << i << " block 65";
    }

    // Logical block -> physical block per DUT.
    struct T {
        u32 blk;
        u32 p[4];
    };
    const T table[] = {
        {0, {0, 0, 0, 0}},         {1, {1, 1, 1, 2}},         {64, {64, 64, 64, 64}},
        {65, {65, 67, 65, 65}},    {66, {66, 68, 66, 66}},    {69, {69, 71, 71, 69}},
        {70, {70, 72, 72, 70}},    {79, {79, 81, 81, 79}},    {81, {81, 83, 83, 81}},
        {82, {192, 192, 192, 192}}, {192, {192, 192, 192, 192}}, {193, {193, 193, 193, 193}},
        {523, {523, 523, 523, 523}}, {524, {524, 524, 524, 526}}, {525, {525, 525, 525, 527}},
        {526, {526, 526, 526, 528}}, {528, {528, 528, 528, 530}}, {532, {532, 532, 533, 534}},
        {591, {591, 591, 591, 591}}, {592, {592, 592, 592, 592}}, {922, {922, 922, 922, 922}},
        {1718, {1718, 1718, 1718, 1718}}, {2047, {2047, 2047, 2047, 2047}},
    };
    for (const T& t : table)
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(phys(i, t.blk), t.p[i]) << "DUT " << i << " logical " << t.blk;

    auto ecc = [](u32 word) {
        u8 b[4];
        PutBe32(b, word);
        return tools_calculate_ecc(b, 4);
    };
    const u32 last = kBlockBytes - 4;
    // Block 524 and its ECC block 526 per socket.
    const std::map<u32, u32> t524[4] = {
        {},
        {{4, 68 * kBB}},
        {{0, 533 * kBB + 0x10}},
        {{0, 534 * kBB + 0x10}, {8, 2 * kBB + 4}, {last, 527 * kBB}},
    };
    for (u32 i = 0; i < 4; ++i) {
        std::map<u32, u32> e;
        for (const auto& w : t524[i])
            e[w.first] = ecc(w.second);
        std::map<u32, u32> words = t524[i];
        EXPECT_EQ(copy_of(i, 524), master(524, words)) << "DUT " << i << " block 524";
        EXPECT_EQ(copy_of(i, 526), master(526, e)) << "DUT " << i << " block 526";
        EXPECT_EQ(copy_of(i, 592), master(592, {})) << "DUT " << i << " block 592";
        // Block 79's address moves to region 7 + 2: 81 or 83.
        const u32 to = i == 0 || i == 3 ? 81 : 83;
        const u32 moved = 79 * kBB + 8 + (to - 79) * kBB;
        EXPECT_EQ(copy_of(i, 79), master(79, {{64, moved}})) << "DUT " << i << " block 79";
        EXPECT_EQ(copy_of(i, 80), master(80, {{64, ecc(moved)}})) << "DUT " << i << " block 80";
    }
    EXPECT_TRUE(host.block_selected(1, 65));
}

TEST_F(Orvantile2, LaterLayoutRegionsOfFourAndLanguageCopies)
{
    host.feature_set("Orvantile2 - language cnt", 4);
    image(2048);
    put(80, 0, 80 * kBB);  // to region 8 + 2
    put(84, 8, 85 * kBB);  // to region 9 + 2
    start(kLater, 140);
    bad({{{}, {65}, {}, {}}});

    // DUT 0: region 0 = 65, pairs from 66, runs of four at 80 and 84.
    // DUT 1 (65 bad): 66, pairs from 67, runs at 81 and 85.
    struct T {
        u32 blk;
        u32 p[2];
    };
    const T table[] = {{65, {65, 66}}, {66, {66, 67}}, {67, {67, 68}}, {79, {79, 80}},
                       {80, {80, 81}}, {83, {83, 84}}, {84, {84, 85}}, {87, {87, 88}},
                       {88, {128, 128}}, {129, {129, 129}}, {455, {455, 455}}, {456, {456, 456}}};
    for (const T& t : table)
        for (u32 i = 0; i < 2; ++i)
            EXPECT_EQ(phys(i, t.blk), t.p[i]) << "DUT " << i << " logical " << t.blk;

    std::map<u32, u32> slots = {{0, 1}, {1, 65}, {2, 66}, {22, 129}, {23, 129}, {24, 385},
                                {25, 385}, {26, 449}, {17, 81}, {18, 85}, {19, 85}, {20, 89}, {21, 89}};
    for (u32 i = 1; i <= 7; ++i) {
        slots[1 + 2 * i] = 65 + 2 * i;
        slots[2 + 2 * i] = 67 + 2 * i;
    }
    for (u32 c = 0; c < 4; ++c) {
        const u32 e = 456 + 398 * c;
        const u32 v[6] = {e, e + 2, e + 68, e + 68, e + 69, e + 398};
        for (u32 k = 0; k < 6; ++k)
            slots[100 + 6 * c + k] = v[k];
    }
    EXPECT_EQ(page_of(1, 0, 0), MgmtPage(slots, {65}));

    auto ecc = [](u32 word) {
        u8 b[4];
        PutBe32(b, word);
        return tools_calculate_ecc(b, 4);
    };
    // DUT 0: region 8 + 2 = 82, region 9 + 2 = 86; DUT 1: 83 and 87.
    const u32 to8[2] = {82, 83}, to9[2] = {86, 87};
    for (u32 i = 0; i < 2; ++i) {
        const u32 w80 = 80 * kBB + (to8[i] - 80) * kBB;
        const u32 w84 = 85 * kBB + (to9[i] - 85) * kBB;
        EXPECT_EQ(copy_of(i, 80), master(80, {{0, w80}})) << "DUT " << i;
        EXPECT_EQ(copy_of(i, 81), master(81, {{0, ecc(w80)}})) << "DUT " << i;
        EXPECT_EQ(copy_of(i, 84), master(84, {{8, w84}})) << "DUT " << i;
        EXPECT_EQ(copy_of(i, 85), master(85, {{8, ecc(w84)}})) << "DUT " << i;
    }
}

// Whole jobs of the first layout on a device of 2048 blocks of 4 pages.
class Orvantile2Job : public kit_test::GeometryJob {
protected:
    void SetUp() override
    {
        GeometryJob::SetUp();
        geometry_use(kit_test::Geometry("Pages4Blocks2048"));
        host().work_space_set(100 * kBlockBytes);
    }
    // The program map without logical blocks first .. last.
    void unselect(u32 first, u32 last)
    {
        for (u32 b = first; b <= last; ++b)
            host().BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, b, 0);
        host().BlockSelectCommit();
    }
};

// Logical blocks 82-192 all translate to block 192: with more than one of
// them in the program map every socket would hold several on one block, so
// every socket fails and the power-up ends before anything is programmed.
TEST_F(Orvantile2Job, SharedBlockSelectedTwiceFailsEverySocket)
{
    window_make(0, 4);
    try {
        power_up(kFirst);
        ADD_FAILURE() << "the power-up went on without a socket";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.code, 553u) << e.text();
    }
    EXPECT_EQ(host().failed_dut_mask(), 0xF);
    EXPECT_TRUE(logged("Block 192 cannot take logical block 83 on DUT1\n"));
    EXPECT_TRUE(logged("Block 192 cannot take logical block 83 on DUT4\n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x1, 0, 1},
                                                      {AlgorithmTypes::READ, 0x2, 0, 1},
                                                      {AlgorithmTypes::READ, 0x4, 0, 1},
                                                      {AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(prog().counters().programs, 0u);
}

// With the map keeping only block 192 of that range, a socket whose bad
// block 10 pushes range 1-64 one block up holds logical 63 and 64 on block
// 64: it fails alone, the others are programmed.
TEST_F(Orvantile2Job, RangeClampedOntoItsLastBlockFailsThatSocket)
{
    unselect(82, 191);
    factory_bad({{{}, {}, {}, {10}}});
    window_make(0, 4);
    window_add(60, 6);
    power_up(kFirst);
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    EXPECT_TRUE(logged("Block 64 cannot take logical block 64 on DUT1\n"));
    engine_test::ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(breaches().empty());
}

TEST_F(Orvantile2, RefusesWhatTheLayoutCannotHold)
{
    struct Case {
        const char* name;
        u32 id;
        u32 blocks;
        int lang;  // -1 = not set
        u32 work_blocks;
        u32 code;
        const char* message;
    };
    const Case cases[] = {
        {"first layout on 1024 blocks", kFirst, 1024, -1, 100, 552, nullptr},
        {"later layout on 1024 blocks", kLater, 1024, 4, 140, 552, nullptr},
        {"language count missing", kLater, kBlocks, -1, 140, 553,
         "Missing parameter: Orvantile2 - language cnt"},
        {"language count 3", kLater, kBlocks, 3, 140, 553,
         "Parameter out of range: Orvantile2 - language cnt "},
        {"work space of 99 blocks", kFirst, kBlocks, -1, 99, 545,
         "Work Space not large enough, check Database !!!"},
        {"work space of 169 blocks for 5 languages", kLater, 2560, 5, 169, 545,
         "Work Space not large enough, check Database !!!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.lang < 0)
            host.feature_erase("Orvantile2 - language cnt");
        else
            host.feature_set("Orvantile2 - language cnt", static_cast<u32>(c.lang));
        host.work_space_set(c.work_blocks * kBlockBytes);
        BadBlockMgr::BB_SCHEME_PARAMS p = geometry(c.blocks);
        s = build(c.id, p, false);
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        release();
    }
}

}  // namespace
