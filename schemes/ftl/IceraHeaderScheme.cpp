#include "schemes/ftl/IceraHeaderScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/RbaLayout.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/ftl/FsCodecs.h"

namespace {

const char* const SPNAMEs_FILESYSTEMPRTs_START_BLK[IceraHeaderScheme::kParts] = {
    "ICERA: Filesystem Start Block", "ICERA: Filesystem 2nd Partition Start Block",
    "ICERA: Filesystem 3rd Partition Start Block", "ICERA: Filesystem 4th Partition Start Block",
    "ICERA: Filesystem 5th Partition Start Block"};
const char* const SPNAMEs_FILESYSTEMPRTs_DATABLKs[IceraHeaderScheme::kParts] = {
    "ICERA: Filesystem 1st Partition Blocks", "ICERA: Filesystem 2nd Partition Blocks",
    "ICERA: Filesystem 3rd Partition Blocks", "ICERA: Filesystem 4th Partition Blocks",
    "ICERA: Filesystem 5th Partition Blocks"};

// The header page's fields after the checksum; the 4-bit scheme adds the
// last one (the last block of the boot area).
enum : u32 { F_DEV_BLOCKS, F_COPY, F_ZERO, F_BOOT_COPIES, F_BOOT_END };
const PageField kHeaderFields[] = {
    {16, 4, FIELD_LE, 1, 0},  // device block count
    {20, 1, FIELD_LE, 1, 0},  // header copy index
    {21, 1, FIELD_LE, 3, 1},  // zeros
    {24, 4, FIELD_LE, 4, 4},  // physical blocks of the four boot copies
    {56, 4, FIELD_LE, 1, 0},  // physical block of the boot area's last block
};
const PageField kChecksumField = {0, 4, FIELD_LE, 1, 0};
const PageLayout kChecksumLayout = {&kChecksumField, 1, nullptr, PAGE_SWAP_NONE};

}  // namespace

IceraHeaderScheme::~IceraHeaderScheme()
{
    if (m_BadBlockInfo_p != nullptr)
        m_api_p->Free(m_BadBlockInfo_p);
    m_BadBlockInfo_p = nullptr;
}

u32 IceraHeaderScheme::Placed() const
{
    const u32 usable = m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
    return m_img_blocks < usable ? m_img_blocks : usable;
}

u32 IceraHeaderScheme::NumBlocksProgGet()
{
    return Placed();
}

bool IceraHeaderScheme::InUse(u32 m) const
{
    return m < kParts && m_dwFSPartStart[m] < Placed() && m_dwFSPartDataBlocks[m] != 0;
}

int IceraHeaderScheme::FindFSPartition(int blk) const
{
    if (blk < 0)
        return -1;
    const u64 b = static_cast<u32>(blk);
    for (u32 m = 0; m < kParts; ++m) {
        if (InUse(m) && m_dwFSPartStart[m] <= b &&
            b < static_cast<u64>(m_dwFSPartStart[m]) + m_dwFSPartDataBlocks[m])
            return static_cast<int>(m);
    }
    return -1;
}

