// "Vesk MultiPartition": boot code from block 0, tokens from T, the
// operating-system image from O. Each partition skips the bad blocks counted
// from its own start; the last blocks of the boot-code and tokens partitions
// are reserve zones that receive no data and bound their bad blocks.
#include <cstdio>

#include "bbm/BadBlockMgr.h"
#include "platform/Runtime.h"

namespace {
const char* const kFile = "BBMgr_Vesk_MultiPartition";
}

class BBMgr_VeskMP : public BadBlockMgr {
public:
    BBMgr_VeskMP(u32 dev_blocks, u32 img_blocks, u32 pages_per_blk, u32 blk_bad_max,
                 u32 page_size, u32 spare_size, FlashProgAPI* api_p, u8 bus_width,
                 u64 die_avail_beg, u64 die_img_beg, u64 die_avail_end, u64 die_img_end,
                 u64 dev_avail_size, u32 bbmark_offset)
        : BadBlockMgr(dev_blocks, img_blocks, pages_per_blk, blk_bad_max, page_size, spare_size,
                      api_p, bus_width, die_avail_beg, die_img_beg, die_avail_end, die_img_end,
                      dev_avail_size, bbmark_offset)
    {
        dbgprintf("BBMgr_VeskMP: contruct\n");
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_VeskMP>(p);
    }

    void Initialize() override;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override;
    ~BBMgr_VeskMP() override { dbgprintf("BBMgr_VeskMP: dtor\n"); }

    u32 m_dwBootCodeMaxBB = 0;
    u32 m_dwTokensMaxBB = 0;
    u32 m_dwTokensPhyStartBlock = 0;
    u32 m_dwOSImagePhyStartBlock = 0;

private:
    void Required(const char* name, u32* value, const char* missing, u16 line);
    bool InReserve(u32 blk) const;
    u32 ListedCount(u32 s, u32 lo, u32 hi) const;
    bool ListedAnywhere(u32 blk) const;
};

void BBMgr_VeskMP::Required(const char* name, u32* value, const char* missing, u16 line)
{
    if (!m_api_p->SFValueGet(name, value))
        m_api_p->ExceptionThrow(553, line, kFile, missing);
}

void BBMgr_VeskMP::Initialize()
{
    BadBlockMgr::Initialize();
    Required("VMP: BootCode Parition MaxBB", &m_dwBootCodeMaxBB,
             "Missed Special Feature 'VMP: BootCode Parition MaxBB'", __LINE__);
    Required("VMP: Tokens Parition MaxBB", &m_dwTokensMaxBB,
             "Missed Special Feature 'VMP: Tokens Parition MaxBB'", __LINE__);
    Required("VMP: Tokens Parition Physical Block starts", &m_dwTokensPhyStartBlock,
             "Missed VMP: Tokens Parition Physical Block starts'", __LINE__);
    Required("VMP: OS Image Parition Physical Block starts", &m_dwOSImagePhyStartBlock,
             "Missed VMP: OS Image Parition Physical Block starts'", __LINE__);
    const u32 T = m_dwTokensPhyStartBlock;
    const u32 O = m_dwOSImagePhyStartBlock;
    if (T < m_dwBootCodeMaxBB) {
        m_api_p->ExceptionThrow(553, __LINE__, kFile,
                                "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        return;
    }
    // An OS start at or below the tokens start leaves the tokens partition
    // no size at all.
    if (O <= T || m_dwTokensMaxBB >= O - T) {
        m_api_p->ExceptionThrow(
            553, __LINE__, kFile,
            "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        return;
    }
    if (O >= m_dev_blocks) {
        m_api_p->ExceptionThrow(
            553, __LINE__, kFile,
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
            m_api_p->ExceptionThrow(553, __LINE__, kFile,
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
            m_api_p->ExceptionThrow(40, __LINE__, kFile, nullptr);
            return;
        }
    }
}

u32 BBMgr_VeskMP::ListedCount(u32 s, u32 lo, u32 hi) const
{
    u32 n = 0;
    for (u32 l = 0; l < m_bad_blk_listed[s]; ++l) {
        const u32 b = m_bad_blk_table[s][l].blk_num;
        if (lo <= b && b <= hi)
            ++n;
    }
    return n;
}

bool BBMgr_VeskMP::ListedAnywhere(u32 blk) const
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (ListedCount(s, blk, blk) != 0)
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
            const u32 boot = T == 0 ? 0 : ListedCount(i, 0, T - 1);
            const u32 tokens = ListedCount(i, T, O - 1);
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

BB_SCHEME_REGISTRATION("Vesk MultiPartition", kFile, 0x5D, BBMgr_VeskMP::Construct)
