// MbbsPartitionMap: the partition table of the "Multi bad block scheme"
// layouts. Up to 16 partitions, each from "ALG_MBBS: Partition %d Start",
// "... Length" (image blocks) and "... Size" (blocks of the partition),
// formatted with the index from 0; a partition is used only when all three
// are given. The partitions fall into groups by index, each group with its
// own bad-block handling; the last group skips bad blocks inside its
// partitions as the multi-partition map does.
#ifndef SCHEMES_MULTIPARTITION_MBBS_PARTITION_MAP_H
#define SCHEMES_MULTIPARTITION_MBBS_PARTITION_MAP_H

#include "schemes/multipartition/QmpPartitionMap.h"

class MbbsPartitionMap : public QmpPartitionMap {
public:
    using QmpPartitionMap::QmpPartitionMap;

    u32 m_part_size[QMP_PARTITIONS] = {};

protected:
    // The 48 settings, each optional; then the checks: no used partition
    // after an unused one (553 'Invalid setting for "ALG_MBBS: Partition %d
    // Start"': the program-map gaps are counted from the partition before),
    // each inside the device ('... Size"'), Length within Size (553
    // "Partition size too small for data."), and from index 2 on each
    // partition after the one before (553 "Partition overlap.").
    void MbbsPartitionsRead();
    // "ALG_MBBS: BBS %d partition" with index j, preset to dflt.
    u32 MbbsGroupEndRead(u32 j, u32 dflt);
    // Skipping inside partitions first .. 15 on socket s: logical Start ..
    // End onto the good blocks from Start; more bad blocks than Size -
    // Length fail the socket (the map is still made). false = no socket is
    // left.
    bool MbbsSkipPartitionsMap(u32 s, u32 first);
    // The event-log line of a partition short of good blocks and the
    // socket's report; false = no socket is left.
    bool MbbsShortOfBlocks(u32 s, u32 p);
};

#endif
