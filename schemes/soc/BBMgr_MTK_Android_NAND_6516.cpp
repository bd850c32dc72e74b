// "MTK Android Nand Writer 6516": the image by the skip rule, then one more
// logical block, the re-mark block, on the device's last block on every
// socket. Four of its pages carry the marker text and a zero at the
// bad-block mark position (so that the target finds a marked block), its
// last page the socket's own bad-block list; every other page stays 0xFF.
//
// The marker pages put 0x00 at the mark position: the scheme is programmed
// with "Check BB Marker In DataFile" = 0.
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"
#include "schemes/soc/MtkPlacement.h"

namespace {
const char kMark[] = "RE-MARK BAD BLOCK MECHANISM IS ENABLED!!";  // 41 bytes with its zero
}  // namespace

class BBMgr_MTK6516 : public BBMgr_Skip {
    BB_SCHEME(BBMgr_MTK6516, BBMgr_Skip, 0xEE);

public:
    BB_MAP_OPERATIONS;
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) override;
    bool BadBlocksReadNotify() override;
    bool NeedBBMStyleErase() override { return true; }

    // Exchanges the bytes of each pair whose first offset is below n.
    virtual void SwapBuff(u8* buf, u32 n);

    u32 m_remark_blk = 0;
    bool m_bSetBBTable = false;
    u32 m_mark_pos = 0;
    SocketPageBuffers m_table;  // per socket: the bad-block list page
    SocketPageBuffers m_pages;  // [0] the marker page, [1] the 0xFF page

private:
    bool MarkerPage(u32 page) const
    {
        const u32 P = m_pages_per_blk;
        return page == 0 || page == 1 || (P >= 4 && (page == P - 4 || page == P - 2));
    }
    void TablePagesBuild();
};

void BBMgr_MTK6516::Initialize()
{
    BBMgr_Skip::Initialize();
    m_mark_pos = 0;
    m_api_p->SFValueGet("BB: mark position", &m_mark_pos);
    if (m_mark_pos == 0x0FFFFFFF)
        m_mark_pos = 24;
    // The zero goes at main + 2 x position; past the spare area it would
    // land outside the page.
    if (m_mark_pos >= m_spare_sz_bytes / 2) {
        SchemeError(ERR_GENERAL, __LINE__, "Parameter out of range: BB: mark position");
        return;
    }
    if (!m_table.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No memory for the page buffers", 0) ||
        !m_pages.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
        return;
    u8* mark = m_pages[0];
    std::memcpy(mark, kMark, sizeof kMark);
    mark[m_mainarea_sz_bytes + 2 * m_mark_pos] = 0x00;
    if (m_dev_word_size == 2)
        SwapBuff(mark, 42);
    m_remark_blk = NumBlocksProgGet() - 1;
    m_api_p->BlockSelectSet(1, m_remark_blk, 1);
    m_api_p->BlockSelectCommit();
}

void BBMgr_MTK6516::SwapBuff(u8* buf, u32 n)
{
    for (u32 i = 0; i < n; i += 2) {
        const u8 t = buf[i];
        buf[i] = buf[i + 1];
        buf[i + 1] = t;
    }
}

u32 BBMgr_MTK6516::NumBlocksProgGet()
{
    return BBMgr_Skip::NumBlocksProgGet() + 1;
}

void BBMgr_MTK6516::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    BlockNumTranslate(blk, phys, 0);
}

void BBMgr_MTK6516::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start)
{
    if (blk == m_remark_blk) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_dev_blocks - 1;
        return;
    }
    BBMgr_Skip::BlockNumTranslate(blk, phys, start);
}

bool BBMgr_MTK6516::BadBlocksReadNotify()
{
    m_bSetBBTable = false;
    bool noneLeft = BBMgr_Skip::BadBlocksReadNotify();
    if (noneLeft)
        return true;
    // The re-mark block must be good and apart from the image's blocks.
    const u32 last = m_dev_blocks - 1;
    u32 top[MAX_SOCKET_NUM] = {};
    if (m_remark_blk > 0)
        SkipRuleApply(m_remark_blk - 1, top, 0);
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (!IsListedBad(s, last) && (m_remark_blk == 0 || top[s] < last))
            continue;
        char line[80];
        std::snprintf(line, sizeof line, "No re-mark block on block %d on DUT%d\n",
                      static_cast<int>(last), static_cast<int>(SocketNumChange(s + 1)));
        if (SocketFailReport(s, line))
            noneLeft = true;
    }
    TablePagesBuild();
    m_bSetBBTable = true;
    return noneLeft;
}

// Each socket's bad blocks as big-endian u32 in list order, the rest zero,
// so a later set of devices never shows an earlier one's blocks.
void BBMgr_MTK6516::TablePagesBuild()
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* t = m_table[s];
        if (t == nullptr)
            continue;
        std::memset(t, 0, m_page_buf_sz_bytes);
        const u32 n = m_bad_blk_table[s] ? m_bad_blk_listed[s] : 0;
        for (u32 e = 0; e < n && 4 * e + 4 <= m_page_buf_sz_bytes; ++e) {
            const u32 b = m_bad_blk_table[s][e].blk_num;
            t[4 * e] = static_cast<u8>(b >> 24);
            t[4 * e + 1] = static_cast<u8>(b >> 16);
            t[4 * e + 2] = static_cast<u8>(b >> 8);
            t[4 * e + 3] = static_cast<u8>(b);
        }
    }
}

void BBMgr_MTK6516::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img)
{
    if (blk != m_remark_blk || (page == m_pages_per_blk - 1 && !m_bSetBBTable)) {
        BBMgr_Skip::PageDataGet(blk, page, mode, data, img);
        return;
    }
    if (page == m_pages_per_blk - 1) {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_table[s];
        return;
    }
    mode = DATA_MODE_GANG;
    u8* p = MarkerPage(page) ? m_pages[0] : m_pages[1];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = p;
}
