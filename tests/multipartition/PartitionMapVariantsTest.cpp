// What the copies of the multi-partition map do differently from it, one
// case per difference, and the debug lines of the scheme that differs only
// in name.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "schemes/multipartition/QmpPartitionMap.h"
#include "tests/bbm/SchemeFixture.h"
#include "tests/multipartition/QmpSettings.h"

namespace {

using namespace qmp_test;

class PartitionMapVariants : public bbm_test::SchemeTest {
public:
    sim::SimHost& Host() { return host; }
    // Pages of a two-partition image: every byte 0x5A, except those of
    // block 1 page 2 (all 0xFF).
    void ImageMake(u32 blocks)
    {
        m_image.assign(static_cast<size_t>(blocks) * 64 * 2112, 0x5A);
        std::fill(m_image.begin() + (64 + 2) * 2112, m_image.begin() + (64 + 3) * 2112, 0xFF);
        m_window = ImagePageInfo();
        m_window.beg_data_p = m_image.data();
        m_window.end_data_p = m_image.data() + m_image.size() - 1;
        m_window.num_blks = blocks;
    }
    // The sockets that get page `page` of logical block `blk`.
    u8 Receivers(BadBlockMgr* s, u32 blk, u32 page)
    {
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_GANG;
        u8* data[MAX_SOCKET_NUM] = {};
        s->PageDataGet(blk, page, mode, data, m_window);
        u8 m = 0;
        for (int i = 0; i < MAX_SOCKET_NUM; ++i)
            if ((mode == BadBlockMgr::DATA_MODE_GANG ? data[0] : data[i]) != nullptr)
                m |= static_cast<u8>(1u << i);
        return m;
    }
    static std::map<u32, u16> Codes(BadBlockMgr* s)
    {
        std::map<u32, u16> got;
        const u16* a = s->GetSpecialBBmark();
        for (u32 n = 0; a != nullptr && n < 512; ++n) {
            if (a[n] != 0)
                got[n] = a[n];
            if (a[n] == BBMARK_END)
                break;
        }
        return got;
    }
    bool Selected(u32 b) const { return host.block_selected(sim::SimHost::SELECT_MAP_PROGRAM, b); }

