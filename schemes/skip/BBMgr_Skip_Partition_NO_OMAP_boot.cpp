// "Skip with Partition style" (0x95): the partition template with 16
// partitions, no special mark array, and the first partition's unused end
// left in the program selection.
#include "platform/Runtime.h"
#include "schemes/skip/SmpPartitionSkip.h"

namespace {
const char* const kFile = "BBMgr_Skip_Partition_NO_OMAP_boot";
}

class BBMgr_SkipMPF_No_OMAP : public SmpPartitionSkip {
public:
    using SmpPartitionSkip::SmpPartitionSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_SkipMPF_No_OMAP>(p);
    }

    void Initialize() override;
    ~BBMgr_SkipMPF_No_OMAP() override { dbgprintf("BBMgr_SkipMPF_No_OMAP: dtor\n"); }

protected:
    const char* SchemeFile() const override { return kFile; }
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

BB_SCHEME_REGISTRATION("Skip with Partition style", kFile, 0x95, BBMgr_SkipMPF_No_OMAP::Construct)
