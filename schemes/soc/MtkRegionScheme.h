// The MTK region layout that "MTK File Trans format" and "MTK NAND FDM 4.5"
// share: code partitions skipped around bad blocks from block 0, then one
// file-system partition cut into regions of 256 physical blocks, each opened
// by a pattern block and holding at most 244 file-system blocks less its bad
// blocks; the image's block-map table (the logical block after the pattern
// blocks) says which region every file-system block goes to.
//
// Logical blocks: code area below m_FS_Start, the m_logical_blk_num
// file-system blocks, the m_region_num pattern blocks, the table block
// (never programmed). Every generated page is built per socket on the image
// page (boot page, list pages, partition block tables, pattern pages).
#ifndef SCHEMES_SOC_MTK_REGION_SCHEME_H
#define SCHEMES_SOC_MTK_REGION_SCHEME_H

#include <vector>

#include "bbm/SchemeKit.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/soc/MtkPages.h"

class MtkRegionScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    static constexpr u32 kParts = 16;
    static constexpr u32 kUnused = 0xFFFFFFFFu;

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    u32 m_start[kParts] = {};
    u32 m_size[kParts] = {};
    u32 m_code_flag[kParts] = {};
    u32 m_list_flag[kParts] = {};   // MFlag / MRFlag
    u32 m_max_blocks[kParts] = {};  // "Max blocks" (0 where the scheme has none)
    u32 m_fs_index = kParts;        // the first partition with CodeFlag 0
    u32 m_Codepart_num = 0;
    u32 m_FS_Start = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    bool m_fs_used = false;

    SocketBlockMap m_blk_map;
    SocketPageBuffers m_page_buf;
    SocketBlockMap m_bad_in_region;  // per socket: bad blocks of region k

protected:
    enum PAGE_KIND_E { PAGE_IMAGE, PAGE_BOOT, PAGE_LIST, PAGE_TABLE, PAGE_PATTERN };

    // ---- what the two schemes do differently ----
    // The partition settings (all required) and the scheme's own.
    virtual void SettingsRead() = 0;
    // The name of the file-system partition's setting that gives its
    // logical blocks (for the range error).
    virtual const char* LogicalCountSetting() const = 0;
    virtual u32 LogicalCountOf(u32 fsIndex) const = 0;
    virtual u8 ListTag(u32 i) const = 0;
    virtual MtkSpareRule SpareRule() const = 0;
    // Whether a page of the list block (start of partition index 1) is one
    // the scheme writes.
    virtual bool ListPageIs(u32 page) const = 0;
    // Writes that list-block page for socket s; false = its spare area stays
    // the image's.
    virtual bool ListPageBuild(u32 s, u32 page, u8* buf) = 0;
    // The code area of socket s into the block map; false = the socket
    // failed (reported).
    virtual bool CodeAreaMap(u32 s, bool& noneLeft);
    virtual bool RegionLineWanted() const { return true; }

    // ---- shared pieces ----
    // Reads the five kinds of partition settings named by the formats (null
    // = the scheme has none of that kind).
    void PartitionSettingsRead(const char* const formats[5]);
    bool IsCodePartition(u32 i) const { return i < m_fs_index && m_start[i] != kUnused; }
    bool HasTable(u32 i) const { return m_code_flag[i] == 1 && m_list_flag[i] == 1; }
    // The table value of logical block blk on socket s: its block, or, for a
    // block of the skip-rule area that is not programmed (a gap between code
    // partitions, the blocks after the last one), the block the skip rule
    // from block 0 gives it, as the target's tables describe every block
    // there.
    u32 MapAt(u32 s, u32 blk) const;
    // The end of the code blocks placed by the skip rule from block 0.
    virtual u32 SkipRuleEnd() const { return m_FS_Start; }
    // A socket that cannot be served: the line, then the read report.
    void SocketFail(u32 s, const char* line, bool& noneLeft);
    // The space page's entry of partition i (zero past the code partitions).
    void SpaceEntry(u32 s, u32 i, u32 out[3]) const;

    bool m_failed[MAX_SOCKET_NUM] = {};

private:
    PAGE_KIND_E PageKind(u32 blk, u32 page, u32& which) const;
    void GeometryCheck();
    void RangeCheck();
    void SelectionEdit();
    bool FillTableRead();
    bool SocketMap(u32 s, bool& noneLeft);
    bool FsAreaMap(u32 s, bool& noneLeft);
    bool PlacementCheck(u32 s, bool& noneLeft);
    void PageBuild(PAGE_KIND_E kind, u32 which, u32 s, u32 page, u8* buf);

    std::vector<u32> m_fill;        // the image's fill position of every file-system block
    std::vector<u32> m_table_vals;  // one table page's values
};

#endif
