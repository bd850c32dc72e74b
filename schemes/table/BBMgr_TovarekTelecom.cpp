// "TOVAREK": a reserved area of 20 blocks per 1024 device blocks directly
// below the last two blocks, which both carry the replace table. Every
// device block is a logical block; a bad one is replaced, on its socket, by
// a good reserved block taken from the top of the area downward. The table
// is a compact 16-bit list in the first 512 bytes of page 0, protected by
// the inverted 3-byte Hamming code in the spare area.
#include <cstdio>
#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "schemes/table/ReservedArea.h"

namespace {
const u32 kSignature = 0x817E;  // bytes 81 7E
const u32 kHeaderBytes = 4;
const u32 kEntryBytes = 4;
const u32 kCoded = 512;
const u32 kSpareImage = 64;
const u32 kEccAt = 6;  // in the spare

void HammingInverted(const u8* in, u32, u8* code)
{
    EccHamming512(in, code);
    for (u32 k = 0; k < 3; ++k)
        code[k] = static_cast<u8>(~code[k]);
}
}  // namespace

class BBMgrTOVAREK : public RbaTableScheme {
    BB_SCHEME(BBMgrTOVAREK, RbaTableScheme, 0xDA);

public:
    void Initialize() override;
    u32 NumBlocksProgGet() override { return m_dev_blocks; }
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;

    void MapBlocks() override;
    void BMPBufferGenerate() override;

    u16 m_count[MAX_SOCKET_NUM] = {};
    u32 m_usBBTBlk[2] = {};
};

void BBMgrTOVAREK::Initialize()
{
    m_layout_ok = false;
    const u32 D = m_dev_blocks;
    m_usRBABlkAmount = 20 * (D / 1024);
    m_usRBAStart = D - m_usRBABlkAmount - 2;
    m_usBBTBlk[0] = D - 2;
    m_usBBTBlk[1] = D - 1;
    // Fewer blocks than the reserve and the two table blocks: the start
    // wraps round and is refused.
    if (!RbaInitialize(*this, m_usRBAStart, m_usRBABlkAmount, m_usUBAStartNo, __LINE__))
        return;
    // The code covers the first 512 main bytes and lies in a 64-byte spare
    // image; the longest table must fit the main area.
    if (m_mainarea_sz_bytes < kCoded || m_spare_sz_bytes < kSpareImage) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!TableBuffersAlloc(kHeaderBytes, kEntryBytes, m_mainarea_sz_bytes, 0xFF, __LINE__))
        return;
    m_api_p->BlockSelectSet(1, D - 2, 1);
    m_api_p->BlockSelectSet(1, D - 1, 1);
    m_api_p->BlockSelectCommit();
    for (u32 b = m_usRBAStart; b < D - 2; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
    m_layout_ok = true;
}

void BBMgrTOVAREK::MapBlocks()
{
    const u32 D = m_dev_blocks;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u32 n = m_bad_blk_listed[s];
        BadBlkTable* list = m_bad_blk_table[s];
        for (u32 e = 0; e < n; ++e)
            list[e].replace_blk = 0;
        // From the top of the reserve down; an entry equal to the reserve's
        // start takes a replacement, the blocks above it do not.
        const TopDownResult r =
            ReplaceFromTop(*this, s, {D - 3, m_usRBAStart + 1, m_usRBAStart, m_usRBAStart + 1});
        m_count[s] = static_cast<u16>(r.passed + r.assigned);

        for (u32 b = 0; b < D; ++b)
            dwBlockMap.Set(s, b, b);
        bool unserved = false;
        for (u32 e = 0; e < n; ++e) {
            // A user block the dry reserve left without a replacement lands
            // nowhere (its replacement 0 would be block 0).
            const bool lost = e >= r.assigned && list[e].blk_num < m_usRBAStart;
            dwBlockMap.Set(s, list[e].blk_num,
                           lost ? SocketBlockMap::NO_BLOCK : list[e].replace_blk);
            unserved = unserved || lost;
        }
        char line[80];
        if (unserved) {
            std::snprintf(line, sizeof line, "Not enough reserved blocks on DUT%d \n",
                          static_cast<int>(SocketNumChange(s + 1)));
            RbaSocketFail(*this, s, line);
        }
        for (u32 t : m_usBBTBlk) {
            if (IsListedBad(s, t)) {
                std::snprintf(line, sizeof line,
                              "Not enough blocks for bad block table area %d on DUT%d \n",
                              static_cast<int>(t), static_cast<int>(SocketNumChange(s + 1)));
                RbaSocketFail(*this, s, line);
            }
            dwBlockMap.Set(s, t, t);
        }
    }
}

void BBMgrTOVAREK::BMPBufferGenerate()
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = ListedBadCount(s, 0, m_dev_blocks - 3);
        const PageField fields[] = {
            {0, 2, FIELD_BE, 1, 0},
            {2, 2, FIELD_LE, 1, 0},
            {kHeaderBytes, 2, FIELD_LE, n, kEntryBytes},
            {kHeaderBytes + 2, 2, FIELD_LE, n, kEntryBytes},
        };
        const SectorEccFill fill = {
            1, 0, 0, kCoded, 0, 0, 0, m_mainarea_sz_bytes + kEccAt, 0, 3, HammingInverted};
        const PageLayout layout = {fields, 4, &fill, PAGE_SWAP_NONE};
        u8* page = m_bbt_page_p[s];
        std::memset(page, 0xFF, m_mainarea_sz_bytes + kSpareImage);
        const u32 count = m_count[s];
        PageLayoutWrite(
            layout, page, m_page_buf_sz_bytes, m_dev_word_size,
            [&](u32 f, u32 e) -> u32 {
                switch (f) {
                case 0:
                    return kSignature;
                case 1:
                    return count;
                case 2:
                    return list[e].blk_num & 0xFFFFu;
                default:
                    return list[e].replace_blk & 0xFFFFu;
                }
            },
            PAGE_ALL_SECTORS);
    }
}

void BBMgrTOVAREK::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (page != 0 || (blk != m_usBBTBlk[0] && blk != m_usBBTBlk[1]))
        return;
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_bbt_page_p[s];
}