void IceraHeaderScheme::Initialize()
{
    BadBlockMgr::Initialize();
    m_api_p->SFValueGet("ICERA: Header Copies", &m_dwNumHeaderCpy);
    m_api_p->SFValueGet("ICERA: Boot Code Blocks", &m_dwBootCodeBlocks);
    m_api_p->SFValueGet("ICERA: Boot Code Copies", &m_dwBootCodeCopies);
    m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[0], &m_dwImageFSStartBlock);
    m_api_p->SFValueGet("ICERA: Max BB in Header Area", &m_dwMaxBBallowedWithinHeaderArea);

    if (m_dwMaxBBallowedWithinHeaderArea >= m_dwNumHeaderCpy - 1) {
        SchemeError(ERR_GENERAL, __LINE__, "Too many BB allowed in header area!");
        return;
    }

    const u32 N = NumBlocksProgGet();
    for (u32 m = 0; m < kParts; ++m) {
        u32 v = 0;
        if (m == 0) {
            m_dwFSPartStart[0] = m_dwImageFSStartBlock;
        } else {
            m_dwFSPartStart[m] = N;
            if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_START_BLK[m], &v) &&
                m_dwFSPartStart[m - 1] < v && v < N)
                m_dwFSPartStart[m] = v;
        }
        const u32 room = m_dwFSPartStart[m] < N ? N - m_dwFSPartStart[m] : 0;
        m_dwFSPartDataBlocks[m] = room;
        v = 0;
        if (m_api_p->SFValueGet(SPNAMEs_FILESYSTEMPRTs_DATABLKs[m], &v) && v != 0 && v < room)
            m_dwFSPartDataBlocks[m] = v;
    }

    // A partition tolerates the bad blocks between its data and the next
    // partition's start; the last one the device's allowance.
    for (u32 m = 0; m < kParts; ++m) {
        m_dwFSPartMaxBB[m] = static_cast<s32>(m_blk_bad_max);
        if (!InUse(m))
            continue;
        for (u32 k = 0; k < kParts; ++k) {
            if (m_dwFSPartStart[k] < N && m_dwFSPartStart[k] > m_dwFSPartStart[m]) {
                const s64 gap = static_cast<s64>(m_dwFSPartStart[k]) -
                                (static_cast<s64>(m_dwFSPartStart[m]) + m_dwFSPartDataBlocks[m]);
                if (gap < 0) {
                    dbgprintf(
                        "ERROR, current FS partition[#%d], start blok = #%d, used data "
                        "blocks = #%d, bb max = #%d\n",
                        static_cast<int>(m), static_cast<int>(m_dwFSPartStart[m]),
                        static_cast<int>(m_dwFSPartDataBlocks[m]), static_cast<int>(gap));
                    dbgprintf("ERROR, next FS partition[#%d], start blok = #%d\n",
                              static_cast<int>(k), static_cast<int>(m_dwFSPartStart[k]));
                    SchemeError(ERR_GENERAL, __LINE__, "FS partition settings overlapped!");
                    return;
                }
                m_dwFSPartMaxBB[m] = static_cast<s32>(gap);
                break;
            }
        }
    }

    const u64 bootEnd =
        m_dwNumHeaderCpy + static_cast<u64>(m_dwBootCodeBlocks) * m_dwBootCodeCopies;
    if (m_dwImageFSStartBlock < bootEnd) {
        SchemeError(ERR_GENERAL, __LINE__, "Filesystem start block error");
        return;
    }
    m_dwBootReserveBlocks = static_cast<u32>(m_dwImageFSStartBlock - bootEnd);

    if (!m_HeaderPage_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__) ||
        !m_BitmapPage_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__) ||
        !m_EccPage_p.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;

    const u32 S = m_dwImageFSStartBlock;
    for (u32 b = S - m_dwBootReserveBlocks; b < S && b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 b = S; b < N; ++b) {
        if (FindFSPartition(static_cast<int>(b)) < 0)
            m_api_p->BlockSelectSet(1, b, 0);
    }

    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        m_bad_blk_listed[s] = 0;

    m_dwRBAStart = m_dev_blocks - m_blk_bad_max;
    m_dwRBASize = m_blk_bad_max;
    m_dwUBAStart = 0;
    m_dwUsableBlocks =
        m_dwRBAStart > m_dwUBAStart ? m_img_blocks - m_dwRBASize : m_img_blocks - m_dwUBAStart;
    if (!RbaLayoutCheck(*this, m_dwRBAStart, m_dwRBASize, m_dwUBAStart, RBA_CHECKS_PLAIN, __LINE__))
        return;
    m_api_p->BlockSelectCommit();

    if (m_BadBlockInfo_p == nullptr)
        m_BadBlockInfo_p = static_cast<u8*>(m_api_p->Malloc(m_dev_blocks));
    if (m_BadBlockInfo_p == nullptr) {
        SchemeError(ERR_ASSERT, __LINE__, "assert failed: m_BadBlockInfo_p");
        return;
    }

    dbgprintf(
        "ICERA: header copies = #%d, boot code blocks = #%d, boot code copies = #%d, boot "
        "reserve = #%d, max BB in header area = #%d\n",
        static_cast<int>(m_dwNumHeaderCpy), static_cast<int>(m_dwBootCodeBlocks),
        static_cast<int>(m_dwBootCodeCopies), static_cast<int>(m_dwBootReserveBlocks),
        static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
    for (u32 m = 0; m < kParts; ++m) {
        if (InUse(m))
            dbgprintf("FS partition[#%d], start blok = #%d, used data blocks = #%d, bb max = #%d\n",
                      static_cast<int>(m), static_cast<int>(m_dwFSPartStart[m]),
                      static_cast<int>(m_dwFSPartDataBlocks[m]),
                      static_cast<int>(m_dwFSPartMaxBB[m]));
    }
}

