// "Skip with Partition V21 style": the partition template, with a special
// range of blocks that is placed in pairs: both blocks of a pair go onto two
// neighbouring good blocks, so a pair with one bad block costs two.
#include "platform/Runtime.h"
#include "schemes/skip/SmpPartitionSkip.h"

namespace {
const char* const kFile = "BBMgr_Skip_Partition_V21";
}

class BBMgr_SkipMPF_V21 : public SmpPartitionSkip {
public:
    using SmpPartitionSkip::SmpPartitionSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_SkipMPF_V21>(p);
    }

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes; }
    ~BBMgr_SkipMPF_V21() override { dbgprintf("BBMgr_SkipMPF_V21: dtor\n"); }

    u32 m_swp_start = 0;
    u32 m_swp_end = 0;

protected:
    const char* SchemeFile() const override { return kFile; }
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
    PartitionBlocksMap(m_bad_blk_table[s], m_bad_blk_listed[s], m_part_start[j], m_part_end[j],
                       m_part_start[j], m_part_end[j], m_blk_map[s],
                       encloses ? m_swp_start : 1, encloses ? m_swp_end : 0);
}

BB_SCHEME_REGISTRATION("Skip with Partition V21 style", kFile, 0xD7, BBMgr_SkipMPF_V21::Construct)