    std::vector<u8> m_image;
    ImagePageInfo m_window = {};
};

struct Geometry {
    u8 width;
    u32 mainBytes, spareBytes;
};
const Geometry kThis = {8, 2048, 64};

// All sixteen partitions used: partition n is blocks 10n to 10n + 9, 8 of
// them image.
std::vector<Part> SixteenPartitions()
{
    std::vector<Part> parts;
    for (u32 n = 0; n < 16; ++n)
        parts.push_back({10 * n, 10 * n + 9, 8});
    return parts;
}

TEST_F(PartitionMapVariants, EachCopyDiffersWhereItsTableSays)
{
    struct Case {
        const char* what;
        u32 id;
        Geometry geo;
        std::vector<Part> parts;
        std::map<std::string, u32> settings;
        std::function<void(PartitionMapVariants&, BadBlockMgr*)> check;
    } cases[] = {
        {"MLC: an all-0xFF page is left out of program, not of verify",
         0x99,
         kThis,
         {{0, 3, 2}},
         {},
         [](PartitionMapVariants& t, BadBlockMgr* s) {
             t.ImageMake(2);
             t.Host().current_op_set(3);
             rt::debug_clear();
             EXPECT_EQ(t.Receivers(s, 1, 2), 0);
             EXPECT_NE(rt::debug_text().find("Page Skip on Blk = 1, Page = 2\n"),
                       std::string::npos);
             EXPECT_EQ(t.Receivers(s, 1, 1), 0xF);
             t.Host().current_op_set(13);
             EXPECT_EQ(t.Receivers(s, 1, 2), 0xF);
         }},
        {"Ostrum V2: the last block of partition 5 ends at its valid page count",
         0xDD,
         kThis,
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}, {8, 11, 2}, {12, 13, 1}},
         {{"QMP Partition 5 validpagecnt", 70}, {"QMP Partition 6 validpagecnt", 64}},
         [](PartitionMapVariants& t, BadBlockMgr* s) {
             t.ImageMake(13);
             for (u32 pg = 0; pg < 64; ++pg) {
                 EXPECT_EQ(t.Receivers(s, 8, pg), 0xF) << pg;
                 EXPECT_EQ(t.Receivers(s, 9, pg), pg <= 6 ? 0xF : 0) << pg;
                 EXPECT_EQ(t.Receivers(s, 12, pg), 0xF) << pg;  // count 64: every page
                 EXPECT_EQ(t.Receivers(s, 7, pg), 0xF) << pg;   // partition 4 has no count
             }
         }},
        {"Ostrum V2: four partitions read no page count",
         0xDD,
         kThis,
         {{0, 1, 1}, {2, 3, 1}, {4, 5, 1}, {6, 7, 1}},
         {},
         nullptr},
        {"Mixed ECC: on-chip ECC from partition 2 on",
         0x103,
         kThis,
         {{0, 7, 4}, {8, 15, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             for (int b = 0; b < 1024; ++b)
                 ASSERT_EQ(s->QueryExpOnChipECCState(b), b < 8 ? 0 : 15) << b;
             EXPECT_FALSE(s->HasSpecialBBmark());
         }},
        {"Mixed ECC: no partition 2, no on-chip ECC",
         0x103,
         kThis,
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             for (int b = 0; b < 1024; ++b)
                 ASSERT_EQ(s->QueryExpOnChipECCState(b), 0) << b;
         }},
        {"Infineon x8: spare bytes 0, 52 and 53",
         0x88,
         kThis,
         {{0, 7, 4}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_TRUE(s->HasSpecialBBmark());
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {52, 3}, {53, 3}, {54, 15}}));
         }},
        {"Infineon x16: spare words 0, 26 and 27",
         0x88,
         {16, 2048, 64},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 1}, {26, 1}, {27, 1}, {28, 15}}));
         }},
        {"Infineon on 512-byte pages: the array is not used",
         0x88,
         {8, 512, 16},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) { EXPECT_FALSE(s->HasSpecialBBmark()); }},
        {"OMAP on 512-byte pages: 16 entries",
         0xD9,
         {8, 512, 16},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {5, 3}, {15, 15}}));
         }},
        {"OMAP on 2048-byte pages: 64 entries",
         0xD9,
         kThis,
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {63, 15}}));
         }},
        {"OMAP on 4096-byte pages: 224 entries",
         0xD9,
         {8, 4096, 128},
         {{0, 7, 4}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 200}},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {200, 3}, {223, 15}}));
         }},
        {"Ostrum: 64 entries on 512-byte pages too",
         0xBE,
         {8, 512, 16},
         {{0, 7, 4}},
         {},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {5, 3}, {63, 15}}));
         }},
        {"Marvell: spare words 0 and 5, no mark setting read",
         0x69,
         kThis,
         {{0, 7, 4}},
         {{"Special BB Mark Valid", 1}, {"Bad Block Marker Offset", 9}},
         [](PartitionMapVariants&, BadBlockMgr* s) {
             EXPECT_TRUE(s->HasSpecialBBmark());
             EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {5, 3}, {6, 15}}));
         }},
        {"Marvell: a used partition 16 keeps the blocks behind its image",
         0x69,
         kThis,
         SixteenPartitions(),
         {},
         [](PartitionMapVariants& t, BadBlockMgr*) {
             EXPECT_FALSE(t.Selected(148));
             EXPECT_FALSE(t.Selected(149));
             for (u32 b = 150; b < 1024; ++b)
                 ASSERT_TRUE(t.Selected(b)) << b;
         }},
        {"Qualcomm: a used partition 16 ends the selection at its image",
         0x1A,
         kThis,
         SixteenPartitions(),
         {},
         [](PartitionMapVariants& t, BadBlockMgr*) {
             for (u32 b = 140; b < 1024; ++b)
                 ASSERT_EQ(t.Selected(b), (b >= 140 && b < 148) || (b >= 150 && b < 158)) << b;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.features_clear();
        host.block_maps_reset(1024);
        PartitionsSet(host, {});
        PartitionsSet(host, {}, "IMP");
        for (size_t n = 0; n < c.parts.size(); ++n) {
            for (const char* prefix : {"QMP", "IMP"}) {
                const std::string base =
                    std::string(prefix) + " Partition " + std::to_string(n + 1) + " ";
                host.feature_set(base + "Start", c.parts[n].start);
                host.feature_set(base + "End", c.parts[n].end);
                host.feature_set(base + "Length", c.parts[n].length);
            }
        }
        for (const auto& e : c.settings)
            host.feature_set(e.first, e.second);
        BadBlockMgr::BB_SCHEME_PARAMS p = params();
        p.bus_width = c.geo.width;
        p.page_size = c.geo.mainBytes * 8 / c.geo.width;
        p.spare_size = c.geo.spareBytes * 8 / c.geo.width;
        BadBlockMgr* s = build(c.id, p);
        s->NewDevicesNotify();
        ASSERT_FALSE(s->BadBlocksReadNotify());
        if (c.check)
            c.check(*this, s);
        release();
    }
}

TEST_F(PartitionMapVariants, BrcmEccIsTheQualcommMapWithDebugLines)
{
    PartitionsSet(host, {{0, 9, 5}});
    BadBlockMgr* s = build(0xE7, false);
    EXPECT_NE(rt::debug_text().find("BBMgr_QMP_BRCM_ECC construct\n"), std::string::npos);
    s->Initialize();
    EXPECT_NE(rt::debug_text().find("BBMgr_QMP_BRCM_ECC Initialize()\n"), std::string::npos);
    EXPECT_EQ(Codes(s), (std::map<u32, u16>{{0, 3}, {63, 15}}));
    rt::debug_clear();
    release();
    const std::string text = rt::debug_text();
    const size_t own = text.find("BBMgr_QMP_BRCM_ECC Destruct()\n");
    ASSERT_NE(own, std::string::npos);
    EXPECT_LT(own, text.find("BBMgr_QualcommMPF: dtor\n"));
    EXPECT_LT(text.find("BBMgr_QualcommMPF: dtor\n"), text.find("BBMgr_Qualcomm: dtor\n"));

    // Its errors name the scheme it runs.
    host.feature_set("QMP Partition 1 End", 1024);
    s = build(0xE7, false);
    try {
        s->Initialize();
        ADD_FAILURE() << "no error";
    } catch (const sim::HostError& e) {
        EXPECT_EQ(e.file, "BBMgr_QualcommMPF");
    }
}

}  // namespace