void IceraHeaderScheme::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = blk;
    if (blk < m_dwNumHeaderCpy)
        return;
    if (blk < m_dwImageFSStartBlock) {
        BlockNumTranslate_Skip(blk, phys, m_dwNumHeaderCpy);
        return;
    }
    const int m = FindFSPartition(static_cast<int>(blk));
    BlockNumTranslate_Skip(blk, phys, m < 0 ? m_dwImageFSStartBlock : m_dwFSPartStart[m]);
}

void IceraHeaderScheme::HeaderPageBuild(u32 blk, const u8* image)
{
    const u32 P = PageBytes();
    const u32 H = m_dwNumHeaderCpy;
    const u32 B = m_dwBootCodeBlocks;
    // The boot copies' blocks on every socket, skipping from block H.
    u32 boot[5][MAX_SOCKET_NUM];
    const u32 count = HeaderFieldCount();
    const PageLayout layout = {kHeaderFields, count, nullptr, PAGE_SWAP_NONE};
    for (u32 k = 0; k < 4; ++k)
        BlockNumTranslate_Skip(H + k * B, boot[k], H);
    if (count > F_BOOT_END)
        BlockNumTranslate_Skip(H + 4 * B - 1, boot[4], H);
    const bool fields = m_dev_data_width == 8 || m_dev_data_width == 16;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* page = m_HeaderPage_p[s];
        std::memcpy(page, image, P);
        // Fields, checksum and ECC are laid out in memory byte order.
        PageSwap16(page, P, m_dev_word_size);
        if (fields) {
            PageLayoutWrite(layout, page, P, 1, [&](u32 f, u32 e) -> u32 {
                switch (f) {
                case F_DEV_BLOCKS:
                    return m_dev_blocks;
                case F_COPY:
                    return blk;
                case F_ZERO:
                    return 0;
                case F_BOOT_COPIES:
                    return boot[e][s];
                default:
                    return boot[4][s];
                }
            });
            const u32 sum = CalculateChecksumI4(page + 4, 56);
            PageLayoutWrite(kChecksumLayout, page, P, 1, [sum](u32, u32) { return sum; });
        }
        EccStage(page);
        PageSwap16(page, P, m_dev_word_size);
    }
}

void IceraHeaderScheme::BitmapPageBuild()
{
    const u32 P = PageBytes();
    const u32 M = m_mainarea_sz_bytes;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* page = m_BitmapPage_p[s];
        std::memset(page, 0x00, M);
        std::memset(page + M, 0xFF, P - M);
        // A block beyond what the main area can map is not recorded.
        for (u32 e = 0; e < m_bad_blk_listed[s] && e <= m_blk_bad_max; ++e) {
            const u32 b = m_bad_blk_table[s][e].blk_num;
            if (b / 8 < M)
                page[b / 8] = static_cast<u8>(page[b / 8] | (1u << (b % 8)));
        }
        EccStage(page);
        PageSwap16(page, P, m_dev_word_size);
    }
}

void IceraHeaderScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                    ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (blk >= m_dwNumHeaderCpy || data[0] == nullptr)
        return;
    if (page == 0 || page == 1) {
        mode = DATA_MODE_PER_DUT;
        if (page == 0)
            HeaderPageBuild(blk, data[0]);
        else
            BitmapPageBuild();
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = page == 0 ? m_HeaderPage_p[s] : m_BitmapPage_p[s];
    }
    if (m_dwMaxBBallowedWithinHeaderArea != 0) {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (IsListedBad(s, blk))
                data[s] = nullptr;
        }
    }
}

