// "MTK_MTD_MP": the image holds up to 32 partitions one after the other,
// without padding; each one goes onto the device from a physical start the
// job gives. The placement skips every bad block counted from block 0, so a
// bad block of one partition also moves the partitions after it.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "platform/Runtime.h"

namespace {
const u32 kPartitions = 32;
const u32 kUnused = 0xFFFFFFFF;
}  // namespace

class BBMgr_MTK_MTD_MP : public BadBlockMgr {
    BB_SCHEME(BBMgr_MTK_MTD_MP, BadBlockMgr, 0xD5);

public:
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgr_MTK_MTD_MP: ctor\n");
    }

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    bool IsPartitionUsed(u32 n) const { return m_part_phy_start[n] != kUnused; }

    u32 m_part_phy_start[kPartitions] = {};
    u32 m_part_data_start[kPartitions] = {};
    u32 m_part_data_blocks[kPartitions] = {};

private:
    // The used partition that holds logical block blk, or kPartitions.
    u32 PartitionOf(u32 blk) const;
    void LayoutCheck();
};

void BBMgr_MTK_MTD_MP::Initialize()
{
    BadBlockMgr::Initialize();
    dbgprintf("BBMgr_MTK_MTD_MP::Initialize()\n");
    const u32 blockBytes = m_mainarea_sz_bytes * m_pages_per_blk;
    char name[40];
    char text[120];
    for (u32 n = 0; n < kPartitions; ++n) {
        u32 start = 0;
        u32 size = 0;
        std::snprintf(name, sizeof name, "Partition %u Physical Start", static_cast<unsigned>(n));
        const bool used = m_api_p->SFValueGet(name, &start);
        std::snprintf(name, sizeof name, "Partition %u Data Size", static_cast<unsigned>(n));
        const bool sized = m_api_p->SFValueGet(name, &size);
        m_part_phy_start[n] = used ? start / blockBytes : kUnused;
        m_part_data_blocks[n] = sized ? size / blockBytes : 0;
        m_part_data_start[n] =
            n == 0 ? 0 : m_part_data_start[n - 1] + m_part_data_blocks[n - 1];
        if (IsPartitionUsed(n)) {
            std::snprintf(text, sizeof text,
                          "Partition #%d: PhyStartBlock#%d, DataStartBlock#%d, DataBlocks#%d\n",
                          static_cast<int>(n), static_cast<int>(m_part_phy_start[n]),
                          static_cast<int>(m_part_data_start[n]),
                          static_cast<int>(m_part_data_blocks[n]));
            m_api_p->EvtLogPost(text);
        }
    }
    LayoutCheck();

    const u32 count = NumBlocksProgGet();
    for (u32 i = 0; i < count; ++i) {
        if (m_api_p->BlockSelectedGet(1, i) && PartitionOf(i) == kPartitions)
            m_api_p->BlockSelectSet(1, i, 0);
    }
    m_api_p->BlockSelectCommit();
    m_api_p->EvtLogPost("Please note data blocks should be continuously allocated, NO padding "
                        "data!!!!\n");
    m_api_p->EvtLogPost("Please note FW >= 5.35.00 required!!!!\n");
}

void BBMgr_MTK_MTD_MP::LayoutCheck()
{
    // A partition must lie inside the device and apart from the others;
    // overlapping ones would put two logical blocks on one block.
    char name[40];
    char text[80];
    for (u32 n = 0; n < kPartitions; ++n) {
        if (!IsPartitionUsed(n) || m_part_data_blocks[n] == 0)
            continue;
        const u32 lo = m_part_phy_start[n];
        bool bad = lo >= m_dev_blocks || m_part_data_blocks[n] > m_dev_blocks - lo;
        for (u32 k = 0; k < n && !bad; ++k) {
            if (!IsPartitionUsed(k) || m_part_data_blocks[k] == 0)
                continue;
            const u32 klo = m_part_phy_start[k];
            bad = lo < klo + m_part_data_blocks[k] && klo < lo + m_part_data_blocks[n];
        }
        if (bad) {
            std::snprintf(name, sizeof name, "Partition %u Physical Start",
                          static_cast<unsigned>(n));
            std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", name);
            SchemeError(553, __LINE__, text);
            return;
        }
    }
}

u32 BBMgr_MTK_MTD_MP::NumBlocksProgGet()
{
    return m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks;
}

u32 BBMgr_MTK_MTD_MP::PartitionOf(u32 blk) const
{
    for (u32 n = 0; n < kPartitions; ++n) {
        if (IsPartitionUsed(n) && m_part_data_start[n] <= blk &&
            blk - m_part_data_start[n] < m_part_data_blocks[n])
            return n;
    }
    return kPartitions;
}

void BBMgr_MTK_MTD_MP::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const u32 n = PartitionOf(blk);
    if (n == kPartitions) {
        dbgprintf("blk = #%d, doesn't belongs to any partition!\n", static_cast<int>(blk));
        SchemeError(40, __LINE__, nullptr);
        return;
    }
    BlockNumTranslate_Skip(blk - m_part_data_start[n] + m_part_phy_start[n], phys, 0);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            dbgprintf("blk = #%d, dut = #%d, translated_block_nums#%d OVER RANGE as >= #%d "
                      "blcks\n",
                      static_cast<int>(blk), s, static_cast<int>(phys[s]),
                      static_cast<int>(m_dev_blocks));
            SchemeError(40, __LINE__, nullptr);
            return;
        }
    }
}
