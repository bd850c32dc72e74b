// The guard over every registered scheme: for each registration a job on
// four sockets with different bad blocks (one of them, where the layout has
// partitions or areas, with more than a partition holds) and an image whose
// pages are stamped, after which every socket that passes holds every image
// page on some block, in its place, byte for byte. The one table of
// exceptions, a row a scheme, names each page that the scheme's description
// leaves out or rewrites on purpose, with the reason.
//
// The image is a few blocks and, in windows of their own, the blocks the
// scheme writes at the device end. A scheme this device refuses runs on the
// test device definition of the geometry it needs, and a scheme that reads
// its image past the first window (or programs a block from the host's copy
// of the image) on a small device with a whole image. A row marked open
// waits for a fault being mended elsewhere: it is skipped with its reason
// until the mark goes with the fix.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BBSchemeList.h"
#include "tests/kit/GeometryJob.h"

namespace kit_test {
namespace {

typedef std::vector<std::pair<std::string, u32>> Settings;
using Mark = sim::NandDevice::MarkByte;

constexpr u8 kAll = 0xF;
constexpr u32 kLast = 0xFFFFFFFF;  // to the last page
constexpr u32 kUnused = 0xFFFFFFFF;

const char* const kTables = "the table blocks: each socket's tables, the rest erased";
const char* const kQkTables = "pages 0 and 1 of the main and mirror blocks: each socket's tables";
const char* const kInPlace = "in place: the bad block stays unprogrammed";

class Guard;

// One registration: the job that makes the scheme place the image and write
// its own pages, and the pages it leaves out or rewrites on purpose.
struct Row {
    u32 id;
    std::string geometry = "H27U1G8F2BTR";
    Settings settings;
    std::vector<std::pair<std::string, std::string>> texts;  // text settings
    u32 work_space = 0;                                      // host work space, 0: the host's
    BadLists bad = {{{}, {1, 2}, {3, 10}, {5}}};
    std::vector<u32> mark_bytes;  // spare bytes of the factory mark, none: the device's
    u8 failed = 0;                // the sockets the layout cannot serve
    std::vector<std::pair<u32, u32>> windows = {{0, 8}};  // first block, count
    std::function<void(Guard&)> image;                    // what the scheme reads in its image
    std::vector<std::pair<u32, u32>> unselected;          // blocks the user leaves out of the map
    u32 page_shift = 0;  // the layout moves every page this many pages down
    PageForm form;       // how the layout orders an image page's bytes
    std::vector<PageExcuse> excuses;
    const char* open = nullptr;  // a fault being mended elsewhere

