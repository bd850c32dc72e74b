// "Skip Bad Blocks within PrivateArea": skip placement of at most
// "Blocks of Private Area" logical blocks. The translation itself is not
// bounded by the area: bad blocks inside it push its last blocks beyond.
#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {
const char* const kFile = "BBMgr_Skip_PrivateArea";
const u32 kDefaultAreaBlocks = 33;
}

class BBMgr_Skip_PRA : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_PRA>(p);
    }

    void Initialize() override;
    u32 NumBlocksProgGet() override
    {
        return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks;
    }
    ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

    u32 m_pra_blocks = kDefaultAreaBlocks;

protected:
    const char* SchemeFile() const override { return kFile; }
};

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    LargePageRequire(__LINE__);
    m_pra_blocks = kDefaultAreaBlocks;
    RequiredFeatureGet("Blocks of Private Area", &m_pra_blocks, __LINE__);
    if (m_pra_blocks > m_dev_blocks - m_blk_bad_max) {
        SchemeError(553, __LINE__, "the value of 'Blocks of Private Area' is over range!");
        return;
    }
    dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_pra_blocks));
}

BB_SCHEME_REGISTRATION("Skip Bad Blocks within PrivateArea", kFile, 0x6B,
                       BBMgr_Skip_PRA::Construct)
