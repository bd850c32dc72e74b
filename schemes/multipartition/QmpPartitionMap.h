// QmpPartitionMap: the multi-partition map of the Qualcomm family.
//
// The job gives up to 16 partitions in block numbers ("QMP Partition N
// Start", "... End", "... Length"). Logical block numbers are physical block
// numbers; each partition owns its range [Start, End] and its image fills
// logical blocks Start .. Start + Length - 1. Each socket skips its bad
// blocks inside their own partition only, so a bad block never moves the
// contents of another partition; the blocks after the image of a partition
// are its reserve, reached only by skipping.
//
// A scheme of the family picks its steps in Initialize: the partition
// reader, one of the two selection rules (deselect the gaps, or select the
// image blocks alone), the maps and one of the mark-array builders. The
// maps are rebuilt from the bad-block lists after every bad-block reading.
#ifndef SCHEMES_MULTIPARTITION_QMP_PARTITION_MAP_H
#define SCHEMES_MULTIPARTITION_QMP_PARTITION_MAP_H

#include "bbm/SchemeKit.h"
#include "schemes/multipartition/BBMgr_Qualcomm.h"
#include "schemes/skip/SmpPartitionSkip.h"

class QmpPartitionMap : public PartitionMapScheme<BBMgr_Qualcomm> {
public:
    enum : u32 { QMP_PARTITIONS = 16 };
    // Start of a partition that is not used (the setting value -1).
    static constexpr u32 QMP_UNUSED = 0xFFFFFFFF;

    using PartitionMapScheme::PartitionMapScheme;

    // Whether the scheme built a mark array.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    bool IsPartitionUsed(u32 p) const { return m_part_start[p] != QMP_UNUSED; }

    u32 m_part_start[QMP_PARTITIONS] = {};
    u32 m_part_end[QMP_PARTITIONS] = {};  // inclusive
    u32 m_part_len[QMP_PARTITIONS] = {};  // blocks of image data
    u32 m_part_span[QMP_PARTITIONS] = {};
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][QMP_PARTITIONS] = {};
    SpecialMarkArray m_bbmark_codes;
    u32 m_part_gap[QMP_PARTITIONS] = {};

protected:
    // Event-log line of a partition short of good blocks: partition index
    // (from 0) and socket number. SKT_SHORT_TEXT unless the scheme says
    // otherwise.
    virtual const char* ShortOfBlocksText() const;
    static const char* const SKT_SHORT_TEXT;
    static const char* const DUT_SHORT_TEXT;

    // The base Initialize, the partition table read and checked, the gaps
    // deselected and the maps allocated: what every scheme that keeps the
    // whole program selection but the gaps does first.
    void GapSchemeSetUp(bool lastToDeviceEnd = true, const char* prefix = "QMP");

    // The 48 settings "<prefix> Partition N Start/End/Length", all required.
    // An End at or beyond the device is refused right after its partition.
    void PartitionsRead(const char* prefix = "QMP");
    // The three settings of partition p and its span; false = one is
    // missing (reported).
    bool PartitionRead(u32 p, const char* prefix = "QMP");
    // The used partitions must ascend without overlapping, each End at or
    // after its Start and each Length within its partition; with
    // holesAllowed false, no used partition may follow an unused one.
    // Anything else would put two logical blocks on one block or lose image
    // data, so it is refused with the setting's name.
    void PartitionsCheck(bool holesAllowed, const char* prefix = "QMP");
    // Takes out of the program selection, partition 16 down to 1, the blocks
    // before the first partition, each partition's reserve with the blocks
    // up to the next one, and the blocks after the last image (for a used
    // partition 16 only with lastToDeviceEnd); then commits.
    void GapsDeselect(bool lastToDeviceEnd);
    // The program selection holds the image blocks of the used partitions
    // alone; then commits.
    void ImageBlocksSelect();
    // Takes every block outside the image blocks of the used partitions out
    // of the program selection; then commits.
    void NonImageBlocksDeselect();

    // Mark-array length by the page: the spare area's bytes for main areas
    // of 512, 2048, 4096 or 8192 bytes, else error 553.
    u32 MarkEntriesFromSpare();
    // The array of `entries` codes, once per object: spare word 0 (and word
    // 5 on 512-byte pages) with "Special BB Mark Valid" the word at "Bad
    // Block Marker Offset" too; on x16 "Bad Block Mark Masks" 1 or 2 picks
    // the low or the high byte of those words.
    void MarkArrayBuild(u32 entries);
    // The nine-entry array of spare words 0 and 5, no settings read.
    void MarkArrayWords0And5();
    // The 64-entry array of the NAND flash controllers with their own spare
    // layout: spare bytes 0 and 53 on x8, spare words 0 and 5 on x16 (the
    // entries behind the end code 0); no settings read.
    void NfcMarkArrayBuild(SpecialMarkArray& codes);

    // Socket s's map from its bad blocks; a partition with more bad blocks
    // than its reserve fails that socket. true = no socket is left.
    bool SocketMap(u32 s) override;
    // Socket s's bad-block counts back to zero, before its walk.
    void BadCountsClear(u32 s);
    // The line of `format` (partition index p, socket number) and the
    // socket's failure report. true = no socket is left.
    bool PartitionShortReport(u32 s, u32 p, const char* format);
    // Whether a block of partition p that the program selection holds has
    // no block on socket s: where a scheme selects more of a partition than
    // its first Length blocks, the walk inside the partition can run out
    // below them. Blocks the scheme places itself are the caller's to leave
    // out.
    bool SelectedBlockUnplaced(u32 s, u32 p) const;
    // The bad blocks the walk passes: socket s's listed ones, unless the
    // scheme walks in a numbering of its own.
    virtual bool MapBad(u32 s, u32 b) const;
    virtual u32 MapBadCount(u32 s, u32 first, u32 last) const;
    // 553 "Invalid setting for "<prefix> Partition <p + 1> <what>"".
    void PartitionSettingError(u16 line, const char* prefix, u32 p, const char* what);
    // The width of the bus in bytes, 1 or 2; anything else is error 553.
    bool BusWidthCheck(u16 line);
};

#endif
