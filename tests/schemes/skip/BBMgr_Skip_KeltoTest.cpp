// "Skip Kelto": the partition header in page 0 of logical block 0 on every
// socket follows that socket's bad blocks; the selection keeps only the
// partitions' data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "bbm/BchEcc.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/kit/GeneratedJob.h"

namespace {

using namespace generated_test;

// Scheme number handed to `power_up` and `build`, which selects the scheme under test.
const u32 kKelto = 0x10B;
// The header holds byte addresses and sizes, so every block number is multiplied by this: block 5
// becomes 0xA0000.
const u32 B = 0x20000;  // data bytes of a block

// Partitions 1-9 as (start, end, length) in blocks.
struct Part {
    u32 start, end, len;
};
// Each start is the previous end plus one, and each length fills its span exactly, so there is no
// slack: one bad block stretches its partition and moves all later ones. Block 0 stays outside the
// table because it carries the header.
const Part kParts[9] = {{1, 4, 4},   {5, 6, 2},   {7, 7, 1},   {8, 8, 1},  {9, 9, 1},
                        {10, 10, 1}, {11, 11, 1}, {12, 12, 1}, {13, 13, 1}};

template <class Host>
void SetParts(Host& host, const Part* parts, u32 count)
{
    // Settings are numbered from 1, the array from 0. Nothing above `count` is erased, so a longer
    // table set earlier would stay in force.
    for (u32 n = 1; n <= count; ++n) {
        const std::string p = "QMP Partition " + std::to_string(n);
        host.feature_set(p + " Start", parts[n - 1].start);
        host.feature_set(p + " End", parts[n - 1].end);
        host.feature_set(p + " Length", parts[n - 1].len);
    }
}

// The header page a socket should hold: entries as (start, size) in blocks.
Bytes HeaderPage(const std::array<std::pair<u32, u32>, 9>& entries)
{
    static const char* const names[9] = {"boot1", "boot2", "ctrl",  "nvdata", "k0",
                                         "k1",    "root0", "root1", "KeltoFS"};
    // A page is 2048 data bytes plus 64 spare. Only the first 428 bytes are cleared; what follows
    // stays 0xFF like an erased page. The nine entries end at 8 + 9 * 28 = 260, so zeros pad the
    // rest of the cleared area and the tail of each name.
    Bytes pg(2112, 0xFF);
    std::memset(pg.data(), 0, 428);
    const u8 magic[4] = {0xAD, 0xF1, 0x05, 0xB0};
    std::memcpy(pg.data(), magic, 4);
    PutLe32(&pg[4], 9);
    for (u32 j = 0; j < 9; ++j) {
        u8* e = &pg[8 + 28 * j];
        PutLe32(e, B * entries[j].first);
        // This field is the configured data length and is the same on all sockets; only the start
        // and the size on either side of it follow the bad blocks.
        PutLe32(e + 4, B * kParts[j].len);
        PutLe32(e + 8, B * entries[j].second);
        std::memcpy(e + 12, names[j], std::strlen(names[j]));
    }
    pg[2049] = 0x85;
    pg[2050] = 0x19;
    // Codes come last because they cover the fields written above. Each 512-byte sector has its
    // code 3 bytes into its own 16 spare bytes: 2051, 2067, 2083 and 2099. The two marker bytes at
    // 2049 and 2050 lie outside the coded data.
    for (u32 i = 0; i < 4; ++i)
        bch_ecc(&pg[512 * i], 512, &pg[2048 + 16 * i + 3], 13, 8);
    return pg;
}

class KeltoJob : public GeneratedJob {};

// Each socket has a different kind of defect: none, one inside partition 1, one inside partition 2
// plus a block 20 above all partitions that must change nothing, and one on the single block of
// the last partition.
TEST_F(KeltoJob, HeaderOnEachSocketFollowsItsBadBlocks)
{
    SetParts(host(), kParts, 9);
    const Lists bad = {{{}, {2}, {6, 20}, {13}}};
    factory_bad(bad);
    power_up(kKelto);
    ASSERT_EQ(host().failed_dut_mask(), 0);
    // Block 0 and the partitions' data (blocks 1-13) stay selected.
    for (u32 b = 0; b < 1024; ++b)
        EXPECT_EQ(host().block_selected(1, b), b <= 13) << "block " << b;

    // Two blocks more than the selection covers, so that the end of the test can show logical 14
    // and 15 were left alone.
    image_make(16);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    EXPECT_TRUE(host().miscompares().empty());

    typedef std::array<std::pair<u32, u32>, 9> Entries;
    const Entries identity = {{{1, 4}, {5, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}}};
    // A start is one past the physical end of the previous partition, not the first good block.
    // Partition 8 still ends at 12 here, so partition 9 starts at 13 although that block is bad,
    // and its size grows to 2.
    Entries dut3 = identity;
    dut3[8] = {13, 2};  // End 13 lands on 14
    const Entries headers[4] = {
        identity,
        // Block 2 bad: partition 1 spans 1-5, every later start moves by one.
        {{{1, 5}, {6, 2}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}}},
        // Block 6 bad: partition 2 spans 5-7.
        {{{1, 4}, {5, 3}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1}, {14, 1}}},
        dut3,
    };
    for (int i = 0; i < 4; ++i) {
        const Bytes header = HeaderPage(headers[i]);
        // Expected skip mapping: each bad block at or below the current position pushes it up by
        // one. This needs the list in ascending order. With block 2 bad, logical 1 stays at 1 and
        // logical 2 lands on 3.
        auto phys = [&](u32 lb) {
            u32 pb = lb;
            for (u32 b : bad[i])
                pb += b <= pb ? 1 : 0;
            return pb;
        };
        for (u32 lb = 0; lb <= 13; ++lb) {
            // Only page 0 of logical block 0 differs from the image; returning true substitutes
            // the socket's header for that page.
            ExpectBlock(i, lb, phys(lb), [&](u32 l, u32 pg, Bytes& want) {
                if (l != 0 || pg != 0)
                    return false;
                want = header;
                return true;
            });
        }
        // Logical 14 and 15 lie outside the partitions' data.
        for (u32 lb = 14; lb <= 15; ++lb)
            EXPECT_TRUE(dev(i).page_erased(phys(lb), 0)) << "DUT " << i << " logical " << lb;
    }
    // The worked example: entry 0 of 1 MiB from block 1, entry 1 at 0xA0000.
    const Bytes p = page(0, 0, 0);
    EXPECT_EQ(GetLe32(&p[8]), 0x20000u);
    EXPECT_EQ(GetLe32(&p[12]), 0x80000u);
    EXPECT_EQ(GetLe32(&p[16]), 0x80000u);
    EXPECT_EQ(GetLe32(&p[36]), 0xA0000u);
    // DUT 1 has block 2 bad: partition 1 takes 5 blocks (0xA0000) and partition 2 starts at block
    // 6 (0xC0000).
    const Bytes q = page(1, 0, 0);
    EXPECT_EQ(GetLe32(&q[16]), 0xA0000u);
    EXPECT_EQ(GetLe32(&q[36]), 0xC0000u);
    m_alg->PowerDown();
}

