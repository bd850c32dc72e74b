// "MTK File Trans format": the canonical MTK layout. Code partitions skip
// their bad blocks from block 0; the file-system partition is cut into
// regions of 256 blocks chosen by the image's block-map table. The boot page,
// the list page (layout A, on the last page of partition 2's first block),
// the partition block tables and the pattern pages carry version 1 spare
// areas.
#include <cstdio>

#include "platform/Runtime.h"
#include "schemes/soc/MtkRegionScheme.h"

class BBMgr_MTK : public MtkRegionScheme {
    BB_SCHEME(BBMgr_MTK, MtkRegionScheme, 0x63);

public:
    void Constructed() override
    {
        MtkRegionScheme::Constructed();
        dbgprintf("BBMgr_MTK: ctor\n");
    }

protected:
    void SettingsRead() override
    {
        static const char* const kNames[5] = {"MTK Partition %d Start", "MTK Partition %d Size",
                                              "MTK Partition %d CodeFlag", "MTK Partition %d MFlag",
                                              nullptr};
        PartitionSettingsRead(kNames);
    }
    const char* LogicalCountSetting() const override { return "MTK Partition %d MFlag"; }
    u32 LogicalCountOf(u32 fsIndex) const override { return m_list_flag[fsIndex]; }
    u8 ListTag(u32 i) const override { return m_list_flag[i] == 1 ? MTK_TAG_ENFB : MTK_TAG_NONE; }
    // The boot ROM of this layout looks for 2048 bus words, not bytes, and
    // codes two sectors of a pattern page.
    MtkSpareRule SpareRule() const override { return {1, m_page_size == 2048, 2, true}; }
    bool ListPageIs(u32 page) const override { return page == m_pages_per_blk - 1; }
    bool ListPageBuild(u32 s, u32, u8* buf) override
    {
        u32 values[10];
        u8 tags[10];
        for (u32 e = 0; e < 10; ++e) {
            const u32 i = e + 1;
            values[e] = i < m_Codepart_num ? MapAt(s, m_start[i]) : 0;
            tags[e] = ListTag(i);
        }
        MtkListPageAWrite(buf, values, tags, m_Codepart_num - 1, 2);
        return true;
    }
};
