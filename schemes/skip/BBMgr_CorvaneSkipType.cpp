// "Mixed style Multiple Partition" (0xCB): a boot partition of eight blocks
// holding four logical blocks, and a file-system partition from block 8 to
// the device end holding the following ones. Each partition skips the bad
// blocks counted from its own first block.
#include <cstdio>

#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"
#include "schemes/skip/SmpPartitionSkip.h"

namespace {
const char* const kFsLength = "Corvane FileSystem Partition Length";
const u32 kBootBlocks = 8;
const u32 kBootData = 4;
}  // namespace

class BBMgr_CorvaneSkipType : public BBMgr_Skip {
    BB_SCHEME(BBMgr_CorvaneSkipType, BBMgr_Skip, 0xCB);

public:
    void Constructed() override
    {
        BBMgr_Skip::Constructed();
        dbgprintf("BBMgr_CorvaneSkipType: construct\n");
    }

    using BBMgr_Skip::BlockNumTranslate;
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    u32 m_part_start[2] = {};
    u32 m_part_end[2] = {};
    u32 m_part_len[2] = {};
    u32 m_part_max_bad[2] = {};
    u32 m_part_bad_cnt[MAX_SOCKET_NUM][2] = {};
    SocketBlockMap m_blk_map;
};

void BBMgr_CorvaneSkipType::Initialize()
{
    dbgprintf("*******StdNand was built at %s*******************\n", "21:54:24");
    BadBlockMgr::Initialize();
    m_part_start[0] = 0;
    m_part_end[0] = kBootBlocks - 1;
    m_part_len[0] = kBootData;
    m_part_max_bad[0] = kBootBlocks - kBootData;
    m_part_start[1] = kBootBlocks;
    m_part_end[1] = m_dev_blocks - 1;
    m_part_len[1] = m_dev_blocks - m_blk_bad_max - kBootBlocks;
    m_part_max_bad[1] = m_blk_bad_max;
    m_api_p->SFValueGet(kFsLength, &m_part_len[1]);
    // A longer file system than its partition would select blocks beyond
    // the device.
    if (m_dev_blocks <= kBootBlocks || m_part_len[1] > m_dev_blocks - kBootBlocks) {
        SchemeError(553, __LINE__, "Invalid setting for \"Corvane FileSystem Partition Length\"");
        return;
    }
    const u32 spare = m_dev_blocks - kBootBlocks - m_part_len[1];
    if (spare < 20)
        m_part_max_bad[1] = spare;

    const u32 used = m_part_len[1] + kBootData;
    for (u32 k = 0; k < m_dev_blocks; ++k)
        m_api_p->BlockSelectSet(1, k, k < used ? 1 : 0);
    m_api_p->BlockSelectCommit();

    m_blk_map.Alloc(*this, m_dev_blocks, __LINE__);
    if (m_dev_word_size == 2)
        m_api_p->EvtLogPost("Warning: Mixed style for 16bit device has not been implemented yet. "
                            "Only support remapping function under 16bit mode.\n");
}

u32 BBMgr_CorvaneSkipType::NumBlocksProgGet()
{
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

void BBMgr_CorvaneSkipType::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk >= m_dev_blocks) {
        SchemeError(40, __LINE__, nullptr);
        return;
    }
    m_blk_map.Lookup(blk, phys);
}

void BBMgr_CorvaneSkipType::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                        u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    // A socket whose partition ran out of good blocks gets no page there.
    PartitionNoBlockPagesDrop(m_blk_map, m_dev_blocks, blk, mode, data);
}

bool BBMgr_CorvaneSkipType::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    char text[80];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blk_map.Table(s) == nullptr)
            continue;
        m_blk_map.Clear(s);
        for (u32 i = 0; i < 2; ++i) {
            m_part_bad_cnt[s][i] = ListedBadCount(s, m_part_start[i], m_part_end[i]);
            if (m_part_bad_cnt[s][i] > m_part_max_bad[i]) {
                std::snprintf(text, sizeof text, "Not enough blocks in partition %d on skt %d \n",
                              static_cast<int>(i), static_cast<int>(SocketNumChange(s + 1)));
                m_api_p->EvtLogPost(text);
                if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                    noneLeft = true;
            }
            // The file system's logical blocks follow the boot partition's
            // four; they overwrite the boot walk's entries 4 to 7.
            const u32 logFirst = i == 0 ? 0 : kBootData;
            PartitionBlocksMap(*this, s, m_part_start[i], m_part_end[i], logFirst, m_part_end[i],
                               m_blk_map);
        }
    }
    return noneLeft;
}
