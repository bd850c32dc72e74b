// "Skip with Partition style": up to 28 partitions given in pages; inside
// each one the image skips the bad blocks counted from its first block.
// Blocks outside the partitions and the unused end of each are not
// programmed.
#include "platform/Runtime.h"
#include "schemes/skip/SmpPartitionSkip.h"

namespace {
const char* const kFile = "BBMgr_Skip_Partition";
}

class BBMgr_SkipMPF : public SmpPartitionSkip {
public:
    using SmpPartitionSkip::SmpPartitionSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_SkipMPF>(p);
    }

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes; }
    ~BBMgr_SkipMPF() override { dbgprintf("BBMgr_SkipMPF: dtor\n"); }

protected:
    const char* SchemeFile() const override { return kFile; }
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

BB_SCHEME_REGISTRATION("Skip with Partition style", kFile, 0x42, BBMgr_SkipMPF::Construct)
