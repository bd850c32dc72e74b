// "Skip with Partition style" (0x95): the partition template with 16
// partitions, no special mark array, and the first partition's unused end
// left in the program selection.
#include "schemes/skip/SmpPartitionSkip.h"

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionSkip {
    BB_SCHEME(BBMgr_SkipMPF_No_OMAP, SmpPartitionSkip, 0x95);

public:
    void Initialize() override;

protected:
    u32 PartitionsMax() const override { return 16; }
};

void BBMgr_SkipMPF_No_OMAP::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead();
    TailsDeselect(1);
    // Blocks outside the partitions have no physical block on any socket.
    OutsideDeselect();
    m_api_p->BlockSelectCommit();
    MapsAlloc();
}
