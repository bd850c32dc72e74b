// "Block 0 Only": skip placement with a program selection that holds block 0
// alone. The last block keeps the host's own choice.
#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"

namespace {
const int kProgramMap = 1;
}

class BBMgr_Block0OnlyType : public BBMgr_Skip {
    BB_SCHEME(BBMgr_Block0OnlyType, BBMgr_Skip, 0xD1);

public:
    void Constructed() override
    {
        BBMgr_Skip::Constructed();
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        m_api_p->BlockSelectSet(kProgramMap, 0, 1);
        for (u32 b = 1; b + 1 < m_dev_blocks; ++b)
            m_api_p->BlockSelectSet(kProgramMap, b, 0);
        m_api_p->BlockSelectCommit();
    }
    u32 NumBlocksProgGet() override
    {
        return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
    }
};
