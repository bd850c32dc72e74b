// "Samsung GBBM2.2 For PIA File": the partition list read setting by
// setting, and a whole job with the control pages' sector codes in the
// spare bytes and the partitions written in blocks.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "schemes/samsung/GbbmScheme.h"
#include "tests/schemes/samsung/GbbmJob.h"
#include "tests/schemes/samsung/GbbmLayout.h"

namespace {

using namespace gbbm_test;
using engine_test::ExpectReports;

// `read` is checked against the scheme's `m_part.count` and `written` against `m_partition_num`.
// They differ when too few of the partitions read have a non-zero Start.
struct ListCase {
    const char* name;
    std::vector<u32> starts;  // partitions given, by Start
    const char* erase;        // a setting taken away, or null
    u32 read, written;
    std::vector<std::string> lines;
};

// The partition list read setting by setting, ending at the first missing
// setting; one more than the partitions with a Start are written, never
// more than were read.
TEST_F(GbbmLayout, PartitionListEndsAtTheFirstMissingSetting)
{
    // With 31 non-zero Starts the count comes to 31 + 1 = 32, one above what was read, so this
    // case reaches the cap at 31.
    std::vector<u32> all(31, 1);
    // For starts {0, 5, 0} one Start is non-zero, so 1 + 1 = 2 are written of 3 read, and the
    // mismatch is logged. For {0, 5, 7} the count is 2 + 1 = 3, equal to the number read, and no
    // warning is expected.
    const ListCase cases[] = {
        {"fourth missing",
         {0, 5, 7},
         nullptr,
         3,
         3,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   30, Start =    7, m_Length =  100, "
          "\n"}},
        {"second interrupted",
         {0, 5, 7},
         "Partition 2 Length",
         1,
         1,
         {"Partition info number is 1 \n",
          "Last partition info = 1, ID =    1, Attribute =   10, Start =    0, m_Length =  100, "
          "\n"}},
        {"none",
         {},
         nullptr,
         0,
         0,
         {"Partition info number is 0 \n",
          "Warning: 1 partitions counted from their Start values, 0 read; 0 written"}},
        {"all 31",
         all,
         nullptr,
         31,
         31,
         {"Warning: 32 partitions counted from their Start values, 31 read; 31 written"}},
        {"a later Start 0",
         {0, 5, 0},
         nullptr,
         3,
         2,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =   30, Start =    0, m_Length =  100, \n",
          "Warning: 2 partitions counted from their Start values, 3 read; 2 written"}},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The host outlives each case, so a longer list set earlier would otherwise carry on past
        // the end of a shorter one.
        host.features_clear();
        Gbbm22Set(host, {}, 2112);
        for (size_t n = 0; n < c.starts.size(); ++n) {
            const std::string p = "Partition " + std::to_string(n + 1);
            host.feature_set(p + " ID", static_cast<u32>(n + 1));
            host.feature_set(p + " Attribute", static_cast<u32>(0x10 * (n + 1)));
            host.feature_set(p + " Start", c.starts[n]);
            host.feature_set(p + " Length", 0x100);
        }
        // The other settings of partition 2 and the whole of partition 3 stay in place, which
        // shows that reading stops at the gap instead of skipping it.
        if (c.erase != nullptr)
            host.feature_erase(c.erase);
        host.event_log_clear();
        PiaScheme* s = static_cast<PiaScheme*>(make(0x4D, {1004, 20, 0, 500}));
        EXPECT_EQ(s->m_part.count, c.read);
        EXPECT_EQ(s->m_partition_num, c.written);
        std::vector<std::string> got;
        // Other log lines are dropped, but the order of those kept is preserved. Comparing the
        // whole list also proves that no warning appeared where none is listed.
        for (const std::string& l : host.event_log())
            if (l.rfind("Partition info", 0) == 0 || l.rfind("Last partition", 0) == 0 ||
                l.rfind("Warning", 0) == 0)
                got.push_back(l);
        EXPECT_EQ(got, c.lines);
        release();
    }
}

// Three partitions given, the fourth missing; Start and Length in bytes,
// written in blocks of 64 x 2048 bytes (0x20000).
const std::vector<Part> kBytesParts = {
    {0x1, 0x0, 0x0, 0x40000}, {0x2, 0x10, 0x40000, 0x3FFFF}, {0x3, 0x20, 0x7FFFF, 0x20000}};
// Division rounds down: 0x3FFFF / 0x20000 gives 1 and 0x7FFFF / 0x20000 gives 3. ID and Attribute
// are carried over unchanged.
const std::vector<Part> kBlockParts = {{0x1, 0x0, 0, 2}, {0x2, 0x10, 2, 1}, {0x3, 0x20, 3, 1}};

