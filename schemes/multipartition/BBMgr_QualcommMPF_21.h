// "Qualcomm Multiple Partition v2.1": the multi-partition map with a
// partition count of its own ("QMP Max Partitions", settings numbered from
// 0), an image that starts with a whole number of blocks that are not
// programmed ("QMP Data Offset") and the bad-block mark position as a
// setting ("BB Mark position").
//
// With D offset blocks, partition i owns physical blocks [Start, End] and
// its image blocks are the logical blocks Start + D .. Start + D + Length -
// 1; they go onto the good blocks counted from Start. Only those blocks stay
// in the program selection.
#ifndef SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMMPF_21_H
#define SCHEMES_MULTIPARTITION_BBMGR_QUALCOMMMPF_21_H

#include <memory>

#include "schemes/multipartition/QmpPartitionMap.h"

// The v2.1 steps; the registered schemes pick the variant's rules.
class QmpV21Map : public QmpPartitionMap {
public:
    using BBMgr_Skip::BlockNumTranslate;
    using QmpPartitionMap::QmpPartitionMap;

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }

    bool IsV21PartitionUsed(u32 i) const { return m_v21_start[i] != QMP_UNUSED; }

    u32 m_part_num = 0;
    u32 m_data_offset = 0;
    u32 m_data_offset_blks = 0;
    std::unique_ptr<u32[]> m_v21_start, m_v21_end, m_v21_len, m_v21_span;
    std::unique_ptr<u32[]> m_v21_bad_cnt[MAX_SOCKET_NUM];

protected:
    bool MapBlocks() override;
    // The first partition's own rule; false = it follows the others.
    virtual bool FirstPartitionInPlace() const { return false; }
    // Braxlow's test of block 7 after each later partition's count.
    virtual bool Block7Checked() const { return false; }
    // The word index of the configured mark position r (bytes) on x16.
    virtual u32 MarkWordOfPosition(u32 r) const { return r / 2; }

private:
    bool PartitionArraysAlloc();
    void PartitionsReadV21();
    void SelectionV21();
    void MarkArrayV21();
    // Logical blocks of partition i's data range onto the good blocks from
    // its Start; NO_BLOCK past End.
    void DataRangeSkip(u32 s, u32 i);
};

class BBMgr_QualcommMPF_21 : public QmpV21Map {
public:
    using QmpV21Map::QmpV21Map;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p);
    ~BBMgr_QualcommMPF_21() override;

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};

#endif
