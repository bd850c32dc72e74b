// "Marvell File System": the multi-partition map with the fixed mark array
// of spare words 0 and 5; a used partition 16 keeps the blocks behind its
// image selected.
#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_Marvell : public QmpPartitionMap {
    BB_SCHEME(BBMgr_Marvell, QmpPartitionMap, 0x69);

public:
    void Initialize() override
    {
        GapSchemeSetUp(false);
        MarkArrayWords0And5();
    }

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }

    // The blocks behind partition 16's image stay selected, and the walk
    // stays inside the partition: a bad block there leaves its last
    // selected blocks without a block, and that socket cannot take them.
    bool MapBlocks() override
    {
        bool noneLeft = QmpPartitionMap::MapBlocks();
        const u32 p = QMP_PARTITIONS - 1;
        if (!IsPartitionUsed(p))
            return noneLeft;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            // A socket short of blocks there has been reported already.
            if (m_blk_map.Table(s) == nullptr || m_bad_blk_table[s] == nullptr ||
                m_part_bad_cnt[s][p] > m_part_span[p] - m_part_len[p])
                continue;
            if (SelectedBlockUnplaced(s, p) && PartitionShortReport(s, p, ShortOfBlocksText()))
                noneLeft = true;
        }
        return noneLeft;
    }
};
