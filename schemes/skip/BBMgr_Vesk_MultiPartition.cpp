// "Vesk MultiPartition": boot code from block 0, tokens from T, the
// operating-system image from O. Each partition skips the bad blocks counted
// from its own start; the last blocks of the boot-code and tokens partitions
// are reserve zones that receive no data and bound their bad blocks.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "platform/Runtime.h"

class BBMgr_VeskMP : public BadBlockMgr {
    BB_SCHEME(BBMgr_VeskMP, BadBlockMgr, 0x5D);

public:
    void Constructed() override
    {
        BadBlockMgr::Constructed();
        dbgprintf("BBMgr_VeskMP: contruct\n");
    }

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;

private:
    bool InReserve(u32 blk) const;
    bool ListedAnywhere(u32 blk) const;
};

void BBMgr_VeskMP::Initialize()
{
    BadBlockMgr::Initialize();
    RequiredSettingGet("VMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB, __LINE__,
                       MISSED_SPECIAL_FEATURE);
    RequiredSettingGet("VMP: Tokens Parition MaxBB", &m_dwTokensMaxBB, __LINE__,
                       MISSED_SPECIAL_FEATURE);
    // The target's own texts for the two start blocks.
    RequiredSettingGet("VMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
                       __LINE__, "Missed VMP: Tokens Parition Physical Block starts'");
    RequiredSettingGet("VMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
                       __LINE__, "Missed VMP: OS Image Parition Physical Block starts'");
    const u32 T = m_dwTokensPhyStartBlock;
    const u32 O = m_dwOSImagePhyStartBlock;
    if (T < m_dwBootCodeMaxBB) {
        SchemeError(553, __LINE__, "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        return;
    }
    // An OS start at or below the tokens start leaves the tokens partition
    // no size at all.
    if (O <= T || m_dwTokensMaxBB >= O - T) {
        SchemeError(553, __LINE__,
                    "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        return;
    }
    if (O >= m_dev_blocks) {
        SchemeError(553, __LINE__,
                    "Invalid setting for \"VMP: OS Image Parition Physical Block starts\"");
        return;
    }
    for (u32 k = T - m_dwBootCodeMaxBB; k < T; ++k)
        m_api_p->BlockSelectSet(1, k, 0);
    for (u32 k = O - m_dwTokensMaxBB; k < O; ++k)
        m_api_p->BlockSelectSet(1, k, 0);
    m_api_p->BlockSelectCommit();
    dbgprintf("BBMgr_VeskMP::Initialize ()\n");
    dbgprintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n", static_cast<int>(m_dwBootCodeMaxBB),
              static_cast<int>(m_dwTokensMaxBB), static_cast<int>(T), static_cast<int>(O));
}

u32 BBMgr_VeskMP::NumBlocksProgGet()
{
    const u32 room = m_dev_blocks - m_blk_bad_max + m_dwTokensMaxBB + m_dwBootCodeMaxBB;
    return m_img_blocks < room ? m_img_blocks : room;
}

bool BBMgr_VeskMP::InReserve(u32 blk) const
{
    const u32 T = m_dwTokensPhyStartBlock;
    const u32 O = m_dwOSImagePhyStartBlock;
    return (T - m_dwBootCodeMaxBB <= blk && blk < T) || (O - m_dwTokensMaxBB <= blk && blk < O);
}

void BBMgr_VeskMP::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (InReserve(blk)) {
        // The zones are not programmed; they only get a harmless target:
        // the highest block that is good on every socket.
        u32 top = m_dev_blocks;
        while (top > 0 && ListedAnywhere(top - 1))
            --top;
        if (top == 0 || top - 1 < NumBlocksProgGet()) {
            SchemeError(ERR_GENERAL, __LINE__,
                        "Too many BadBlocks ERROR: Please use another chip to load!");
            return;
        }
        const u32 b = top - 1;
        for (int s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = b;
        return;
    }
    const u32 bound = blk < m_dwTokensPhyStartBlock      ? 0
                      : blk < m_dwOSImagePhyStartBlock ? m_dwTokensPhyStartBlock
                                                       : m_dwOSImagePhyStartBlock;
    SkipRuleApply(blk, phys, bound);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            SchemeError(40, __LINE__, nullptr);
            return;
        }
    }
}

bool BBMgr_VeskMP::ListedAnywhere(u32 blk) const
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (IsListedBad(s, blk))
            return true;
    }
    return false;
}

bool BBMgr_VeskMP::BadBlocksReadNotify()
{
    bool result = BadBlockMgr::BadBlocksReadNotify();
    if (result)
        return result;
    const u32 T = m_dwTokensPhyStartBlock;
    const u32 O = m_dwOSImagePhyStartBlock;
    char text[100];
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        const u32 n = m_bad_blk_listed[i];
        text[0] = '\0';
        if (m_blk_bad_max < n) {
            std::snprintf(text, sizeof text,
                          "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n",
                          static_cast<int>(n), static_cast<int>(SocketNumChange(i + 1)),
                          static_cast<int>(m_blk_bad_max));
        } else {
            const u32 boot = T == 0 ? 0 : ListedBadCount(i, 0, T - 1);
            const u32 tokens = ListedBadCount(i, T, O - 1);
            if (boot > m_dwBootCodeMaxBB)
                std::snprintf(text, sizeof text,
                              "There are too many bad blocks#%d in bootcode partition on DUT%d \n",
                              static_cast<int>(boot), static_cast<int>(i));
            else if (tokens > m_dwTokensMaxBB)
                std::snprintf(text, sizeof text,
                              "There are too many bad blocks#%d in tokens partition on DUT%d \n",
                              static_cast<int>(tokens), static_cast<int>(i));
        }
        if (text[0] == '\0')
            continue;
        m_api_p->EvtLogPost(text);
        if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << i), 0, 1))
            result = true;
    }
    return result;
}
