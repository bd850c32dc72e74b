#include "schemes/table/SignatureTableSkip.h"

#include <cstdio>
#include <cstring>

#include "frame/LM_Phapi.h"

const char* const SignatureTableSkip::m_spec_func_offset = "device blocks offset";

void SignatureTableSkip::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_table_pages.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;
    u32 off = 0;
    m_api_p->SFValueGet(m_spec_func_offset, &off);
    m_blk_offset = off;
    if (TableSelected()) {
        const u32 table = NumBlocksProgGet() - 1;
        m_api_p->BlockSelectSet(1, table, 1);
        m_api_p->BlockSelectSet(0, table, 1);
        m_api_p->BlockSelectCommit();
    }
}

u32 SignatureTableSkip::ImageBlocks()
{
    const u32 room = m_dev_blocks - m_blk_offset - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 SignatureTableSkip::NumBlocksProgGet()
{
    return ImageBlocks() + (HasTable() ? 1 : 0);
}

u32 SignatureTableSkip::NumBlocksReadGet()
{
    return ImageBlocks();
}

void SignatureTableSkip::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const u32 pos = HasTable() && blk == NumBlocksProgGet() - 1 ? 0 : blk + m_blk_offset + 1;
    BlockNumTranslate_Skip(pos, phys, 0);
}

void SignatureTableSkip::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                     ImagePageInfo& img)
{
    if (!PageInRange(blk, page, __LINE__))
        return;
    if (!HasTable() || blk != NumBlocksProgGet() - 1) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_table_pages[s];
}

bool SignatureTableSkip::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    const u32 last = HasTable() ? ImageBlocks() : ImageBlocks() + m_blk_offset;
    u32 phys[MAX_SOCKET_NUM];
    SkipRuleApply(last, phys, 0);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    char text[48];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if ((active & (1u << s)) == 0 || phys[s] < m_dev_blocks)
            continue;
        std::snprintf(text, sizeof text, "Not enough good blocks on DUT%d",
                      static_cast<int>(SocketNumChange(s + 1)));
        m_api_p->EvtLogPost(text);
        if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
            noneLeft = true;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM && m_table_pages.Ready(); ++s)
        TablePageBuild(s, m_table_pages[s]);
    return noneLeft;
}

void SignatureTableSkip::TablePageBuild(u32 s, u8* p)
{
    std::memset(p, 0xFF, m_page_buf_sz_bytes);
    std::memcpy(p, Signature(), 13);
    p[13] = 0x00;
    const u32 listed = m_bad_blk_table[s] != nullptr ? m_bad_blk_listed[s] : 0;
    u32 at = 16;
    for (u32 k = 0; k < CountBytes(); ++k)
        p[at++] = static_cast<u8>((listed + 1) >> (8 * k));
    p[at++] = 0x00;
    p[at++] = 0x00;
    // A socket with more entries than the page holds has been failed by
    // the base check; its page keeps to the buffer.
    for (u32 k = 0; k < listed && at + 2 <= m_page_buf_sz_bytes; ++k) {
        const u32 b = m_bad_blk_table[s][k].blk_num;
        p[at++] = static_cast<u8>(b);
        p[at++] = static_cast<u8>(b >> 8);
    }
}