    explicit Row(u32 scheme) : id(scheme) {}
    Row& on(const std::string& g) { return geometry = g, *this; }
    Row& set(const std::string& name, u32 value)
    {
        return settings.emplace_back(name, value), *this;
    }
    Row& set(const Settings& s)
    {
        return settings.insert(settings.end(), s.begin(), s.end()), *this;
    }
    Row& text(const std::string& name, const std::string& value)
    {
        return texts.emplace_back(name, value), *this;
    }
    Row& work(u32 bytes) { return work_space = bytes, *this; }
    Row& bads(const BadLists& b) { return bad = b, *this; }
    Row& marks(const std::vector<u32>& bytes) { return mark_bytes = bytes, *this; }
    Row& fails(u8 sockets) { return failed = sockets, *this; }
    // The first call replaces the default window.
    Row& win(u32 first, u32 count)
    {
        if (!windows_given)
            windows.clear();
        windows_given = true;
        windows.emplace_back(first, count);
        return *this;
    }
    Row& with(std::function<void(Guard&)> f) { return image = std::move(f), *this; }
    // The user's program map leaves these blocks out (so does the excuse).
    Row& unselect(u32 first, u32 last, const char* why)
    {
        unselected.emplace_back(first, last);
        return deselected(first, last, why);
    }
    Row& shifted(u32 pages) { return page_shift = pages, *this; }
    Row& laid_out(PageForm f) { return form = std::move(f), *this; }
    // Pages first_pg .. last_pg of logical blocks first .. last that the
    // sockets may lack.
    Row& left_out(u8 sockets, u32 first, u32 last, u32 first_pg, u32 last_pg, const char* why)
    {
        excuses.push_back({sockets, first, last, first_pg, last_pg, why});
        return *this;
    }
    // Logical blocks the scheme takes out of the program map.
    Row& deselected(u32 first, u32 last, const char* why)
    {
        return left_out(kAll, first, last, 0, kLast, why);
    }
    Row& pending(const char* why) { return open = why, *this; }

private:
    bool windows_given = false;
};

void PrintTo(const Row& r, std::ostream* os)
{
    *os << "0x" << std::hex << r.id;
}

std::string RowName(const ::testing::TestParamInfo<Row>& i)
{
    char t[32];
    std::snprintf(t, sizeof t, "Scheme%X", i.param.id);
    return t;
}

// "<prefix> Partition N Start/End/Length" for 16 partitions, those not given
// unused.
struct Part {
    u32 start, end, length;
};
Settings Partitions(std::vector<Part> parts, const std::string& prefix = "QMP", u32 from = 1,
                    u32 count = 16)
{
    parts.resize(count, Part{kUnused, kUnused, 0});
    Settings s;
    for (u32 n = 0; n < count; ++n) {
        const std::string base = prefix + " Partition " + std::to_string(n + from) + " ";
        s.emplace_back(base + "Start", parts[n].start);
        s.emplace_back(base + "End", parts[n].end);
        s.emplace_back(base + "Length", parts[n].length);
    }
    return s;
}

class Guard : public GeometryJob, public ::testing::WithParamInterface<Row> {
protected:
    void Run()
    {
        const Row& r = GetParam();
        if (r.open)
            GTEST_SKIP() << "open: " << r.open;
        if (r.geometry != Geometries().front().name)
            geometry_use(Geometry(r.geometry));
        for (const auto& s : r.settings)
            host().feature_set(s.first, s.second);
        for (const auto& t : r.texts)
            host().feature_string_set(t.first, t.second);
        if (r.work_space)
            host().work_space_set(r.work_space);
        std::vector<Mark> mark;
        for (u32 pg : {0u, 1u})
            for (u32 byte : r.mark_bytes)
                mark.push_back({pg, byte, 0x00});
        geometry_default();
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            for (u32 b : r.bad[i]) {
                if (mark.empty())
                    dev(i).mark_bad(b);
                else
                    dev(i).mark_bad(b, mark);
            }
        window_make(r.windows[0].first, r.windows[0].second);
        for (size_t k = 1; k < r.windows.size(); ++k)
            window_add(r.windows[k].first, r.windows[k].second);
        window_stamp();
        if (r.image) {
            r.image(*this);
            image_to_host();
        }
        for (const auto& u : r.unselected)
            for (u32 b = u.first; b <= u.second; ++b)
                host().BlockSelectSet(sim::SimHost::SELECT_MAP_PROGRAM, b, 0);
        host().BlockSelectCommit();
        try {
            power_up(r.id);
            EXPECT_EQ(program(), OP_PASS);
            EXPECT_EQ(verify(), OP_PASS);
        } catch (const sim::HostError& e) {
            FAIL() << e.text();
        }
        EXPECT_EQ(host().failed_dut_mask(), r.failed);
        for (const std::string& line : image_kept(r.excuses, r.page_shift, r.form))
            ADD_FAILURE() << line;
    }

public:
    using GeometryJob::window_page_p;
    const TestGeometry& geometry() const { return geo(); }
};

// ---- The skip schemes and their relatives ----

class SkipFamily : public Guard {};
TEST_P(SkipFamily, EveryPassingSocketHoldsTheImage)
{
    Run();
}

const char* const kManagement = "page 0 of blocks 0 and 65: each socket's management page";
const char* const kMlcBoot = "MLC boot: pages of logical block 0 stay erased for the boot ROM";

// A big-endian word at a byte offset of image block blk.
void Be32At(Guard& g, u32 blk, u32 at, u32 v)
{
    u8* p = g.window_page_p(blk, 0) + at;
    for (int k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (24 - 8 * k));
}

// "SMP Partition N Start/End/Length" in pages of 64 from block numbers:
// start block, end block, image blocks.
Settings Smp(const std::vector<Part>& parts)
{
    Settings s = {{"SMP Partition Number", static_cast<u32>(parts.size())}};
    for (u32 n = 0; n < parts.size(); ++n) {
        const std::string base = "SMP Partition " + std::to_string(n + 1) + " ";
        s.emplace_back(base + "Start", parts[n].start * 64);
        s.emplace_back(base + "End", parts[n].end * 64 + 63);
        s.emplace_back(base + "Length", parts[n].length * 64);
    }
    return s;
}

// [0,7] with 6 image blocks, [8,15] with 5, [16,23] with 7; DUT 3 has two
// bad blocks in partition 3, whose tail is one block.
Row SmpRow(u32 id)
{
    return Row(id)
        .set(Smp({{0, 7, 6}, {8, 15, 5}, {16, 23, 7}}))
        .bads({{{}, {2}, {9, 10}, {17, 18}}})
        .fails(0x8)
        .win(0, 24)
        .deselected(6, 7, "partition 1's tail")
        .deselected(13, 15, "partition 2's tail")
        .deselected(23, 23, "partition 3's tail");
}

// The partition table of "Skip Kelto": 1-4, 5-6, then one block each.
Settings Kelto()
{
    return Partitions({{1, 4, 4},
                       {5, 6, 2},
                       {7, 7, 1},
                       {8, 8, 1},
                       {9, 9, 1},
                       {10, 10, 1},
                       {11, 11, 1},
                       {12, 12, 1},
                       {13, 13, 1}},
                      "QMP", 1, 9);
}

const std::vector<Row>& SkipRows()
{
    static const std::vector<Row> rows = {
        // Block for block, bad or not: the bad blocks lie outside the image.
        Row(0x0).bads({{{}, {100}, {200, 300}, {1000}}}), Row(0x1), Row(0x17), Row(0x96).marks({5}),
        Row(0xC0), Row(0xFB), Row(0xF2), Row(0xB5), Row(0x116),
        Row(0x3C).set("Bad Block Marker Offset", 0).marks({0, 5}),
        Row(0x62).left_out(kAll, 0, 0, 2, 5, kMlcBoot),
        Row(0x8A).left_out(kAll, 0, 0, 4, 9, kMlcBoot),
        Row(0xB0).left_out(kAll, 0, 0, 4, 9, kMlcBoot),
        Row(0xBA).left_out(kAll, 0, 0, 4, 9, kMlcBoot), Row(0x8B), Row(0xFE), Row(0x15), Row(0x36),
        // Blocks 0 to 9 must be good.
        Row(0x58).bads({{{}, {12}, {10}, {3, 11, 13}}}).fails(0x8),
        Row(0x5E)
            .set("Required good block area: Start block", 3)
            .set("Required good block area: Number of blocks", 2)
            .bads({{{}, {1, 2}, {3, 10}, {5}}})
            .fails(0x4),
        Row(0x6B)
            .set("Blocks of Private Area", 5)
            .deselected(5, 7, "beyond the private area's blocks"),
        Row(0xD1).deselected(1, 7, "the scheme programs block 0 alone"),
        // A read-back scheme: a block bad on any socket reads as nothing, so
        // the bad blocks lie outside the image here.
        Row(0x8C).bads({{{}, {100}, {200}, {300}}}),
        // The four header blocks of the image's end on each socket's four
        // highest good blocks, page 0 patched with the socket's bad blocks.
        Row(0x54)
            .marks({0, 53})
            .bads({{{}, {1023}, {5, 15, 150}, {2, 1020, 1023}}})
            .win(0, 6)
            .win(1000, 4)
            .left_out(kAll, 1000, 1003, 0, 0,
                      "page 0 of the header blocks: each socket's bad blocks"),
        SmpRow(0x42), SmpRow(0x95), SmpRow(0xD7),
        // The boot partition holds copies of image block 0.
        Row(0x78)
            .set(Smp({{0, 3, 1}, {4, 9, 4}, {10, 13, 2}}))
            .bads({{{}, {1}, {5, 6}, {10, 11, 12}}})
            .fails(0x8)
            .win(0, 14)
            .deselected(1, 3, "the boot partition's copies of block 0")
            .deselected(8, 9, "partition 2's tail")
            .deselected(12, 13, "partition 3's tail"),
        Row(0x5D)
            .set({{"VMP: BootCode Parition MaxBB", 2},
                  {"VMP: Tokens Parition MaxBB", 2},
                  {"VMP: Tokens Parition Physical Block starts", 6},
                  {"VMP: OS Image Parition Physical Block starts", 12}})
            .bads({{{}, {1, 7}, {3, 13}, {6, 8, 9}}})
            .fails(0x8)
            .win(0, 16)
            .deselected(4, 5, "the boot code partition's reserve")
            .deselected(10, 11, "the tokens partition's reserve"),
        Row(0xCB)
            .set("Corvane FileSystem Partition Length", 12)
            .bads({{{}, {2}, {8}, {1, 2, 3, 5, 6}}})
            .fails(0x8)
            .win(0, 16),
        // Partitions 0-2 at blocks 0, 8 and 16 (in bytes of main data).
        Row(0xD5)
            .set({{"Partition 0 Physical Start", 0},
                  {"Partition 0 Data Size", 4 * 64 * 2048},
                  {"Partition 1 Physical Start", 8 * 64 * 2048},
                  {"Partition 1 Data Size", 2 * 64 * 2048},
                  {"Partition 2 Physical Start", 16 * 64 * 2048},
                  {"Partition 2 Data Size", 3 * 64 * 2048}})
            .bads({{{}, {2}, {9}, {5, 17}}})
            .win(0, 9),
        Row(0x10B)
            .set(Kelto())
            .bads({{{}, {2}, {6, 20}, {13}}})
            .win(0, 16)
            .left_out(kAll, 0, 0, 0, 0, "page 0 of block 0: each socket's partition header")
            .deselected(14, 15, "beyond the partitions' data"),
        // The Orvantile2 layouts on 2048 blocks of 4 pages, the image's
        // address words (big-endian, a block's step 4 x 2048 bytes) at the
        // places the layout relocates.
        Row(0x33)
            .on("Pages4Blocks2048")
            .work(100 * 4 * 2112)
            .bads({{{}, {66}, {70}, {72}}})
            .win(0, 1390)
            .unselect(82, 191, "logical 82-192 share block 192: the user's map keeps 192")
            .with([](Guard& g) {
                const u32 bb = 4 * 2048, last = 4 * 2112 - 4;
                Be32At(g, 524, 0, 532 * bb + 0x10);
                Be32At(g, 524, 4, 66 * bb);
                Be32At(g, 524, 8, 1 * bb + 4);
                Be32At(g, 524, 12, 5000 * bb);
                Be32At(g, 524, last, 525 * bb);
                Be32At(g, 592, 100, 600 * bb);
                Be32At(g, 79, 64, 79 * bb + 8);
            })
            .left_out(kAll, 0, 0, 0, 0, kManagement)
            .left_out(kAll, 65, 65, 0, 0, kManagement)
            .left_out(kAll, 79, 80, 0, kLast,
                      "block 79's addresses moved to region 7, their codes in 80")
            .left_out(0x2, 524, 524, 0, 0, "an address table: the addresses of blocks that move")
            .left_out(0x2, 526, 526, 0, 0, "the address table's codes"),
        Row(0x41)
            .on("Pages4Blocks2048")
            .set("Orvantile2 - language cnt", 4)
            .work(140 * 4 * 2112)
            .bads({{{}, {65}, {68}, {72}}})
            .win(0, 2048)
            .unselect(88, 127, "logical 88-128 share block 128: the user's map keeps 128")
            .with([](Guard& g) {
                const u32 bb = 4 * 2048;
                Be32At(g, 80, 0, 80 * bb);
                Be32At(g, 84, 8, 85 * bb);
            })
            .left_out(kAll, 0, 0, 0, 0, kManagement)
            .left_out(kAll, 65, 65, 0, 0, kManagement)
            .left_out(kAll, 80, 81, 0, kLast,
                      "block 80's addresses moved to region 8, their codes in 81")
            .left_out(kAll, 84, 85, 0, kLast,
                      "block 84's addresses moved to region 9, their codes in 85"),
        // Pairs of blocks; the table partition's first eight blocks carry
        // table pages (the first pair of them here, their pages per socket
        // being the slow part of the job).
        Row(0xB7)
            .on("Large4096")
            .bads({{{}, {70}, {70, 71}, {200}}})
            .win(64, 2)
            .win(72, 4)
            .left_out(kAll, 64, 71, 0, kLast,
                      "the table partition's first eight blocks: table pages")};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, SkipFamily, ::testing::ValuesIn(SkipRows()), RowName);

// "QMP Partition N Attribute" for the partitions 1 .. n.
Settings Attributes(u32 n, std::function<u32(u32)> value)
{
    Settings s;
    for (u32 k = 1; k <= n; ++k)
        s.emplace_back("QMP Partition " + std::to_string(k) + " Attribute", value(k));
    return s;
}

// "ALG_MBBS: Partition N Start/Length/Size" from partition 0.
struct MbbsPart {
    u32 start, length, size;
};
Settings Mbbs(const std::vector<MbbsPart>& parts)
{
    Settings s;
    for (u32 n = 0; n < parts.size(); ++n) {
        const std::string base = "ALG_MBBS: Partition " + std::to_string(n) + " ";
        s.emplace_back(base + "Start", parts[n].start);
        s.emplace_back(base + "Length", parts[n].length);
        s.emplace_back(base + "Size", parts[n].size);
    }
    return s;
}

// ---- The multi-partition schemes ----

class MultiPartitionFamily : public Guard {};
TEST_P(MultiPartitionFamily, EveryPassingSocketHoldsTheImage)
{
    Run();
}

// [0,4] with 3 image blocks, [5,11] with 4, [12,17] with 3; DUT 3 has four
// bad blocks in partition 2, whose reserve is three: its walk runs out and
// it fails.
Row Qmp(u32 id, const std::string& prefix = "QMP")
{
    return Row(id)
        .set(Partitions({{0, 4, 3}, {5, 11, 4}, {12, 17, 3}}, prefix))
        .bads({{{}, {1, 6}, {13, 16}, {5, 7, 8, 10}}})
        .fails(0x8)
        .win(0, 18)
        .deselected(3, 4, "partition 1's reserve")
        .deselected(9, 11, "partition 2's reserve")
        .deselected(15, 17, "partition 3's reserve");
}

// "QMP Max Partitions" = the partitions given, numbered from 0, and the
// blocks of "QMP Data Offset" before them.
Settings V21(u32 offset_blocks, const std::vector<Part>& parts, u32 block_bytes = 64 * 2112)
{
    Settings s = {{"QMP Max Partitions", static_cast<u32>(parts.size())},
                  {"QMP Data Offset", offset_blocks * block_bytes}};
    const Settings p = Partitions(parts, "QMP", 0, static_cast<u32>(parts.size()));
    s.insert(s.end(), p.begin(), p.end());
    return s;
}

// Two data-offset blocks, partitions [0,5] and [6,11] with 3 image blocks
// each; DUT 3 has four bad blocks in partition 1.
Row V21Row(u32 id)
{
    return Row(id)
        .set(V21(2, {{0, 5, 3}, {6, 11, 3}}))
        .bads({{{}, {7}, {1}, {6, 7, 8, 9}}})
        .fails(0x8)
        .win(0, 11)
        .deselected(0, 1, "the data offset's blocks")
        .deselected(5, 7, "partition 0's reserve");
}

// A code partition of 4 blocks, the file system from image block 6 on the
// device from block 10; DUT 3 has seven bad blocks before the device start.
Row Efs(u32 id)
{
    return Row(id)
        .set({{"EFS: Boot/Code Partition Size", 4},
              {"EFS: Image Start block", 6},
              {"EFS: Device Start block", 10}})
        .bads({{{}, {1, 11}, {12}, {2, 3, 4, 5, 6, 7, 8}}})
        .fails(0x8)
        .win(0, 10)
        .deselected(4, 5, "padding between the code and the file system");
}

const std::vector<Row>& MultiPartitionRows()
{
    static const std::vector<Row> rows = {
        Qmp(0x1A), Qmp(0xD9), Qmp(0xBE), Qmp(0xDD), Qmp(0x99), Qmp(0x103), Qmp(0x69).marks({0, 5}),
        Qmp(0x88, "IMP").marks({0, 52, 53}), Qmp(0xE7), Qmp(0x74), Qmp(0x72), Qmp(0x11B, "MMP"),
        Qmp(0x81).marks({0, 53}), Qmp(0xDB), Qmp(0x101).set("Internal ECC Starting Block #", 100),
        // The map in the remapped numbering: remapped block k is k XOR 0x3E0.
        Qmp(0x56).bads({{{}, {993, 998}, {1005, 1008}, {997, 999, 1000, 1002}}}),
        Qmp(0x105)
            .set("Check BB Marker In DataFile", 0)
            .left_out(kAll, 0, 0, 0, 0,
                      "page 0 of block 0: each socket's block list and its codes"),
        Row(0x11C)
            .set("Kernel Block #", 8)
            .set(Partitions({{0, 3, 4}, {4, 7, 4}, {8, 13, 4}}))
            .bads({{{}, {2}, {5, 9}, {4, 5, 6, 7}}})
            .fails(0x8)
            .win(0, 12)
            .with([](Guard& g) {
                u8* d = g.window_page_p(1, 0);
                d[1] = 0xED;
                d[2] = 0xAC;
                d[3] = 0xA1;
            })
            .left_out(0x2, 2, 2, 0, kLast, "in place: bad block 2 stays unprogrammed")
            .left_out(0x4, 5, 5, 0, kLast, "in place: bad block 5 stays unprogrammed"),
        Row(0xED)
            .set(Partitions({{1, 9, 6}, {10, 19, 4}}))
            .set(Attributes(16, [](u32) { return 7u; }))
            .work(16896)
            .bads({{{}, {5, 700}, {2, 3, 12}, {2, 3, 4, 5}}})
            .fails(0x8)
            .win(0, 14)
            .left_out(kAll, 0, 0, 0, 3, "block 0: each socket's table and status pages")
            .deselected(7, 9, "partition 1's reserve"),
        V21Row(0x73), V21Row(0x10A),
        Row(0xB6)
            .set(V21(0, {{0, 3, 4}, {4, 9, 3}, {10, 13, 2}}))
            .bads({{{}, {2}, {7}, {5, 11}}})
            .fails(0x4)
            .win(0, 12)
            .left_out(0x2, 2, 2, 0, kLast, "partition 0 in place: bad block 2 stays unprogrammed")
            .deselected(7, 9, "partition 1's reserve"),
        Efs(0x9), Efs(0x38), Efs(0x2B), Row(0x6),
        // Partition 0 [0,3] in place, 1 [4,9] in pairs, 2 [10,15] skipping.
        Row(0xF3)
            .set(Mbbs({{0, 4, 4}, {4, 6, 6}, {10, 4, 6}}))
            .bads({{{}, {2}, {5}, {11, 12, 13}}})
            .fails(0x8)
            .win(0, 14)
            .left_out(0x2, 2, 2, 0, kLast, kInPlace)
            .left_out(0x4, 4, 5, 0, kLast,
                      "in pairs: the pair with the bad block stays unprogrammed"),
        // v2.1 partition 0 [0,5] with 3 image blocks, the FlashFX 4.1 area from
        // block 896 with 3.
        Row(0x117)
            .set(V21(0, {{0, 5, 3}, {896, 1023, 3}}))
            .bads({{{}, {1, 897}, {900}, {898}}})
            .win(0, 3)
            .win(896, 3)
            .win(1021, 2)
            .left_out(kAll, 1021, 1022, 0, 0,
                      "page 0 of the FlashFX block-map blocks: each socket's map")};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, MultiPartitionFamily, ::testing::ValuesIn(MultiPartitionRows()),
                         RowName);

// ---- The on-flash table and reserved-area schemes ----

class TableFamily : public Guard {};
TEST_P(TableFamily, EveryPassingSocketHoldsTheImage)
{
    Run();
}

// The table block is image block 1004 on physical block 0, the image from
// block 1 on.
Row SignatureTable(u32 id)
{
    return Row(id)
        .bads({{{}, {5, 260}, {2}, {100}}})
        .win(0, 4)
        .win(1004, 1)
        .left_out(kAll, 1004, 1004, 0, kLast, "the table block: each socket's bad blocks");
}

const std::vector<Row>& TableRows()
{
    static const std::vector<Row> rows = {
        SignatureTable(0x35), SignatureTable(0x48),
        Row(0xB)
            .bads({{{}, {5, 1010}, {3, 7, 1004}, {2, 1005, 1006}}})
            .left_out(kAll, 0, 0, 0, 0, "page 0 of block 0: each socket's replacement map"),
        Row(0x27)
            .bads({{{}, {1, 7}, {300}, {5, 6}}})
            .left_out(kAll, 0, 0, 15, 15, "page 15 of block 0: each socket's table page"),
        // The boot area 0-511, bad user blocks replaced from its top down.
        Row(0x7F).bads({{{}, {10}, {10, 20, 511}, {5, 600}}}).win(0, 22),
        Row(0xA9).bads({{{}, {10}, {10, 20, 511}, {5, 600}}}).win(0, 22),
        // Forward skip over [0, 15] (image 0..11), none over [16, 21],
        // backward skip over [22, 59] (image 56..59) and the table partition
        // over the last four blocks; the scheme reads its image up to them.
        Row(0x9C)
            .on("Blocks64")
            .set(Partitions({{0, 15, 12}, {16, 21, 6}, {22, 59, 4}, {60, 63, 4}}))
            .set({{"QMP Partition 1 Style", 1},
                  {"QMP Partition 2 Style", 0},
                  {"QMP Partition 3 Style", 2},
                  {"QMP Partition 4 Style", 3},
                  {"bad block detection", 2}})
            .bads({{{}, {5, 7}, {57}, {61}}})
            .win(0, 64)
            .deselected(12, 15, "partition 1's reserve")
            .deselected(22, 55, "partition 3's reserve: it skips down from its end")
            .left_out(kAll, 56, 63, 0, 0,
                      "page 0 of the table partitions' blocks: each socket's table")
            .left_out(0x8, 61, 61, 0, kLast,
                      "the table partition does not skip: its bad block stays unprogrammed"),
        Row(0xB8)
            .set(Partitions({{0, 7, 4}, {8, 1019, 3}}))
            .bads({{{}, {2, 9}, {1, 3, 5}, {1, 2, 3, 6, 7}}})
            .fails(0x8)
            .win(0, 11)
            .win(1022, 2)
            .deselected(4, 7, "partition 1's reserve")
            .left_out(kAll, 1022, 1023, 0, kLast, kTables),
        Row(0x94)
            .set("Bad Block Table Size", 20)
            .set("Bit Mask Table Size", 128)
            .bads({{{}, {7, 9}, {5, 1023}, {3, 1002, 1003, 1005}}})
            .win(0, 10)
            .win(1022, 2)
            .left_out(kAll, 1022, 1023, 0, kLast, kTables),
        Row(0xDE)
            .set({{"Check BB Marker In DataFile", 0},
                  {"Pen: Manufactory ID", 0xAD},
                  {"Pen: Device ID", 0xF1},
                  {"Pen: Number of Reserved blocks", 20},
                  {"bad block detection", 1}})
            .bads({{{}, {4, 8}, {2}, {6}}})
            .left_out(kAll, 0, 0, 0, 0, "page 0 of block 0: each socket's table header")
            .left_out(kAll, 0, 0, 63, 63, "page 63 of block 0: each socket's replacement table"),
        Row(0xE3)
            .marks({48})
            .bads({{{}, {5, 7}, {1, 1023}, {3}}})
            .win(0, 4)
            .win(1022, 2)
            .left_out(kAll, 1022, 1023, 0, 1, kQkTables),
        Row(0xF4)
            .set(Partitions({{0, 5, 3}, {6, 1023, 1}}))
            .set(Attributes(16, [](u32 n) { return n; }))
            .marks({48})
            .bads({{{}, {1}, {6, 1023}, {1, 2, 3, 4}}})
            .fails(0x8)
            .win(0, 7)
            .win(1022, 2)
            .deselected(3, 5, "partition 1's reserve")
            .left_out(kAll, 1022, 1023, 0, 1, kQkTables),
        Row(0xDA)
            .bads({{{}, {7, 1021}, {2, 1002, 1020}, {4, 5}}})
            .win(0, 6)
            .win(1022, 2)
            .left_out(kAll, 1022, 1023, 0, 0,
                      "page 0 of the last two blocks: each socket's replace table"),
        Row(0xF7)
            .bads({{{5, 7}, {}, {1, 2}, {1000}}})
            .win(0, 6)
            .left_out(kAll, 0, 0, 0, kLast,
                      "block 0 holds each socket's map in page 0, the rest erased"),
        Row(0xF9)
            .set(Mbbs({{0, 6, 9}, {9, 4, 8}}))
            .set("bad block detection", 2)
            .bads({{{5, 7, 15, 1021}, {1, 10}, {3, 4, 5}, {1023}}})
            .fails(0x4)
            .win(0, 13)
            .win(1022, 2)
            .left_out(0x1, 5, 5, 0, kLast, kInPlace)
            .left_out(0x2, 1, 1, 0, kLast, kInPlace)
            .deselected(6, 8, "partition 0's reserve")
            .left_out(kAll, 1022, 1023, 0, kLast, kTables),
        // Its table blocks are programmed before the image, from the host's
        // image: the whole image of the small device.
        Row(0xEA)
            .on("Blocks64")
            .set(Partitions({{0, 19, 10}, {60, 63, 2}}))
            .set("BBT Enabled", 0)
            .bads({{{}, {63}, {5, 9}, {61, 62}}})
            .win(0, 64)
            .deselected(10, 59, "partition 1's reserve and the blocks of no partition")
            .deselected(60, 61, "the table partition's blocks beside the tables")
            .left_out(kAll, 62, 63, 0, 0, "page 0 of the table blocks: each socket's tables"),
        Row(0x113)
            .on("Blocks2048")
            .bads({{{}, {10, 2047}, {5, 1976}, {3, 1983, 2046}}})
            .win(0, 6)
            .win(1976, 2)
            .left_out(kAll, 1976, 1977, 0, kLast, kTables),
        Row(0x115)
            .set("Check BB Marker In DataFile", 0)
            .bads({{{}, {5, 1023}, {1, 961, 1000}, {2, 1022, 1023}}})
            .win(0, 6)
            .win(959, 1)
            .left_out(kAll, 959, 959, 0, kLast,
                      "the table block, on physical block 0: each socket's table"),
        Row(0x118)
            .on("Large4096")
            .bads({{{4}, {}, {1, 4095, 4094}, {3953, 3967}}})
            .win(0, 6)
            .win(3952, 2)
            .left_out(kAll, 3952, 3953, 0, kLast, kTables)};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, TableFamily, ::testing::ValuesIn(TableRows()), RowName);

// ---- The Samsung schemes ----

class SamsungFamily : public Guard {};
TEST_P(SamsungFamily, EveryPassingSocketHoldsTheImage)
{
    Run();
}

// "PocketMory N Start/End/Length/Option" for areas 1-7.
Settings PocketMory(const std::vector<u32>& start, const std::vector<u32>& end,
                    const std::vector<u32>& length)
{
    Settings s;
    for (u32 n = 0; n < 7; ++n) {
        const std::string base = "PocketMory " + std::to_string(n + 1);
        s.emplace_back(base + " Start", start[n]);
        s.emplace_back(base + " End", end[n]);
        s.emplace_back(base + " Length", length[n]);
        s.emplace_back(base + " Option", 0);
    }
    return s;
}

// The reserve, the UBA and the unlocked area, and the partition entries.
struct GbbmPart {
    u32 id, attr, start, length;
};
Settings GbbmLayout(u32 rba_start, u32 rba_size, u32 uba_start, u32 unlocked)
{
    return {{"RBA area: Start block", rba_start},
            {"RBA area: Number of blocks", rba_size},
            {"UBA area: Start block", uba_start},
            {"Unlocked area: Start block", unlocked},
            {"OS: Start block", 0},
            {"OS: Number of blocks", 0}};
}
Settings GbbmParts(const std::vector<GbbmPart>& parts)
{
    Settings s = {{"NumOfPartEntry", static_cast<u32>(parts.size())}};
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string p = "Partition " + std::to_string(i + 1);
        s.emplace_back(p + " ID", parts[i].id);
        s.emplace_back(p + " Attribute", parts[i].attr);
        s.emplace_back(p + " Start", parts[i].start);
        s.emplace_back(p + " Length", parts[i].length);
    }
    return s;
}
// One bad block more than the reserve of 20 blocks holds beside the six
// control slots.
const std::vector<u32> kFifteen = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

// The reserve 1004..1023, the image from block 990 of the device, the
// unlocked area from 1000; image blocks 0..13 on 990..1003, then the six
// control slots.
Row Gbbm22(u32 id)
{
    return Row(id)
        .set(GbbmLayout(1004, 20, 990, 1000))
        .set(GbbmParts({{0x1, 0x1000, 0x0, 0x10}, {0x2, 0x0, 0x10, 0x20}}))
        .set({{"EPIAID", 0x12345678}, {"EPIASize", 0x200}})
        .text("EPIAInf1", "SMD image v1")
        .work(28 * 2112)
        .bads({{{}, {500, 992, 1001, 1023}, {995, 1002, 1004}, kFifteen}})
        .fails(0x8)
        .win(0, 20)
        .left_out(kAll, 14, 19, 0, kLast, "the six control slots: the scheme's own pages");
}

const std::vector<Row>& SamsungRows()
{
    static const std::vector<Row> rows = {
        Gbbm22(0x5F), Gbbm22(0x70),
        Row(0x4D)
            .set(GbbmLayout(1004, 20, 990, 1000))
            .set(GbbmParts({{0x1, 0x0, 0x0, 0x40000},
                            {0x2, 0x10, 0x40000, 0x3FFFF},
                            {0x3, 0x20, 0x7FFFF, 0x20000}}))
            .set("Partition Table Format start size", 1)
            .bads({{{}, {500, 992, 1001, 1023}, {995, 1002, 1004}, {10}}})
            .win(0, 20)
            .left_out(kAll, 14, 19, 0, kLast, "the six control slots: the scheme's own pages"),
        Row(0x21)
            .on("x16")
            .set(GbbmLayout(1004, 20, 990, 1000))
            .bads({{{}, {992, 1001, 1023}, {995, 1004}, {10}}})
            .win(0, 17)
            .left_out(kAll, 14, 16, 0, kLast, "the three control slots: the scheme's own pages"),
        Row(0x106)
            .on("x16")
            .set(GbbmLayout(1004, 20, 990, 1000))
            .set(GbbmParts({{0x7, 0x1, 0x0, 0x30}, {0x8, 0x2, 0x30, 0x100}}))
            .set("Partition Table Format start size", 0)
            .bads({{{}, {992, 1001, 1023}, {995, 1004}, {10}}})
            .win(0, 17)
            .left_out(kAll, 14, 16, 0, kLast, "the three control slots: the scheme's own pages"),
        // The reserve 1004..1023; the three control slots take logical
        // 1004-1006, the LPCB from the image's last block.
        Row(0x1C)
            .set(GbbmLayout(1004, 20, 0, 1002))
            .set("LPCB location in image file", 1)
            .bads({{{}, {1001, 1023}, {1000, 1004}, {1003}}})
            .win(1000, 24)
            .left_out(kAll, 1004, 1006, 0, kLast, "the three control slots: the scheme's own pages")
            .left_out(kAll, 1007, 1023, 0, kLast,
                      "the reserve, not programmed; page 0 of the last block is the LPCB's base"),
        Row(0xAC)
            .set(GbbmLayout(1004, 20, 0, 1000))
            .set("BootCode SizeBlock", 2)
            .set(GbbmParts({{0x1, 0x0, 0x0, 0x8}, {0x2, 0x0, 0x8, 0x3E0}}))
            .set("Partition Table Format start size", 0)
            .bads({{{}, {1, 9, 998, 1001, 1023}, {3, 1004}, {2}}})
            .win(0, 10)
            .win(996, 14)
            .deselected(2, 7, "the boot partition beyond its two boot code blocks")
            .left_out(kAll, 1004, 1009, 0, kLast, "the six control slots: the scheme's own pages"),
        // The map sectors in the two lowest good reserved blocks.
        Row(0xD6)
            .bads({{{}, {998, 1023}, {997, 1002}, {10}}})
            .win(996, 14)
            .left_out(kAll, 1002, 1003, 0, 0,
                      "page 0 of the two map blocks: each socket's map sector")
            .deselected(1004, 1009, "the reserved area"),
        // The boot code past bad blocks in the boot area, the map-table
        // copies in the reserve.
        Row(0xA3)
            .set("HiFFS Version", 0)
            .set("BootCode SizeBlock", 4)
            .bads({{{}, {5, 998, 1023}, {9, 1002}, {1}}})
            .win(0, 10)
            .win(996, 8)
            .deselected(4, 7, "the boot area's padding blocks")
            .left_out(kAll, 1002, 1003, 0, kLast,
                      "the two map-table copies: the scheme's own pages"),
        // Every page one page down; the image's first page goes to page 0 of
        // the table block (logical 1003, each socket's highest good block),
        // the table to its other pages. DUT 3's block 1023 would put a
        // replacement where the target reads the table page's bad-block mark:
        // that socket fails.
        Row(0x10)
            .bads({{{}, {5, 9}, {3, 1022}, {1023}}})
            .fails(0x8)
            .win(0, 4)
            .win(1003, 1)
            .shifted(1)
            .left_out(kAll, 0, 0, 0, 0, "the image's first page: page 0 of the table block")
            .left_out(kAll, 1003, 1003, 1, kLast, "the table block: each socket's table")
            .pending("host: the window's last page asks for the image's next page, past the "
                     "host's image: error 40 without text"),
        Row(0x6F)
            .set(PocketMory({0, 1, 9, 17, 200, 208, 300}, {0, 8, 16, 199, 207, 299, 1023},
                            {1, 1, 2, 181, 4, 0, 700}))
            .bads({{{}, {5, 13, 512, 1000, 1023}, {1, 40, 41, 700, 1022}, {2, 7, 300, 1019}}})
            .win(0, 20)
            .win(200, 12)
            .win(296, 8)
            .deselected(2, 8, "area 2's reserve")
            .deselected(11, 16, "area 3's reserve")
            .deselected(204, 207, "area 5's reserve")
            .left_out(kAll, 200, 200, 0, 0, "page 0 of area 5: each socket's context page")
            .left_out(
                kAll,
                208, 299, 0, kLast,
                "area 6, the reserve: a block that replaces a bad one holds nothing of its own")};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, SamsungFamily, ::testing::ValuesIn(SamsungRows()), RowName);

// ---- The flash translation layers and file systems ----

class FtlFamily : public Guard {};
TEST_P(FtlFamily, EveryPassingSocketHoldsTheImage)
{
    Run();
}

const char* const kBlockMap = "the two block-map blocks: page 0 each socket's map, the rest erased";

void Le32(u8* p, u32 v)
{
    for (u32 k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (8 * k));
}

// The QUELM header block: a plain partition of image blocks 1-2 on 10-13
// and a UBI one of 3-5 on 20-25; the blocks without data erased.
void QuelmImage(Guard& g)
{
    const u32 bytes = g.geometry().block_bytes();
    std::memset(g.window_page_p(0, 0), 0xFF, bytes);
    u8* h = g.window_page_p(0, 0);
    Le32(h + 4, 2);
    const u32 e[2][5] = {{0, 2, 10, 4, 0}, {2, 3, 20, 6, 1}};
    for (u32 i = 0; i < 2; ++i) {
        for (u32 k = 0; k < 4; ++k)
            Le32(h + 0x200 + 16 * i + 4 * k, e[i][k]);
        h[0x2F0 + i] = static_cast<u8>(e[i][4]);
    }
    std::memset(g.window_page_p(3, 0) + 24, 0, 4);
    for (u32 b : {2u, 4u, 6u, 7u, 8u})
        std::memset(g.window_page_p(b, 0), 0xFF, bytes);
    std::memset(g.window_page_p(5, 0), 0xFF, g.geometry().page_bytes());
}

// Header copies in blocks 0-3, boot copies from 4, the file system from 16.
Row Icera(u32 id)
{
    return Row(id)
        .set("ICERA: Filesystem 1st Partition Blocks", 4)
        .bads({{{}, {5}, {13, 18}, {6, 17}}})
        .win(0, 20)
        .left_out(kAll, 0, 3, 0, 1,
                  "pages 0-1 of the header copies: each socket's header and bitmap")
        .deselected(8, 15, "the boot copies' reserve");
}

// The reserve of the top 24 blocks, the block map in logical 1000-1001.
Row TopMap(u32 id)
{
    return Row(id)
        .bads({{{}, {5, 1023}, {2, 3, 1010}, {1, 1022}}})
        .win(0, 6)
        .win(1000, 2)
        .left_out(kAll, 1000, 1001, 0, kLast, kBlockMap);
}

// The header page in page 0 of the logical block given, the reserve at the
// top of the device.
Row FlashFx33(u32 id, u32 header_blk)
{
    return Row(id)
        .bads({{{}, {1023}, {5, 7}, {2, 1010, 1021}}})
        .win(0, 8)
        .win(header_blk, 1)
        .left_out(kAll, header_blk, header_blk, 0, 0,
                  "page 0 of the header block: each socket's header");
}

const std::vector<Row>& FtlRows()
{
    static const std::vector<Row> rows = {
        TopMap(0x4C), TopMap(0xD2), TopMap(0xD4),
        Row(0x8E)
            .bads({{{}, {5, 1023}, {7, 1000, 1013}, {5, 1019}}})
            .win(0, 8)
            .win(1000, 2)
            .left_out(kAll, 1000, 1001, 0, kLast, kBlockMap),
        // Image 1 in 0-51 (padding 52), image 2 in 53-108 (padding
        // 109-164), the file system from 165 with its block map at 1004.
        Row(0x8D)
            .bads({{{}, {10}, {53, 500}, {10, 20}}})
            .fails(0x8)
            .win(0, 12)
            .win(50, 6)
            .win(499, 2)
            .win(1004, 2)
            .deselected(52, 52, "image 1's padding")
            .left_out(kAll, 1004, 1005, 0, kLast, kBlockMap),
        FlashFx33(0xCE, 1022).set("Serial Number", 0x12345678), FlashFx33(0xD0, 1022),
        FlashFx33(0x107, 1023).set("ECC store from", 8), Icera(0x98), Icera(0xF0),
        Row(0xA6)
            .bads({{{}, {3}, {5, 9}, {1}}})
            .win(0, 4)
            .left_out(kAll, 0, 0, 63, 63, "page 63 of block 0: each socket's bad-block list"),
        Row(0x92).marks({0, 1, 5}).bads({{{}, {6}, {3}, {7}}}),
        Row(0xAE)
            .bads({{{}, {5, 1022}, {7, 999, 1010}, {2, 3, 1021}}})
            .win(0, 8)
            .win(999, 5)
            .left_out(kAll, 999, 1003, 0, kLast, "the five table blocks: the scheme's own pages"),
        Row(0xFA)
            .bads({{{}, {11, 21}, {20, 23, 24}, {22, 24, 25}}})
            .win(0, 9)
            .with(QuelmImage)
            .deselected(0, 0, "the header block: the partition table"),
        Row(0x76)
            .on("Blocks2048")
            .set({{"Zumbrel_Skip: Boot and DMSS Size (in blocks)", 4},
                  {"Zumbrel_Skip: Data 1 Size (in blocks)", 3},
                  {"Zumbrel_Skip: Data 2 Size (in blocks)", 5}})
            .bads({{{}, {2, 200, 385}, {384, 1024, 1026}, {1, 3, 1025}}})
            .win(0, 5)
            .win(384, 4)
            .win(1024, 6)
            .left_out(kAll, 0, 0, 0, 7, "pages 0-7 of block 0: each socket's system pages")
            .deselected(4, 4, "area 0's tail")
            .deselected(387, 387, "area 1's tail")
            .deselected(1029, 1029, "area 2's tail")};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, FtlFamily, ::testing::ValuesIn(FtlRows()), RowName);

// ---- The SoC boot and controller schemes ----

class SocFamily : public Guard {};
TEST_P(SocFamily, EveryPassingSocketHoldsTheImage)
{
    Run();
}

// "MTK Partition N Start/Size/CodeFlag/<flag>[/Max blocks]" for partitions
// 1-16; start, size, code flag, flag, max blocks.
struct MtkPart {
    u32 start, size, code, flag, max;
};
Settings MtkParts(std::vector<MtkPart> parts, const char* flag, bool with_max)
{
    parts.resize(16, MtkPart{kUnused, 0, 0, 0, 0});
    Settings s;
    for (u32 i = 0; i < 16; ++i) {
        const std::string base = "MTK Partition " + std::to_string(i + 1) + " ";
        s.emplace_back(base + "Start", parts[i].start);
        s.emplace_back(base + "Size", parts[i].size);
        s.emplace_back(base + "CodeFlag", parts[i].code);
        s.emplace_back(base + flag, parts[i].flag);
        if (with_max)
            s.emplace_back(base + "Max blocks", parts[i].max);
    }
    return s;
}
// "MTK Partition N Start/Size/Attribute/Max Blks" from 0 and the count.
struct QrbPart {
    u32 start, size, attr, max;
};
Settings QrbParts(const std::vector<QrbPart>& parts)
{
    Settings s = {{"Max Partitions", static_cast<u32>(parts.size())}};
    for (u32 i = 0; i < parts.size(); ++i) {
        const std::string base = "MTK Partition " + std::to_string(i) + " ";
        s.emplace_back(base + "Start", parts[i].start);
        s.emplace_back(base + "Size", parts[i].size);
        s.emplace_back(base + "Attribute", parts[i].attr);
        s.emplace_back(base + "Max Blks", parts[i].max);
    }
    return s;
}
// Little-endian words from the start of block blk's page pg.
std::function<void(Guard&)> Words(u32 blk, u32 pg, std::vector<u32> words, u32 at = 0)
{
    return [=](Guard& g) {
        for (u32 k = 0; k < words.size(); ++k)
            Le32(g.window_page_p(blk, pg) + at + 4 * k, words[k]);
    };
}

const char* const kBootRecords = "page 0 of block 0: each socket's boot records";
const char* const kPartitionTable = "page 0 of a code partition's first block: its blocks' table";
const char* const kListBlock = "pages 0-2 of the list block: FOTA header, space and list pages";
const char* const kPattern = "page 0 of a pattern block: each socket's region figures";
const char* const kGap = "blocks no code partition holds";
const char* const kMapBlock = "the block-map table of the image";

// The i.MX boot block in the image's block D - 4: the signature, records
// 0-4 naming blocks 10-50 and record 9 block 33, the others unused and
// naming `unused_block`; a record's raw offset passes the first sector's
// `gap` spare bytes.
void BootBlock(Guard& g, u32 gap, u32 unused_type, u32 unused_block)
{
    u8* boot = g.window_page_p(g.geometry().blocks - 4, 0);
    const u8 sig[4] = {0xB1, 0xB1, 0x0D, 0x40};
    std::memcpy(boot, sig, 4);
    for (u32 j = 0; j < 16; ++j) {
        const u32 d = 96 + 48 * j;
        const u32 raw = d <= 512 ? d : d + gap;
        const bool used = j < 5 || j == 9;
        Le32(boot + raw + 4, used ? 1 : unused_type);
        Le32(boot + raw + 8, j < 5 ? 10 * (j + 1) : j == 9 ? 33 : unused_block);
    }
}

// An image page in 528-byte sectors: each 512 data bytes followed by their
// 16 spare bytes.
Bytes Sectors(const Bytes& page)
{
    const u32 main = static_cast<u32>(page.size()) / 2112 * 2048;
    Bytes out;
    for (u32 i = 0; i < main / 512; ++i) {
        out.insert(out.end(), page.begin() + 512 * i, page.begin() + 512 * i + 512);
        out.insert(out.end(), page.begin() + main + 16 * i, page.begin() + main + 16 * i + 16);
    }
    out.insert(out.end(), page.begin() + main + 16 * (main / 512), page.end());
    return out;
}

// An IM file at the start of block 0 (header, boot table at 64, image table
// at 128, control info at 256): boot images at 1-2 and 3, code images at
// 4-5 and 6-8, a file-system image at 9-13 (header block 9, its map: blocks
// 20-23 in group 1, 24-27 in the data pool), the block list 0-40 but 5.
void ImFile(Guard& g)
{
    const TestGeometry& geo = g.geometry();
    u8* im = g.window_page_p(0, 0);
    auto put = [](u8* p, u32 v, u32 n) {
        for (u32 k = 0; k < n; ++k)
            p[k] = static_cast<u8>(v >> (8 * k));
    };
    put(im, geo.main_bytes(), 2);
    put(im + 2, geo.pages_per_block * geo.main_bytes() / 1024, 2);
    put(im + 8, geo.bus_width, 1);
    put(im + 9, 0, 3);
    put(im + 12, 0x500, 2);
    put(im + 14, 3, 2);
    put(im + 16, 1, 4);
    put(im + 32, 64, 4);
    put(im + 36, 128, 4);
    put(im + 40, 256, 4);
    const u32 boot[2][4] = {{1, 2, 0, 0}, {3, 1, 0, 0}};
    const u32 images[3][4] = {{4, 2, 0, 0}, {6, 3, 0x40, 0}, {9, 5, 0x04, 0}};
    put(im + 44, 2, 2);
    put(im + 46, 3, 2);
    for (u32 i = 0; i < 2; ++i)
        for (u32 w = 0; w < 4; ++w)
            put(im + 64 + 16 * i + 4 * w, boot[i][w], 4);
    for (u32 i = 0; i < 3; ++i)
        for (u32 w = 0; w < 4; ++w)
            put(im + 128 + 16 * i + 4 * w, images[i][w], 4);
    u32 n = 0;
    for (u32 b = 0; b <= 40; ++b)
        if (b != 5)
            put(im + 260 + 4 * n++, b, 4);
    put(im + 256, n, 4);
    const u32 fs = 2 * geo.pages_per_block * geo.main_bytes();
    Words(9, 0, {1, 2, 8, 2, 0, 2, 0, fs, 0, 0, 0, 0})(g);
    Words(9, 0,
          {20u << 8 | 1, 21u << 8 | 1, 22u << 8 | 1, 23u << 8 | 1, 24u << 8, 25u << 8, 26u << 8,
           27u << 8},
          48)(g);
}

const char* const kCodeMap = "code image pages carrying its positions and ranges, coded";
const char* const kBootCopy = "the boot block's first pages: its fields rewritten per socket";

// A reserve of 8 blocks at the top; block 0's last page the relocation
// table.
Row Monahans(u32 id)
{
    return Row(id)
        .set({{"MON: Number of Reserved blocks", 8}, {"Spare area", 1}})
        .bads({{{}, {7}, {1, 1020}, {1023}}})
        .win(0, 8)
        .left_out(kAll, 0, 0, 63, 63, "page 63 of block 0: each socket's relocation table");
}

const std::vector<Row>& SocRows()
{
    static const std::vector<Row> rows = {
        Monahans(0x6C), Monahans(0xC9), Monahans(0xE6), Monahans(0xE9), Monahans(0xF8),
        Row(0xE1)
            .set({{"RBA area: Number of blocks", 8}, {"Spare area", 1}})
            .bads({{{}, {7}, {1, 1020}, {1023}}})
            .win(0, 8)
            .left_out(kAll, 0, 0, 63, 63, "page 63 of block 0: each socket's relocation table"),
        Row(0xEC)
            .set("MON: Number of Reserved blocks", 5)
            .bads({{{}, {2}, {500, 1018}, {3, 500}}})
            .win(0, 8)
            .left_out(kAll, 0, 0, 63, 63, "page 63 of block 0: each socket's relocation table"),
        // Code partitions at 0, 2 and 5, the file system from block 10; the
        // block-map table's fill positions in the image's block 16.
        Row(0x63)
            .set(MtkParts({{0, 2, 1, 0, 0}, {2, 2, 1, 1, 0}, {5, 3, 1, 1, 0}, {10, 768, 0, 3, 0}},
                          "MFlag", false))
            .bads({{{}, {3, 11}, {266, 523}, {1, 2, 3}}})
            .fails(0x8)
            .win(0, 17)
            .with(Words(16, 0, {0, 1, 600}))
            .left_out(kAll, 0, 0, 0, 0, kBootRecords)
            .left_out(kAll, 2, 2, 0, 0, kPartitionTable)
            .left_out(kAll, 5, 5, 0, 0, kPartitionTable)
            .left_out(kAll, 2, 2, 63, 63, "page 63 of the list block: the code partitions' list")
            .left_out(kAll, 13, 15, 0, 0, kPattern)
            .deselected(4, 4, kGap)
            .deselected(8, 9, kGap)
            .deselected(16, 16, kMapBlock),
        // Chained code partitions (the list block 2), the file system at 12,
        // the table in the image's block 15.
        Row(0x9D)
            .set(MtkParts({{0, 2, 1, 0, 0},
                           {2, 1, 1, 0, 0},
                           {3, 2, 1, 1, 4},
                           {5, 2, 1, 2, 0},
                           {12, 256, 0, 0, 2}},
                          "MRFlag", true))
            .set({{"Version", 2}, {"Feature set", 0}})
            .bads({{{}, {4, 7, 8}, {1, 13}, {7, 8, 9, 10}}})
            .fails(0x8)
            .win(0, 16)
            .with(Words(15, 0, {0, 1}))
            .left_out(kAll, 0, 0, 0, 0, kBootRecords)
            .left_out(kAll, 2, 2, 0, 2, kListBlock)
            .left_out(kAll, 3, 3, 0, 0, kPartitionTable)
            .left_out(kAll, 14, 14, 0, 0, kPattern)
            .deselected(7, 11, kGap)
            .deselected(15, 15, kMapBlock),
        // Format 2 with FMD4: boot 0-1, the list block 2, partitions at 3, 5
        // and 9, the file system logically at 12, physically from 16.
        Row(0xB2)
            .set(QrbParts(
                {{0, 2, 0, 0}, {2, 1, 0, 0}, {3, 2, 0x02, 0}, {5, 2, 0x01, 4}, {9, 1, 0x10, 0}}))
            .set({{"Feature set", 2},
                  {"FielSystem Start Block", 12},
                  {"FielSystem Start Physical Block", 16},
                  {"FileSystem Physical number of Blocks", 256},
                  {"Map Table Offset", (15 * 64 + 1) * 2112}})
            .bads({{{}, {3, 6}, {17}, {9, 10, 11, 12, 13, 14, 15}}})
            .fails(0x8)
            .win(0, 16)
            .with(Words(15, 1, {2, 0, 1}))
            .left_out(kAll, 0, 0, 0, 0, kBootRecords)
            .left_out(kAll, 2, 2, 0, 2, kListBlock)
            .left_out(kAll, 5, 5, 0, 0, kPartitionTable)
            .left_out(kAll, 14, 14, 0, 0, kPattern)
            .deselected(7, 8, "partition 3's reserve")
            .deselected(10, 11, kGap)
            .deselected(15, 15, kMapBlock),
        // The skip rule, then the re-mark block (logical 1004) on each
        // socket's last block.
        Row(0xEE)
            .set("Check BB Marker In DataFile", 0)
            .bads({{{}, {5, 700}, {1001, 1002}, {3}}})
            .win(0, 8)
            .win(1000, 5)
            .left_out(kAll, 1004, 1004, 0, kLast,
                      "the re-mark block: marker pages and each socket's bad blocks"),
        Row(0xA0)
            .set(Partitions({{0, 4, 3}, {5, 11, 4}, {12, 17, 3}}))
            .marks({0, 53})
            .bads({{{}, {1, 6}, {13, 16}, {5, 7, 8, 10}}})
            .fails(0x8)
            .win(0, 18)
            .deselected(3, 4, "partition 1's reserve")
            .deselected(9, 11, "partition 2's reserve")
            .deselected(15, 17, "partition 3's reserve")
            .left_out(kAll, 12, 14, 0, 0,
                      "page 0 of the last partition's blocks: each socket's table"),
        // The table schemes that program their table block before the
        // image take it from the host's image: the whole image of the small
        // device.
        Row(0xAD)
            .on("Blocks64")
            .set(Partitions({{0, 31, 28}, {32, 63, 32}}))
            .set("bad block detection", 2)
            .bads({{{}, {5}, {2, 3, 4, 30, 31}, {12}}})
            .fails(0x4)
            .win(0, 64)
            .with([](Guard& g) { std::memcpy(g.window_page_p(63, 0), "Bbt0\x01\xFF", 6); })
            .deselected(28, 31, "partition 0's reserve")
            .left_out(kAll, 63, 63, 0, 0, "page 0 of the table block: each socket's table"),
        Row(0xDC)
            .on("Blocks64")
            .set(Partitions({{0, 31, 28}, {32, 63, 2}}))
            .set("bad block detection", 2)
            .bads({{{}, {5}, {10, 40}, {2, 3, 4, 30, 31}}})
            .fails(0x8)
            .win(0, 64)
            .deselected(28, 31, "partition 0's reserve")
            .deselected(32, 61, "partition 1 below its two blocks")
            .left_out(kAll, 62, 63, 0, 0, "page 0 of the table blocks: each socket's tables"),
        Row(0x10E)
            .on("Blocks64")
            .set(Partitions({{0, 31, 28}, {32, 59, 24}}))
            .set("bad block detection", 2)
            .bads({{{}, {5, 63}, {33, 60}, {2, 61}}})
            .win(0, 64)
            .deselected(28, 31, "partition 0's reserve")
            .deselected(56, 59, "partition 1's reserve")
            .left_out(kAll, 60, 63, 0, kLast,
                      "the four table blocks: each socket's tables, the rest erased"),
        // The last partition's top four blocks on each socket's four highest
        // good blocks, the two highest for the tables.
        Row(0xFC)
            .set(Partitions({{0, 9, 6}, {10, 1023, 4}}))
            .set("bad block detection", 2)
            .bads({{{}, {1, 6}, {1023}, {3, 1020}}})
            .win(0, 14)
            .win(1016, 8)
            .deselected(6, 9, "partition 1's reserve")
            .deselected(10, 1019, "partition 2 below its top four blocks")
            .left_out(kAll, 1022, 1023, 0, kLast, kTables),
        // Partitions 0 and 1 in place (the boot area below block 8 with a
        // DBBT in blocks 4-7), the last partition selected from its end
        // down. DUT 2's bad block 30 leaves the last partition's walk one
        // block short: that socket fails.
        Row(0x119)
            .on("Blocks64")
            .set(Partitions({{0, 9, 8}, {10, 27, 16}, {28, 39, 6}}))
            .set("BBT Enabled", 0)
            .bads({{{}, {2}, {30}, {12}}})
            .fails(0x4)
            .win(0, 64)
            .with([](Guard& g) {
                for (u32 b = 4; b < 8; ++b)
                    std::memcpy(g.window_page_p(b, 0) + 16, "DBBT", 4);
            })
            .left_out(0x2, 2, 2, 0, kLast, kInPlace)
            .left_out(0x8, 12, 12, 0, kLast, kInPlace)
            .left_out(kAll, 4, 7, 0, 0, "page 0 of the DBBT blocks: each socket's DBBT header")
            .left_out(kAll, 4, 7, 4, 4, "page 4 of the DBBT blocks: each socket's bad-block list")
            .deselected(8, 9, "partition 0's tail")
            .deselected(26, 27, "partition 1's tail")
            .deselected(28, 33, "the last partition below its image blocks")
            .deselected(40, 63, "no partition's"),
        // The boot block at the image's block 60, copied to each socket's
        // last four good blocks with its records' blocks rewritten.
        Row(0x86)
            .on("Blocks64")
            .bads({{{}, {5, 63}, {20, 33, 62}, {1, 2}}})
            .win(0, 64)
            .with([](Guard& g) {
                BootBlock(g, 16, 255, 7);
                std::memset(g.window_page_p(60, 1), 0, 528);
            })
            .deselected(54, 59, "below the copies: room for the bad blocks allowed")
            .left_out(kAll, 60, 60, 0, 2, kBootCopy)
            .left_out(kAll, 61, 63, 0, kLast, "the copies' places: copies of the boot block"),
        Row(0xB1)
            .on("Large4096Blocks64")
            .bads({{{}, {5, 63}, {20, 33, 62}, {1, 2}}})
            .win(0, 64)
            .with([](Guard& g) {
                BootBlock(g, 26, 255, 0);
                std::memcpy(g.window_page_p(33, 0), "BADT", 4);
            })
            .deselected(57, 59, "below the copies: room for the bad blocks allowed")
            .left_out(kAll, 60, 60, 0, 0, kBootCopy)
            .left_out(kAll, 61, 63, 0, 3, "the copies' first pages: the boot block's")
            .left_out(0xE, 33, 33, 0, 0, "page 0 of the BADT block: each socket's bad blocks"),
        // Partition 1 [0,3] with 2 image blocks, partition 2 [4,9] with 3,
        // in bytes; the tables on the two highest good blocks.
        Row(0xC5)
            .set({{"SMP Partition Number", 2},
                  {"SMP Partition 1 Start", 0},
                  {"SMP Partition 1 End", 4 * 64 * 2048 - 1},
                  {"SMP Partition 1 Length", 64 * 2048 + 1},
                  {"SMP Partition 2 Start", 4 * 64 * 2048},
                  {"SMP Partition 2 End", 10 * 64 * 2048 - 1},
                  {"SMP Partition 2 Length", 3 * 64 * 2048}})
            .bads({{{}, {5, 6}, {4, 5, 6, 1023}, {1, 1022, 1023}}})
            .win(0, 7)
            .win(1022, 2)
            .deselected(2, 3, "partition 1's reserve")
            .left_out(kAll, 1022, 1023, 0, 0,
                      "page 0 of the two highest good blocks: each socket's tables"),
        // Format 1 with FMD5: the ex-header in blocks 2-3 at main offset 2000,
        // the block-map table in block 9, one remap region at 10-13.
        Row(0xB9)
            .set(QrbParts({{0, 2, 0, 0},
                           {2, 2, 0, 0},
                           {4, 1, 0, 0},
                           {5, 1, 0, 0},
                           {6, 1, 0x10, 0},
                           {7, 1, 0x80, 0},
                           {10, 4, 0x04, 0}}))
            .set({{"Feature set", 1},
                  {"FMD Version", 0x500},
                  {"Ex-Header Block", 3u << 16 | 2u},
                  {"Ex-Header Addr", 2000},
                  {"Map Table Offset", 9 * 64 * 2048}})
            .bads({{{}, {31, 32}, {}, {}}})
            .win(0, 14)
            .with([](Guard& g) {
                std::vector<u32> map;
                for (u32 n = 0; n < 16; ++n)
                    map.push_back(n);
                Words(9, 0, map, 4)(g);
                // Entries 0-7 on blocks 30-37 in groups 0 1 1 0 1 0 0 1.
                const u32 slots[8] = {0, 1, 1, 0, 1, 0, 0, 1};
                Words(10, 0, {1, 2, 8, 2, 0, 2, 0, 64})(g);
                std::vector<u32> entries;
                for (u32 e = 0; e < 8; ++e)
                    entries.push_back((30 + e) << 8 | slots[e]);
                Words(10, 0, entries, 48)(g);
            })
            .left_out(kAll, 0, 0, 0, 0, kBootRecords)
            .left_out(kAll, 2, 3, 0, 1, "the ex-header pages: its fields in the image's bytes")
            .left_out(kAll, 4, 4, 0, 2, kListBlock)
            .deselected(8, 8, kGap)
            .deselected(9, 9, kMapBlock)
            .deselected(10, 10, "the remap region's header block")
            .left_out(kAll, 11, 11, 0, 0,
                      "page 0 of the mapping-table block: each socket's remap records"),
        Row(0xE8)
            .on("Blocks64")
            .set("Check BB Marker In DataFile", 0)
            .bads({{{}, {6}, {20}, {24}}})
            .win(0, 14)
            .with(ImFile)
            .laid_out(Sectors)
            .left_out(kAll, 0, 0, 0, kLast, "block 0, the IM file: its place holds the remark page")
            .deselected(9, 9, "the region header block has no place")
            .left_out(kAll, 1, 1, 1, 1, "page 1 of boot image 0: the boot ranges, coded")
            .left_out(kAll, 4, 4, 0, 0, kCodeMap)
            .left_out(kAll, 4, 4, 2, 3, kCodeMap)
            .left_out(kAll, 6, 6, 0, 0, kCodeMap)
            .left_out(0x4, 10, 11, 0, kLast,
                      "a spare entry replaced: the region's pages from the patched buffer, coded")};
    return rows;
}
INSTANTIATE_TEST_SUITE_P(Rows, SocFamily, ::testing::ValuesIn(SocRows()), RowName);

// ---- The check itself ----

// A scheme that leaves page 5 of logical block 2 out on DUT 1.
constexpr u32 kDropId = 0x7E2;
class Dropper : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return ConstructScheme<Dropper>(p); }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        BBMgr_Skip::PageDataGet(blk, page, mode, data, img);
        if (blk == 2 && page == 5) {
            mode = DATA_MODE_PER_DUT;
            data[1] = nullptr;
        }
    }
};

