// "Ostrum Multiple Partition V2 style": the Ostrum map where the image of
// partitions 5 and up ends at a page count of its own ("QMP Partition N
// validpagecnt"); the pages of its last block beyond that count stay erased.
#include <cstdio>

#include "schemes/multipartition/QmpPartitionMap.h"

namespace {
// Partitions 1 to 4 have no page count.
const u32 kFirstCounted = 4;
}  // namespace

class BBMgr_OstrumMPF_V2 : public QmpPartitionMap {
    BB_SCHEME(BBMgr_OstrumMPF_V2, QmpPartitionMap, 0xDD);

public:
    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    u32 m_num_parts = 0;
    u32 m_valid_page_cnt[QMP_PARTITIONS] = {};

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};

void BBMgr_OstrumMPF_V2::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead();
    PartitionsCheck(false);
    m_num_parts = 0;
    while (m_num_parts < QMP_PARTITIONS && IsPartitionUsed(m_num_parts))
        ++m_num_parts;
    char name[48];
    for (u32 p = kFirstCounted; p < m_num_parts; ++p) {
        std::snprintf(name, sizeof name, "QMP Partition %u validpagecnt",
                      static_cast<unsigned>(p + 1));
        RequiredSettingGet(name, &m_valid_page_cnt[p], __LINE__);
    }
    GapsDeselect(true);
    MapsAlloc();
    MarkArrayBuild(64);
}

void BBMgr_OstrumMPF_V2::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& img)
{
    mode = DATA_MODE_GANG;
    for (u32 p = kFirstCounted; p < m_num_parts; ++p) {
        // A partition without image blocks has no last block.
        if (m_part_len[p] == 0 || blk != m_part_start[p] + m_part_len[p] - 1)
            continue;
        const u32 validInLast = m_valid_page_cnt[p] - (m_part_len[p] - 1) * m_pages_per_blk;
        if (page > validInLast && page < m_pages_per_blk) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                data[s] = nullptr;
            return;
        }
    }
    QmpPartitionMap::PageDataGet(blk, page, mode, data, img);
}