TEST_F(GbbmJob, PiaPagesWithTheirSectorCodes)
{
    // Layout, partitions and bad blocks must all be set before `power_up`, which reads the list
    // and places the control blocks.
    LayoutSet(host(), kLayout);
    for (size_t n = 0; n < kBytesParts.size(); ++n) {
        const std::string p = "Partition " + std::to_string(n + 1);
        host().feature_set(p + " ID", kBytesParts[n].id);
        host().feature_set(p + " Attribute", kBytesParts[n].attr);
        host().feature_set(p + " Start", kBytesParts[n].start);
        host().feature_set(p + " Length", kBytesParts[n].length);
    }
    host().feature_set("Partition Table Format start size", 1);
    factory_bad(kBad6);
    window_make(0, 20);
    power_up(0x4D);
    EXPECT_TRUE(logged("Partition info number is 3 \n"));
    // The log shows Start and Length in hex as they were given, in bytes, not the block numbers
    // that go to the page.
    EXPECT_TRUE(
        logged("Last partition info = 3, ID =    3, Attribute =   20, Start = 7FFFF, "
               "m_Length = 20000, \n"));
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    const Bytes xsr = Partitions("XSRPARTI", kBlockParts);
    // Socket 3 is left out because it fails, and its checks follow the loop.
    for (int i = 0; i < 3; ++i) {
        const Landing& l = kLanding6[i];
        SCOPED_TRACE(testing::Message() << "DUT " << i);
        // The control blocks are entered first because their pages are compared one by one below.
        // `ExpectErased` then covers the blocks that are not in this set.
        std::set<u32> used(l.ctl.begin(), l.ctl.end());
        ExpectBlocks(i, l, 0, 13, 990, used);
        // The UPCB lies in slot 2 but names slot 3, whereas the LPCB names its own slot.
        const Bytes upcb = Header("ULOCKPCH", l.ctl[3]);
        const Bytes lpcb = Header("LOCKPCHD", l.ctl[4]);  // the block it lies in
        const Bytes m3 = Map(l.unlocked_map), m4 = Map(l.locked_map);
        const Bytes cu = ChunkWith(PiaEcc(upcb)), cl = ChunkWith(PiaEcc(lpcb)),
                    cx = ChunkWith(PiaEcc(xsr)), c3 = ChunkWith(PiaEcc(m3)),
                    c4 = ChunkWith(PiaEcc(m4));
        EXPECT_EQ(dev_page(i, l.ctl[2], 0),
                  Composed({upcb, upcb, {}, {}}, false, {cu, cu, {}, {}}));
        // Sectors 2 and 3 hold just the map's header, yet their spare chunks repeat the code
        // computed over the full map `m3`. A code computed from the header alone would not match
        // here.
        EXPECT_EQ(dev_page(i, l.ctl[2], 1),
                  Composed({m3, m3, HeaderOf(m3), HeaderOf(m3)}, false, {c3, c3, c3, c3}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 0),
                  Composed({lpcb, lpcb, xsr, xsr}, false, {cl, cl, cx, cx}));
        EXPECT_EQ(dev_page(i, l.ctl[4], 1),
                  Composed({m4, m4, HeaderOf(m4), HeaderOf(m4)}, false, {c4, c4, c4, c4}));
        ExpectBlank(i, l.ctl[2], 2);
        ExpectBlank(i, l.ctl[4], 2);
        // These slots are reserved but not written. They are in `used`, so `ExpectErased` would
        // not notice a stray page in them.
        for (u32 slot : {0u, 1u, 3u, 5u})
            ExpectBlank(i, l.ctl[slot]);
        ExpectErased(i, 0, 1023, used);
    }
    // Mask 0x8 is bit 3, socket 3.
    EXPECT_EQ(host().failed_dut_mask(), 0x8);
    ExpectReports(host().miscompares(), {{AlgorithmTypes::READ, 0x8, 0, 1}});
    EXPECT_EQ(dev(3).counters().programs, 0u);
    for (u32 blk : {16u, 17u, 18u})
        for (u32 pg : {0u, 1u})
            samsung_test::ExpectNoPageForFailed(scheme(), host(), m_window, blk, pg);
    // Only the page's copy is divided: a second power-up divides the
    // settings as given again.
    m_alg->PowerUp();
    const PiaScheme* pia = static_cast<PiaScheme*>(scheme());
    // Index 1 is partition 2. Had the first power-up divided the setting in place, Start would now
    // be 2, and dividing again would put 0 on the page instead of 2.
    EXPECT_EQ(pia->m_part.Start[1], 0x40000u);
    EXPECT_EQ(pia->m_stage[1][2], 2u);
    EXPECT_EQ(pia->m_stage[1][3], 1u);
}

}  // namespace
