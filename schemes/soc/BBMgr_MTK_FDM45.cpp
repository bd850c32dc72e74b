// "MTK NAND FDM 4.5": the File Trans layout with a reserve per code
// partition ("Max blocks"), a second list tag ("RESB"), ECC version 1 or 2
// ("Version") and, with bit 0 of "Feature set" clear, a FOTA list block
// (super block header, space page, list page layout B) whose partitions from
// the third on are chained: each starts where its predecessor's reserve
// ends, on that socket.
#include <cstdio>

#include "platform/Runtime.h"
#include "schemes/soc/MtkPlacement.h"
#include "schemes/soc/MtkRegionScheme.h"

class BBMgr_MTK_FDM45 : public MtkRegionScheme {
    BB_SCHEME(BBMgr_MTK_FDM45, MtkRegionScheme, 0x9D);

public:
    void Constructed() override
    {
        MtkRegionScheme::Constructed();
        dbgprintf("BBMgr_MTK_FDM45: ctor\n");
    }

    u32 m_version = 0;
    u32 m_feature = 0;

protected:
    bool Fota() const { return (m_feature & 1u) == 0; }

    void SettingsRead() override
    {
        static const char* const kNames[5] = {
            "MTK Partition %d Start", "MTK Partition %d Size", "MTK Partition %d CodeFlag",
            "MTK Partition %d MRFlag", "MTK Partition %d Max blocks"};
        PartitionSettingsRead(kNames);
        if (RequiredSettingGet("Version", &m_version, __LINE__))
            RequiredSettingGet("Feature set", &m_feature, __LINE__);
    }
    const char* LogicalCountSetting() const override { return "MTK Partition %d Max blocks"; }
    u32 LogicalCountOf(u32 fsIndex) const override { return m_max_blocks[fsIndex]; }
    bool RegionLineWanted() const override { return false; }
    u8 ListTag(u32 i) const override
    {
        return m_list_flag[i] == 1   ? MTK_TAG_ENFB
               : m_list_flag[i] == 2 ? MTK_TAG_RESB
                                     : MTK_TAG_NONE;
    }
    // Version 1 looks for 2048 bus words as the File Trans layout does;
    // version 2 for a 2048-byte page. Pattern pages code sectors 0 and 1.
    MtkSpareRule SpareRule() const override
    {
        const bool v2 = m_version == 2;
        return {v2 ? 2u : 1u, v2 ? m_mainarea_sz_bytes == 2048 : m_page_size == 2048, 2, true};
    }
    bool ListPageIs(u32 page) const override
    {
        return Fota() ? page <= 2 : page == m_pages_per_blk - 1;
    }
    bool ListPageBuild(u32 s, u32 page, u8* buf) override;
    bool CodeAreaMap(u32 s, bool& noneLeft) override;
    u32 SkipRuleEnd() const override;

private:
    // With the FOTA list block: the first partition that is chained, and in
    // end the first partition from index 2 on that is not a code partition
    // (end itself when none is chained).
    u32 ChainFirst(u32& end) const;
};

bool BBMgr_MTK_FDM45::ListPageBuild(u32 s, u32 page, u8* buf)
{
    u32 values[10];
    u8 tags[10];
    if (!Fota()) {
        for (u32 e = 0; e < 10; ++e) {
            values[e] = e + 1 < m_Codepart_num ? MapAt(s, m_start[e + 1]) : 0;
            tags[e] = ListTag(e + 1);
        }
        MtkListPageAWrite(buf, values, tags, m_Codepart_num - 1, 4);
        return true;
    }
    if (page == 0) {
        // The header keeps the image's spare area.
        MtkFotaHeaderWrite(buf);
        return false;
    }
    if (page == 1) {
        u32 entries[14][3];
        for (u32 e = 0; e < 14; ++e)
            SpaceEntry(s, 2 + e, entries[e]);
        u8 insert[16];
        for (u8& b : insert)
            b = 0xFF;
        MtkSpacePageWrite(buf, m_Codepart_num - 2, entries, insert);
        return true;
    }
    const bool keep[10] = {};
    for (u32 e = 0; e < 10; ++e) {
        values[e] = e + 2 < m_Codepart_num ? MapAt(s, m_start[e + 2]) : 0;
        tags[e] = ListTag(e + 2);
    }
    MtkListPageBWrite(buf, values, tags, keep, m_Codepart_num - 2);
    return true;
}

u32 BBMgr_MTK_FDM45::ChainFirst(u32& end) const
{
    end = 2;
    while (end < kParts && IsCodePartition(end))
        ++end;
    u32 first = 2;
    while (first < end && m_max_blocks[first] == 0)
        ++first;
    return first;
}

u32 BBMgr_MTK_FDM45::SkipRuleEnd() const
{
    u32 end = 0;
    const u32 first = Fota() ? ChainFirst(end) : end;
    return first < end ? m_start[first] : m_FS_Start;
}

// With the FOTA list block the partitions from the first one with a reserve
// on are chained: each takes the good blocks from its predecessor's first
// block + reserve (or from the block after its predecessor's last block).
bool BBMgr_MTK_FDM45::CodeAreaMap(u32 s, bool& noneLeft)
{
    MtkRegionScheme::CodeAreaMap(s, noneLeft);
    if (!Fota())
        return true;
    u32 end = 0;
    const u32 first = ChainFirst(end);
    if (first == end)
        return true;
    for (u32 b = m_start[first]; b < m_FS_Start; ++b)
        m_blk_map.Set(s, b, kUnused);
    const int short_of = MtkChain(*this, s, m_blk_map, m_start, m_size, m_max_blocks, first, end);
    if (short_of >= 0) {
        char line[80];
        std::snprintf(line, sizeof line, "Not enough blocks for partition %d on DUT%d\n",
                      short_of + 1, static_cast<int>(SocketNumChange(s + 1)));
        SocketFail(s, line, noneLeft);
        return false;
    }
    return true;
}
