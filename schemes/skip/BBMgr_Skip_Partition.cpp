// "Skip with Partition style": up to 28 partitions given in pages; inside
// each one the image skips the bad blocks counted from its first block.
// Blocks outside the partitions and the unused end of each are not
// programmed.
#include "schemes/skip/SmpPartitionSkip.h"

class BBMgr_SkipMPF : public SmpPartitionSkip {
    BB_SCHEME(BBMgr_SkipMPF, SmpPartitionSkip, 0x42);

public:
    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }

protected:
    u32 PartitionsMax() const override { return SMP_PARTITIONS_MAX; }
};

void BBMgr_SkipMPF::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead();
    TailsDeselect(0);
    OutsideDeselect();
    m_api_p->BlockSelectCommit();
    MapsAlloc();
    MarkArrayBuild();
}
