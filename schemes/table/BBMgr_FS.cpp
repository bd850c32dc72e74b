// "File System style": the device end holds a reserved area of as many
// blocks as a socket may have bad ones; a bad user block is replaced, on its
// socket alone, by the next good block of that area. The product software
// finds the replacements in a map table written into page 0 of block 0,
// after the image's first eight bytes and on through the spare area.
#include <cstdio>
#include <cstring>

#include "bbm/PageLayout.h"
#include "bbm/SchemeKit.h"
#include "schemes/table/ReservedArea.h"

namespace {
// The image's bytes the map page keeps.
const u32 kKeptBytes = 8;
const u32 kEntryBytes = 4;
}  // namespace

class BBMgrFS : public BadBlockMgr {
    BB_SCHEME(BBMgrFS, BadBlockMgr, 0xB);

public:
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

    bool BMPBufferGenerate();

    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_fs_map_page_bytes = 0;
    SocketPageBuffers m_fs_map_p;
    SocketPageBuffers m_fs_map_page0_p;
};

void BBMgrFS::Initialize()
{
    m_api_p->EvtLogPost("No image page get.\n");
    m_usRBABlkAmount = m_blk_bad_max;
    m_fs_map_page_bytes = m_page_buf_sz_bytes;
    BadBlockMgr::Initialize();
    if (!m_fs_map_p.Alloc(*this, m_fs_map_page_bytes, __LINE__, "Allocation of FS map Failed.") ||
        !m_fs_map_page0_p.Alloc(*this, m_fs_map_page_bytes, __LINE__,
                                "Allocation of FS map page 0 Failed."))
        return;
    m_needed_good_blk_start = 0;
    m_needed_good_blk_size = 1;
    for (u32& n : m_bad_blk_listed)
        n = 0;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;

    char line[100];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
                  static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
    m_api_p->EvtLogPost("m_usUBAStartNo=0");
    if (!RbaLayoutCheck(*this, m_usRBAStartNo, m_usRBABlkAmount, 0, RBA_CHECKS_PLAIN, __LINE__))
        return;
    // A table that the map page cannot hold is refused rather than cut: the
    // product software would miss the replacements that fell off its end.
    if (kKeptBytes + static_cast<u64>(kEntryBytes) * m_blk_bad_max > m_fs_map_page_bytes) {
        SchemeError(ERR_GENERAL, __LINE__, "FS map table exceeds the map page.");
        return;
    }

    const u64 max =
        static_cast<u64>(m_fs_map_page_bytes) * (m_dev_blocks - m_usRBABlkAmount) * m_pages_per_blk;
    const u32 max32 = max > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(max);
    std::snprintf(line, sizeof line, "Max user data size = %u bytes", max32);
    m_api_p->EvtLogPost(line);
    UserDataSizeCheck(max32);
}

u32 BBMgrFS::NumBlocksProgGet()
{
    const u32 user = m_dev_blocks - m_usRBABlkAmount;
    return m_img_blocks < user ? m_img_blocks : user;
}

void BBMgrFS::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = blk < m_usRBAStartNo ? blk : blk + m_usRBABlkAmount;
        for (u32 e = 0; e < m_bad_blk_listed[s]; ++e) {
            if (m_bad_blk_table[s][e].blk_num == blk) {
                phys[s] = m_bad_blk_table[s][e].replace_blk;
                break;
            }
        }
    }
}

bool BBMgrFS::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return BMPBufferGenerate();
}

bool BBMgrFS::BMPBufferGenerate()
{
    // One 16-bit field per number, low byte first unless a 16-bit bus is
    // told to keep the words high byte first.
    const u8 order = (m_dev_word_size == 2 && m_api_p->OptionFlagGet(8) == 0) ? FIELD_BE : FIELD_LE;
    bool none_left = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        BadBlkTable* list = m_bad_blk_table[s];
        const u32 n = m_bad_blk_listed[s];
        if (IsListedBad(s, 0)) {
            char line[60];
            std::snprintf(line, sizeof line, "Block 0 for map table is bad on DUT%d.",
                          static_cast<int>(s + 1));
            if (RbaSocketFail(*this, s, line, 0))
                none_left = true;
        }
        // The reserved blocks in ascending order, every listed one passed
        // over; the counter is 16 bits wide as in the table.
        u16 c = 0;
        for (u32 k = 0; k < n; ++k) {
            const u32 e = m_usRBAStartNo + k;
            for (u32 x = 0; x < n; ++x) {
                if (list[x].blk_num == e + c)
                    ++c;
            }
            list[k].replace_blk = e + c;
        }
        const PageField fields[] = {
            {kKeptBytes, 2, order, n, kEntryBytes},
            {kKeptBytes + 2, 2, order, n, kEntryBytes},
        };
        const PageLayout layout = {fields, 2, nullptr, PAGE_SWAP_NONE};
        u8* page = m_fs_map_p[s];
        std::memset(page + kKeptBytes, 0xFF, m_fs_map_page_bytes - kKeptBytes);
        PageLayoutWrite(layout, page, m_fs_map_page_bytes, m_dev_word_size, [&](u32 f, u32 k) {
            return f == 0 ? list[k].blk_num & 0xFFFFu : list[k].replace_blk & 0xFFFFu;
        });
    }
    return none_left;
}

void BBMgrFS::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                          ImagePageInfo& img)
{
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    if (blk != 0 || page != 0 || data[0] == nullptr)
        return;
    const u8* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* out = m_fs_map_page0_p[s];
        std::memcpy(out, image, kKeptBytes);
        std::memcpy(out + kKeptBytes, m_fs_map_p[s] + kKeptBytes, m_fs_map_page_bytes - kKeptBytes);
        data[s] = out;
    }
}
