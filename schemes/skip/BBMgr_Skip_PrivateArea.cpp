// "Skip Bad Blocks within PrivateArea": skip placement of at most
// "Blocks of Private Area" logical blocks. The translation itself is not
// bounded by the area: bad blocks inside it push its last blocks beyond.
#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {
const u32 kDefaultAreaBlocks = 33;
}

class BBMgr_Skip_PRA : public SkipSchemeBase {
    BB_SCHEME(BBMgr_Skip_PRA, SkipSchemeBase, 0x6B);

public:
    void Initialize() override;
    u32 NumBlocksProgGet() override
    {
        return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks;
    }

    u32 m_pra_blocks = kDefaultAreaBlocks;
};

void BBMgr_Skip_PRA::Initialize()
{
    dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    LargePageRequire(__LINE__);
    m_pra_blocks = kDefaultAreaBlocks;
    RequiredSettingGet("Blocks of Private Area", &m_pra_blocks, __LINE__, MISSED_SPECIAL_FEATURE);
    if (m_pra_blocks > m_dev_blocks - m_blk_bad_max) {
        SchemeError(553, __LINE__, "the value of 'Blocks of Private Area' is over range!");
        return;
    }
    dbgprintf("Blocks of Private Area=#%d\n", static_cast<int>(m_pra_blocks));
}
