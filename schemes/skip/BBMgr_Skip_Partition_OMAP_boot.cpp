// "Skip with Partition style" (0x78): the partition template with 16
// partitions whose first partition is an OMAP boot partition: every one of
// its blocks but the last holds a copy of the image's first block, and the
// last one is kept in reserve for a bad block.
#include "schemes/skip/SmpPartitionSkip.h"

class BBMgr_SkipMPF_OMAP : public SmpPartitionSkip {
    BB_SCHEME(BBMgr_SkipMPF_OMAP, SmpPartitionSkip, 0x78);

public:
    void Initialize() override;
    // The boot partition's blocks carry the image's first block.
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    u8* m_work_buf = nullptr;  // the host's work space, not owned

protected:
    u32 PartitionsMax() const override { return 16; }
};

void BBMgr_SkipMPF_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead(true);
    // The boot partition is the first one: without it there is no layout.
    if (m_part_num == 0) {
        SchemeError(553, __LINE__, "Invalid setting for \"SMP Partition Number\"");
        return;
    }
    for (u32 k = m_part_start[0]; k < m_part_end[0]; ++k)
        m_api_p->BlockSelectSet(1, k, 1);
    m_api_p->BlockSelectSet(1, m_part_end[0], 0);
    m_part_len[0] = m_part_span[0] - 1;
    TailsDeselect(1);
    // Blocks outside the partitions have no physical block on any socket.
    OutsideDeselect();
    m_api_p->BlockSelectCommit();
    MapsAlloc();

    const u32 blockBytes = m_pages_per_blk * m_page_sz_bytes;
    void* space = nullptr;
    const u32 spaceBytes = m_api_p->WorkSpaceGet(&space);
    if (space == nullptr || spaceBytes < blockBytes) {
        SchemeError(545, __LINE__, "Work Space not large enough, check Database !!!");
        return;
    }
    m_work_buf = static_cast<u8*>(space);
    // Copies of anything but the whole first block would not boot.
    if (m_api_p->ImageBufGet(0, &space, blockBytes) != blockBytes) {
        SchemeError(553, __LINE__, "Image shorter than the boot block");
        return;
    }
}

void BBMgr_SkipMPF_OMAP::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                     u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (blk > m_part_end[0] || m_work_buf == nullptr) {
        SmpPartitionSkip::PageDataGet(blk, page, mode, data, img);
        return;
    }
    if (page >= m_pages_per_blk) {
        SchemeError(40, __LINE__, nullptr);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_work_buf + page * m_page_sz_bytes;
    PartitionNoBlockPagesDrop(m_blk_map, m_dev_blocks, blk, mode, data);
}
