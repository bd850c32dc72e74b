// "RBAVYX25": the fixed reserved-area layout of a 2048-block device: user
// blocks 0..1975, table blocks 1976 and 1977, table area 1976..1983,
// reserved area 1984 to the device end.
#include "schemes/table/BBMgr_RBA_VYX25.h"

#include <cstdio>
#include <cstring>

#include "bbm/BchEcc.h"

BB_SCHEME_SOURCE(BBMgrRBAVYX25, 0x113);

namespace {
const u32 kSignature = 0x8192A5A7;
const u32 kSector = 512;
const u32 kSpareGroup = 16;
const u32 kCovered = 9;  // spare bytes of a group the code covers

void BchSpareCode(const u8* in, u32 len, u8* code)
{
    nand_calculate_ecc_BRCM_bch(in, code, 14, 4224, 4168, 4, static_cast<int>(len), 7);
}
}  // namespace

SectorEccFill RbaBchSpareFill(u32 mainBytes)
{
    const u32 sectors = (mainBytes + kSector - 1) / kSector;
    return {sectors,     0,           kSector,     kSector,
            mainBytes,   kSpareGroup, kCovered,    mainBytes + kCovered,
            kSpareGroup, 7,           BchSpareCode};
}

BBMgrRBAVYX25::~BBMgrRBAVYX25()
{
    SchemeDtorLine("BBMgrRBAVYX25");
}

void BBMgrRBAVYX25::Initialize()
{
    LayoutInitialize(1984, 1976);
}

void BBMgrRBAVYX25::LayoutInitialize(u32 rbaStart, u32 bbtAreaStart)
{
    m_layout_ok = false;
    m_usUBAStartNo = 0;
    m_usRBAStart = rbaStart;
    m_usBBTAreaStart = bbtAreaStart;
    m_usBBTBlk[0] = bbtAreaStart;
    m_usBBTBlk[1] = bbtAreaStart + 1;
    m_usRBABlkAmount = m_dev_blocks - m_usRBAStart;

    if (!RbaInitialize(*this, m_usRBAStart, m_usRBABlkAmount, m_usUBAStartNo, __LINE__))
        return;

    // Every sector needs its spare group, and the table of the most bad
    // blocks a socket may list must fit the main area.
    const SectorEccFill fill = RbaBchSpareFill(m_mainarea_sz_bytes);
    if (m_spare_sz_bytes < fill.sectors * kSpareGroup) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!FixedBuffersAlloc(m_mainarea_sz_bytes, "No memory for the bank page", __LINE__))
        return;

    for (u32 b = m_usBBTAreaStart; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
    m_api_p->BlockSelectSet(1, m_usBBTBlk[0], 1);
    m_api_p->BlockSelectSet(1, m_usBBTBlk[1], 1);
    m_api_p->BlockSelectCommit();
    m_layout_ok = true;
}

void BBMgrRBAVYX25::BankPageMake(u8* page)
{
    std::memset(page + m_mainarea_sz_bytes, 0xFF, m_page_buf_sz_bytes - m_mainarea_sz_bytes);
    SetSpareAreaValues(page);
}

void BBMgrRBAVYX25::SetSpareAreaValues(u8* page)
{
    PageSectorsCode(RbaBchSpareFill(m_mainarea_sz_bytes), page, PAGE_ALL_SECTORS);
}

void BBMgrRBAVYX25::MapBlocks()
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        UserAreaMap(s, kSignature, m_usBBTBlk[0] - 1);
        u32 first = m_usBBTBlk[0];
        while (first <= m_usRBAStart - 2 && IsListedBad(s, first))
            ++first;
        u32 second = m_usRBAStart - 1;
        while (second > first && IsListedBad(s, second))
            --second;
        if (first > m_usRBAStart - 2 || second <= first) {
            SchemeError(ERR_GENERAL, __LINE__, ".");
            return;
        }
        dwBlockMap.Set(s, m_usBBTBlk[0], first);
        dwBlockMap.Set(s, m_usBBTBlk[1], second);
    }
}

void BBMgrRBAVYX25::BMPBufferGenerate()
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = ListedBadCount(s, 0, m_usRBAStart - 1);
        // The table's words, big-endian, from byte 0 on.
        const PageField words = {0, 4, FIELD_BE, RbaTableWords(n), 4};
        const SectorEccFill fill = RbaBchSpareFill(m_mainarea_sz_bytes);
        const PageLayout layout = {&words, 1, &fill, PAGE_SWAP_NONE};
        u8* page = m_bbt_page_p[s];
        std::memset(page, 0x00, m_mainarea_sz_bytes);
        std::memset(page + m_mainarea_sz_bytes, 0xFF, m_page_buf_sz_bytes - m_mainarea_sz_bytes);
        PageLayoutWrite(
            layout, page, m_page_buf_sz_bytes, m_dev_word_size,
            [&](u32, u32 i) { return RbaTableWord(m_stBadBlkInfo[s], list, i); }, PAGE_ALL_SECTORS);
    }
}
