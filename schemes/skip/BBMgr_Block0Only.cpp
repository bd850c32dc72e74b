// "Block 0 Only": skip placement with a program selection that holds block 0
// alone. The last block keeps the host's own choice.
#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"

namespace {
const char* const kFile = "BBMgr_Block0Only";
const int kProgramMap = 1;
}

class BBMgr_Block0OnlyType : public BBMgr_Skip {
public:
    BBMgr_Block0OnlyType(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                         u32 page_size, u32 spare_size, FlashProgAPI* api_p, u8 bus_width,
                         u64 die_avail_beg, u64 die_img_beg, u64 die_avail_end,
                         u64 die_img_end, u64 dev_avail_size, u32 bbmark_offset)
        : BBMgr_Skip(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size,
                     api_p, bus_width, die_avail_beg, die_img_beg, die_avail_end, die_img_end,
                     dev_avail_size, bbmark_offset)
    {
        dbgprintf("BBMgr_Block0OnlyType: construct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Block0OnlyType>(p);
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
    ~BBMgr_Block0OnlyType() override { dbgprintf("BBMgr_Block0OnlyType: dtor\n"); }
};

BB_SCHEME_REGISTRATION("Block 0 Only", kFile, 0xD1, BBMgr_Block0OnlyType::Construct)