TEST_F(GeometryJob, ImageKeptNamesEveryPageAPassingSocketLacks)
{
    factory_bad({{{}, {1}, {2}, {1, 3}}});
    window_make(0, 4);
    window_add(1000, 1);
    window_stamp();
    power_up(kDropId);
    EXPECT_EQ(program(), 0);
    EXPECT_EQ(verify(), 0);
    EXPECT_EQ(image_kept({}),
              std::vector<std::string>{"DUT 1: logical block 2 page 5 held nowhere"});
    // The second window's block 1000 lands too, on each socket's own place.
    EXPECT_EQ(dev_page(3, 1002, 7), window_page(1000, 7));
    // An excuse covers the page; one that covers nothing is named.
    EXPECT_TRUE(image_kept({{0x2, 2, 2, 5, 5, "left out"}}).empty());
    EXPECT_EQ(image_kept({{0x2, 2, 2, 5, 5, "left out"}, {0xF, 3, 3, 0, 63, "spare"}}),
              std::vector<std::string>{"the excuse \"spare\" covers nothing"});
    // A layout that moved every page one down would hold none in its place.
    const std::vector<std::string> moved = image_kept({{0x2, 2, 2, 5, 5, "left out"}}, 1);
    EXPECT_EQ(moved.size(), 5u * MAX_SOCKET_NUM);
    EXPECT_EQ(moved.front(), "DUT 0: logical block 0 pages 0-63 held out of place");
    // A socket that failed is not asked.
    host().MisCompare(AlgorithmTypes::READ, 0x2, 0, 1);
    EXPECT_TRUE(image_kept({}).empty());
}

// The guard reaches every scheme: one row for each registration of the
// scheme list, and none for a scheme it does not hold.
TEST(ImageKeptRows, OneRowForEveryRegistration)
{
    std::map<u32, int> rows;
    for (const std::vector<Row>* family :
         {&SkipRows(), &MultiPartitionRows(), &TableRows(), &SamsungRows(), &FtlRows(), &SocRows()})
        for (const Row& r : *family)
            ++rows[r.id];
    for (int k = 0; k < g_BBSchemeListCount; ++k) {
        const u32 id = static_cast<u32>(g_BBSchemeList[k].id);
        EXPECT_EQ(rows[id], 1) << g_BBSchemeList[k].name << " 0x" << std::hex << id;
        rows.erase(id);
    }
    for (const auto& r : rows)
        ADD_FAILURE() << "a row for no registration: 0x" << std::hex << r.first;
}

}  // namespace

BB_SCHEME_REGISTRATION("Kit test dropper", "ImageKeptTest", kDropId, Dropper::Construct)

}  // namespace kit_test