// Partition 9 ends in the device's last block: a socket with a bad block
// below it cannot hold the partitions and fails with its report; the
// others are programmed with their headers.
TEST_F(KeltoJob, PartitionsThatNoLongerFitFailOnlyThatSocket)
{
    Part parts[9];
    std::copy(kParts, kParts + 9, parts);
    parts[8] = {13, 1023, 1};
    SetParts(host(), parts, 9);
    factory_bad({{{}, {2}, {}, {1023}}});
    power_up(kKelto);
    // Bits 1 and 3. On DUT 1 the bad block 2 pushes the end from 1023 to 1024, past the device; on
    // DUT 3 block 1023 is bad itself and nothing follows it.
    EXPECT_EQ(host().failed_dut_mask(), 0xA);
    ASSERT_EQ(host().miscompares().size(), 2u);
    for (const auto& r : host().miscompares()) {
        EXPECT_EQ(r.op, AlgorithmTypes::READ);
        EXPECT_EQ(r.address, 0u);
        EXPECT_EQ(r.data, 1u);
    }
    const auto& log = host().event_log();
    for (const char* line : {"Not enough blocks in partition 8 on DUT3 \n",
                             "Not enough blocks in partition 8 on DUT1 \n"})
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;

    image_make(14);
    EXPECT_EQ(program(), OP_PASS);
    EXPECT_EQ(verify(), OP_PASS);
    // The last partition runs from 13 to 1023, which is 1011 blocks, while its data length stays
    // one block.
    const Bytes header = HeaderPage(
        {{{1, 4}, {5, 2}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}, {12, 1}, {13, 1011}}});
    for (int i : {0, 2})
        EXPECT_EQ(page(i, 0, 0), header) << "DUT " << i;
    for (int i : {1, 3})
        EXPECT_TRUE(dev(i).page_erased(0, 0)) << "DUT " << i;
    m_alg->PowerDown();
}

