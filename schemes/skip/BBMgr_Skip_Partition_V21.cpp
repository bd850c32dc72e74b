// "Skip with Partition V21 style": the partition template, with a special
// range of blocks that is placed in pairs: both blocks of a pair go onto two
// neighbouring good blocks, so a pair with one bad block costs two.
#include "schemes/skip/SmpPartitionSkip.h"

class BBMgr_SkipMPF_V21 : public SmpPartitionSkip {
    BB_SCHEME(BBMgr_SkipMPF_V21, SmpPartitionSkip, 0xD7);

public:
    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }

    u32 m_swp_start = 0;
    u32 m_swp_end = 0;

protected:
    u32 PartitionsMax() const override { return SMP_PARTITIONS_MAX; }
    void PartitionWalk(u32 s, u32 j) override;
};

void BBMgr_SkipMPF_V21::Initialize()
{
    BadBlockMgr::Initialize();
    m_swp_start = 509;
    m_swp_end = 3708;
    m_api_p->SFValueGet("SWP: Special Range Start Block", &m_swp_start);
    m_api_p->SFValueGet("SWP: Special Range End Block", &m_swp_end);
    // A range that ends before it starts would pass the pair count below
    // by wrapping round. One beyond the device is harmless: no partition
    // encloses it (the defaults lie there).
    if (m_swp_end < m_swp_start) {
        SchemeError(553, __LINE__, "Invalid setting for \"SWP: Special Range End Block\"");
        return;
    }
    if ((m_swp_end - m_swp_start + 1) % 2 != 0) {
        SchemeError(553, __LINE__, "The special Range must have even number of blocks!");
        return;
    }
    PartitionsRead();
    TailsDeselect(0);
    OutsideDeselect();
    m_api_p->BlockSelectCommit();
    MapsAlloc();
    MarkArrayBuild();
}

void BBMgr_SkipMPF_V21::PartitionWalk(u32 s, u32 j)
{
    // Only a partition that holds the whole range places it in pairs.
    const bool encloses = m_part_start[j] <= m_swp_start && m_swp_end <= m_part_end[j];
    PartitionBlocksMap(*this, s, m_part_start[j], m_part_end[j], m_part_start[j], m_part_end[j],
                       m_blk_map, encloses ? m_swp_start : 1, encloses ? m_swp_end : 0);
}
