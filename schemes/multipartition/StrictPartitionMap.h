// StrictPartitionMap: the multi-partition map whose partitions must follow
// one another in ascending order without gaps in the table, each inside the
// device and long enough for its image. Blocks outside every partition stay
// on themselves; a logical block beyond the device is refused. After each
// bad-block reading the partitions and the bad blocks of every socket are
// written to the event log. The initial bad blocks are read in the table
// style, with no table page: the engine falls back on the marks.
#ifndef SCHEMES_MULTIPARTITION_STRICT_PARTITION_MAP_H
#define SCHEMES_MULTIPARTITION_STRICT_PARTITION_MAP_H

#include "schemes/multipartition/QmpPartitionMap.h"

class StrictPartitionMap : public QmpPartitionMap {
public:
    using BBMgr_Skip::BlockNumTranslate;
    using QmpPartitionMap::QmpPartitionMap;

    void Initialize() override;
    // A block beyond the device is error 552 "Wrong Block # Passed In".
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    // The maps, then the partition table and the mapped bad blocks.
    bool BadBlocksReadNotify() override;
    int BB_QueryStyle() override { return BBMARK_TABLE; }

    // 1 + the index of the last used partition.
    u32 m_part_used = 0;
    // "Debug Messages in Eventlog".
    u32 m_dbg_level = 1;
    // The scheme's own block setting (internal-ECC start or kernel block).
    u32 m_block_setting = 0;

protected:
    // The scheme's block setting: its name and its default.
    virtual const char* BlockSettingName() const = 0;
    virtual u32 BlockSettingDefault() const = 0;
    // The build line; %s %s date and time, %d the block setting and the
    // debug level.
    virtual const char* BuildLineFormat() const = 0;
    // Partitions written in place: a bad block keeps its logical block,
    // which that socket does not program.
    virtual bool InPlace(u32 p) const;

    // The partitions, the selection of their image blocks, the maps and
    // the mark array: what Initialize does after the base's.
    void StrictMapSetUp();
    // The 16 partitions read and checked one after the other; tooLong is
    // the text of a Length beyond its partition.
    void StrictPartitionsRead(const char* tooLong = "Partition length exceeds partition size.");
    // The 64-entry mark array.
    void StrictMarkArrayBuild();
    // Every socket's map; true = no socket is left.
    bool StrictMapBlocks();
    // An in-place partition of socket s; false = the socket failed. A
    // scheme that reports a socket itself sets m_none_left when the host
    // has none left.
    virtual bool InPlaceMap(u32 s, u32 p);
    bool m_none_left = false;
    // The partition table of each active socket, then every socket's
    // mapped bad blocks.
    void MapReport();
    void PrintPartitionTable(u32 s, u32 p);
    virtual void PrintMappedBlocks(u32 s);
    // Socket s's listed bad blocks and where the map puts them; a block the
    // map keeps in place as that block, as "--> Not used" or left out.
    enum Unmoved { UNMOVED_AS_BLOCK, UNMOVED_NOT_USED, UNMOVED_LEFT_OUT };
    void MappedBlocksPrint(u32 s, Unmoved unmoved);
    // The line of a partition short of good blocks.
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};

#endif