bool IceraHeaderScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    const u32 H = m_dwNumHeaderCpy;
    const u32 S = m_dwImageFSStartBlock;
    bool r = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM && !r; ++s) {
        u32 header = 0, boot = 0;
        u32 part[kParts] = {};
        for (u32 e = 0; e < m_bad_blk_listed[s] && e <= m_blk_bad_max; ++e) {
            const u32 b = m_bad_blk_table[s][e].blk_num;
            if (b < H)
                ++header;
            else if (b < S)
                ++boot;
            for (u32 m = 0; m < kParts; ++m) {
                const u64 end = static_cast<u64>(m_dwFSPartStart[m]) + m_dwFSPartDataBlocks[m] +
                                static_cast<u32>(m_dwFSPartMaxBB[m]);
                if (InUse(m) && m_dwFSPartStart[m] <= b && b < end)
                    ++part[m];
            }
        }
        const int dut = static_cast<int>(SocketNumChange(s + 1));
        char text[160];
        bool failed = false;
        if (header > m_dwMaxBBallowedWithinHeaderArea) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within header copy area on DUT%d, "
                          "only #%d BB allowed\n",
                          static_cast<int>(header), dut,
                          static_cast<int>(m_dwMaxBBallowedWithinHeaderArea));
            m_api_p->EvtLogPost(text);
            failed = true;
        } else if (boot > m_dwBootReserveBlocks) {
            std::snprintf(text, sizeof text,
                          "There are too many bad blocks(%d) within boot code copy area on DUT%d, "
                          "only #%d BB allowed\n",
                          static_cast<int>(boot), dut, static_cast<int>(m_dwBootReserveBlocks));
            m_api_p->EvtLogPost(text);
            failed = true;
        } else {
            // Every partition that fails is logged; the socket is reported once.
            for (u32 m = 0; m < kParts; ++m) {
                if (!InUse(m) || static_cast<s64>(part[m]) <= m_dwFSPartMaxBB[m])
                    continue;
                std::snprintf(text, sizeof text,
                              "There are too many bad blocks(%d) within FS partition(%d) on "
                              "DUT%d, only #%d BB allowed\n",
                              static_cast<int>(part[m]), static_cast<int>(m), dut,
                              static_cast<int>(m_dwFSPartMaxBB[m]));
                m_api_p->EvtLogPost(text);
                failed = true;
            }
        }
        if (failed && SocketFailReport(s, nullptr))
            r = true;
    }
    return r;
}

int IceraHeaderScheme::BB_InitialHandleBBMark()
{
    m_iLastTablePage = -1;
    if (m_BadBlockInfo_p != nullptr)
        std::memset(m_BadBlockInfo_p, 0, m_dev_blocks);
    return 1;
}

int IceraHeaderScheme::BB_TableQueryPage(int i, int& blk, int& page)
{
    if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy)
        return 0;
    blk = i;
    page = 1;
    return 1;
}

bool IceraHeaderScheme::EccCheck(const u8* page, u8* work)
{
    const u32 P = PageBytes();
    std::memcpy(work, page, P);
    EccStage(work);
    for (u32 k = 0; k < P; ++k) {
        if (work[k] != page[k]) {
            dbgprintf("ecc mismatch at offset #%d\n", static_cast<int>(k));
            return false;
        }
    }
    return true;
}

int IceraHeaderScheme::BB_TableAnalyzeResult(int i, u16** pages)
{
    if (i < 0 || static_cast<u32>(i) >= m_dwNumHeaderCpy || m_BadBlockInfo_p == nullptr)
        return 0;
    const u32 P = PageBytes();
    const u32 M = m_mainarea_sz_bytes;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!(active & (1u << s)))
            continue;
        u8* copy = m_BitmapPage_p[s];
        TableWordsToBytes(pages[s], m_mainarea_sz_words + m_spare_sz_words, m_dev_word_size, copy);
        PageSwap16(copy, P, m_dev_word_size);
        if (!EccCheck(copy, m_EccPage_p[s])) {
            dbgprintf("BB_TableAnalyzeResult pageindex = #%d, dut#%d\n", i, static_cast<int>(s));
            m_api_p->EvtLogPost("BB_TableAnalyzeResult ECC mismatch!\n");
            return 0;
        }
        for (u32 j = 0; j < M && 8 * j < m_dev_blocks; ++j) {
            for (u32 k = 0; k < 8; ++k) {
                // A bit for a block beyond the device is not taken.
                if ((copy[j] >> k) & 1u && 8 * j + k < m_dev_blocks)
                    m_BadBlockInfo_p[8 * j + k] =
                        static_cast<u8>(m_BadBlockInfo_p[8 * j + k] | (1u << s));
            }
        }
    }
    m_iLastTablePage = i;
    return 1;
}

bool IceraHeaderScheme::BB_GetBadBlockInfo(u8* info)
{
    // No header copy means no table was read: nothing to hand over.
    if (info == nullptr || m_BadBlockInfo_p == nullptr || m_iLastTablePage < 0 ||
        static_cast<u32>(m_iLastTablePage) + 1 != m_dwNumHeaderCpy)
        return false;
    std::memcpy(info, m_BadBlockInfo_p, m_dev_blocks);
    return true;
}
