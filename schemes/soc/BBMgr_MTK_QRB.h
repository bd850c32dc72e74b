// BBMgr_MTK_QRB: "MTK QRB/TX4/DN7 Style", the most developed MTK layout.
// Partitions are read with 0-based names up to "Max Partitions"; the feature
// format (bits 0-1 of "Feature set") places the FOTA list block:
//   3: list page B on the last page of partition 1's first block;
//   2: header, space page (from partition 2) and list page B in pages 0-2 of
//      partition 1's first block;
//   1: the same in partition 2's first block (space page from partition 3),
//      file-system partitions from the first with attribute bit 2, and an
//      ex-header in two blocks.
// "FMD Version" 0x500 takes every placement from tables inside the image
// (FMD5: a block-map table for the code partitions, remap regions for the
// file system, whose bad entries are replaced from their group's reserve
// and recorded in the region's mapping-table page); any other version is
// the 256-block region layout of the File Trans format with its own
// physical start (FMD4). With FMD5 the list, space, table and ex-header
// pages carry block-map table positions instead of physical blocks.
#ifndef SCHEMES_SOC_BBMGR_MTK_QRB_H
#define SCHEMES_SOC_BBMGR_MTK_QRB_H

#include <vector>

#include "bbm/SchemeKit.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/soc/MtkPages.h"

class BBMgr_MTK_QRB : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_MTK_QRB() override;
    void Constructed() override;

    static constexpr u32 kParts = 16;
    static constexpr u32 kUnused = 0xFFFFFFFFu;
    static constexpr u32 kFmd5 = 0x500;

    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    // One remap record: a file-system data block moved to a reserve entry.
    struct Remap {
        u32 region;
        u32 index;  // data block within the region
        u32 slot;   // group
        u32 slot_value;
        u32 entry_value;
    };
    // A remap region of the image (FMD5).
    struct Region {
        u32 header_blk;  // logical block of its header (region start)
        u32 words[8];    // the header words
        std::vector<u32> entries;
        u32 table_blk() const { return header_blk + words[0]; }
    };

    u32 m_start[kParts] = {};
    u32 m_size[kParts] = {};
    u32 m_attr[kParts] = {};
    u32 m_dwPartitionMaxblocks[kParts] = {};
    u32 m_max_parts = 0;
    u32 m_ecc_version = 0;
    u32 m_fmd_version = 0;
    u32 m_Feature = 0;
    u32 m_map_offset = 0;
    u32 m_num_code_partitions = 0;
    u32 m_num_fs_partitions = 0;
    u32 m_FS_Start = 0;
    u32 m_FS_Start_P = 0;
    u32 m_fs_blocks = 0;
    u32 m_region_num = 0;
    u32 m_logical_blk_num = 0;
    u32 m_header_blk = 0;
    bool m_fs_used = false;
    u32 m_ex_header0 = 0;
    u32 m_ex_header1 = 0;
    u32 m_ex_addr = 0;

    SocketBlockMap m_dwBlockMap;
    SocketBlockMap m_table_index;    // FMD5: block-map table position per logical block
    SocketBlockMap m_bad_in_region;  // FMD4
    SocketPageBuffers m_page_buf;
    std::vector<u8> m_pattern_data;  // FMD4: the page before the block-map table
    std::vector<u32> m_fill;         // FMD4: fill position per file-system block
    std::vector<u32> m_table_vals;   // one partition block table page's values
    std::vector<Region> m_regions;   // FMD5
    std::vector<Remap> m_remaps[MAX_SOCKET_NUM];
    u8 m_ex[MAX_SOCKET_NUM][128] = {};

protected:
    u32 Format() const { return m_Feature & 3u; }
    bool Fmd5() const { return m_fmd_version == kFmd5; }
    bool IsCode(u32 i) const { return i < m_num_code_partitions && m_start[i] != kUnused; }
    // The number the list, space, table and ex-header pages carry for a block.
    u32 TableValue(u32 s, u32 blk) const;
    u32 ImageU32(u64 offset, bool& ok);
    // Entry n of the image's block-map table (its main-data offset turned
    // into an image offset).
    bool BlockMapEntry(u32 n, u32& value);
    void SocketFail(u32 s, const char* line, bool& noneLeft);
    // SocketFail with the line formatted; false, for the caller to return.
    bool SocketFailf(u32 s, bool& noneLeft, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 4, 5)))
#endif
        ;

    // ---- what V306 changes ----
    // Without the scheme's own debug lines.
    virtual bool Quiet() const { return false; }
    bool m_quiet = false;
    virtual bool ClearsRemapsInMapping() const { return true; }
    virtual void CodeImagesCheck();
    // The partition format 1 takes out of the list and space pages, and the
    // U-Image, whose list entry stays image data (kParts: none).
    virtual u32 ListOut() const;
    virtual u32 UImage() const { return kParts; }
    // The space page's 16-byte insert.
    virtual void InsertFill(u32 s, u8 insert[16]) const;
    void ListPageFill(u32 s, u32 values[10], u8 tags[10], bool keep[10], u32& count);
    void SpacePageFill(u32 s, u32& count, u32 entries[14][3], u8 insert[16]);
    // The start and last-block values of partition i.
    void EndsPut(u32 s, u32 i, u8* at) const;
    // The socket's ex-header fields written into the 128 bytes at ex.
    void ExHeaderFields(u32 s, u8* ex) const;
    // The ex-header part of an ex-header block's page: ex holds the socket's
    // 128 bytes; the page's share of them is copied in.
    virtual void ExHeaderPageWrite(u32 s, u32 page, u8* buf);
    virtual u32 BootXor(u32 s);

    bool m_failed[MAX_SOCKET_NUM] = {};

private:
    void SettingsRead();
    void LayoutCheck();
    void SelectionEdit();
    void FillRead();
    void MakeFSData();
    bool Fmd4Map(u32 s, bool& noneLeft);
    bool Fmd5Map(u32 s, bool& noneLeft);
    bool CodeTopCheck(u32 s, bool& noneLeft);
    // The socket's reports that a code partition did not fit, and that the
    // file system would start at physical block blk.
    bool PartitionShort(u32 s, u32 i, bool& noneLeft);
    bool FsStartLate(u32 s, u32 blk, bool& noneLeft);
    void ExHeadersMake();
    u32 TableFrom() const;
    bool ListBlock(u32 blk) const;
    void PageBuild(u32 s, u32 blk, u32 page, u8* buf, bool& spare, MTK_SPARE_FORM_E& form,
                   u32& value);
    bool Generated(u32 blk, u32 page) const;
    int MappingRegion(u32 blk, u32 page) const;
};

#endif