class KeltoSettings : public bbm_test::SchemeTest {};
const u32 kErase = 0xFFFFFFFF;  // the setting is taken away

TEST_F(KeltoSettings, RefusesPartitionTablesItCannotDescribe)
{
    struct Case {
        const char* name;
        std::map<std::string, u32> change;
        u32 code;
        const char* message;
    };
    // Each case breaks one rule of a valid table. The length limits are the nearest values that
    // fail: 1 + 5 = 6 passes the next start at 5, and 13 + 1012 = 1025 passes the device's 1024
    // blocks. The contiguity case has no message here because its text goes to the event log.
    const Case cases[] = {
        {"partition 2 not contiguous", {{"QMP Partition 2 Start", 6}}, 40, nullptr},
        {"fewer than nine partitions", {{"QMP Partition 9 Start", kErase}}, 553,
         "Missing parameter: QMP Partition 9 Start"},
        {"hole in the list", {{"QMP Partition 10 Start", 14}, {"QMP Partition 12 Start", 16}}, 553,
         "Missing parameter: QMP Partition 11 Start"},
        {"data above the next start", {{"QMP Partition 1 Length", 5}}, 553,
         "Parameter out of range: QMP Partition 1 Length"},
        {"data above the device end", {{"QMP Partition 9 Length", 1012}}, 553,
         "Parameter out of range: QMP Partition 9 Length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears all sixteen possible partitions, since an earlier case may have set numbers 10
        // and 12, which the nine-entry table below would not overwrite.
        for (u32 n = 1; n <= 16; ++n)
            for (const char* f : {" Start", " End", " Length"})
                host.feature_erase("QMP Partition " + std::to_string(n) + f);
        SetParts(host, kParts, 9);
        for (const auto& s : c.change) {
            if (s.second == kErase)
                host.feature_erase(s.first);
            else
                host.feature_set(s.first, s.second);
        }
        if (c.code == 40)  // partition 2 keeps its data below partition 3
            host.feature_set("QMP Partition 2 Length", 1);
        BadBlockMgr* s = build(kKelto, false);
        // The log is compared as a whole further down, so it must hold only what `Initialize`
        // writes.
        host.event_log_clear();
        bbm_test::ExpectHostError([&] { s->Initialize(); }, c.code, c.message);
        if (c.code == 40) {
            // The log counts partitions from 0: its partition 1 is the one set as "QMP Partition
            // 2".
            const std::vector<std::string> want = {
                "BBMgr_Skip_Kelto::Initialize===> Partition table check failed!",
                "Partition 1 start 6 not contiguous with Parition 0 end 4\n"};
            EXPECT_EQ(host.event_log(), want);
        }
        release();
    }
}

// Upper end of the accepted count: partition n (from 0) spans blocks 1 + 2n and 2 + 2n, so the
// last one is 31-32 and block 31 is the highest selected.
TEST_F(KeltoSettings, SixteenContiguousPartitionsPass)
{
    Part parts[16];
    for (u32 n = 0; n < 16; ++n)
        parts[n] = {1 + 2 * n, 2 + 2 * n, 1};
    SetParts(host, parts, 16);
    BadBlockMgr* s = build(kKelto);
    ASSERT_NE(s, nullptr);
    // Of each two-block partition only its first block carries data.
    for (u32 b = 0; b < 40; ++b)
        EXPECT_EQ(host.block_selected(1, b), b == 0 || (b <= 31 && b % 2 == 1)) << "block " << b;
}

}  // namespace
