// "BBM_ReadBack": reads a window of chip blocks back into an image, block
// for block without skipping, either in place or moved down to image block
// 0, and leaves out the pages of blocks that are bad on a socket. Meant for
// master-load and read jobs.
#include <cstdio>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "bbm/SchemeKit.h"
#include "platform/Runtime.h"

class BBMgr_ReadBack : public BadBlockMgr {
    BB_SCHEME(BBMgr_ReadBack, BadBlockMgr, 0x8C);

public:
    BB_MAP_OPERATIONS;
    void PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return m_rb_no_mark == 0; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }

    bool m_rb_read_bad = false;
    bool m_rb_move = false;
    u32 m_rb_from = 0;
    u32 m_rb_total = 0;
    u32 m_rb_no_mark = 1;
    SpecialMarkArray m_bbmark_codes;

private:
    u32 DefaultTotal() const { return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks; }
    // The chip block that image block blk reads.
    u32 ChipBlock(u32 blk) const { return m_rb_move ? blk + m_rb_from : blk; }
    // Index of the first socket that lists chip block b as bad, or -1.
    int BadSocketFind(u32 b) const;
    void MarkArrayBuild(u32 style);
    void SummaryPost();
};

int BBMgr_ReadBack::BadSocketFind(u32 b) const
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (IsListedBad(s, b))
            return static_cast<int>(s);
    }
    return -1;
}

void BBMgr_ReadBack::Initialize()
{
    static const char* const kBanner[] = {
        "BBMgr_ReadBack::Initialize()\n",
        "\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n",
        "This BBM can only be used for 'Load Master' or 'Read Job'\n",
        "If you machine get dead while read or verify, Please ask Tarnwick Algo Engineer\n",
        "wether the algo had handled the NULL return of data_p of PageDataGet() and "
        "PageDataGetRead() properly\n",
        "\nAnd, it's prefered to close the 'partial download' feature\n",
        "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n"};
    for (const char* line : kBanner)
        m_api_p->EvtLogPost(line);

    BadBlockMgr::Initialize();
    m_rb_read_bad = false;
    m_rb_move = false;
    m_rb_from = 0;
    m_rb_total = DefaultTotal();
    m_rb_no_mark = 1;

    u32 v = 0;
    if (m_api_p->SFValueGet("BBM RB: Read Bad Blocks", &v))
        m_rb_read_bad = v != 0;
    v = 0;
    if (m_api_p->SFValueGet("BBM RB: Move Read Blocks", &v))
        m_rb_move = v != 0;
    v = 0;
    if (m_api_p->SFValueGet("BBM RB: Read Chip Blocks From", &v)) {
        const u32 limit = m_rb_move ? m_dev_blocks : DefaultTotal();
        m_rb_from = v < limit ? v : 0;
    }
    // Window ends are compared in 64 bits so that no setting wraps them.
    v = 0;
    const bool total_given = m_api_p->SFValueGet("BBM RB: Total Read Blocks", &v);
    if (m_rb_move) {
        // Without a setting the default total is held to the device end too:
        // a moved window never reads past the last chip block.
        if (!total_given)
            v = m_rb_total;
        if (v == 0 || v > m_img_blocks || u64(v) + m_rb_from > m_dev_blocks)
            v = m_dev_blocks - m_rb_from;
        m_rb_total = v < m_img_blocks ? v : m_img_blocks;
    } else if (total_given) {
        m_rb_total = (v == 0 || DefaultTotal() < u64(v) + m_rb_from) ? DefaultTotal() - m_rb_from
                                                                     : v;
    }

    u32 style = 0;
    if (m_api_p->SFValueGet("BBM RB: BB Mark Style", &style)) {
        m_rb_no_mark = style == 0 ? 1 : 0;
        if (style != 0)
            MarkArrayBuild(style);
    }
    SummaryPost();
}

void BBMgr_ReadBack::MarkArrayBuild(u32 style)
{
    u32 location = 0;
    if (!m_api_p->SFValueGet("BBM RB: BB Mark Location", &location)) {
        SchemeError(553, __LINE__, "'BBM RB: BB Mark Location' missed");
        return;
    }
    if (location >= m_spare_sz_words) {
        SchemeError(553, __LINE__, "'BBM RB: BB Mark Location' has bad value");
        return;
    }
    // Only the compare codes judge a word; any other style would leave every
    // block good and read bad blocks into the image unnoticed.
    if (style > BBMARK_HI8_OR) {
        SchemeError(553, __LINE__, "'BBM RB: BB Mark Style' has bad value");
        return;
    }
    // The style's code at the location, the end code on every word after it.
    std::vector<MarkCode> table{{location, static_cast<u16>(style)}};
    for (u32 n = location + 1; n <= m_spare_sz_words; ++n)
        table.push_back(MarkCode{n, BBMARK_END});
    if (!m_bbmark_codes.Build(*this, m_spare_sz_words + 1, table.data(),
                              static_cast<u32>(table.size()), __LINE__))
        return;
    char text[80];
    std::snprintf(text, sizeof text, "BB mark located at #%dth of spare area, style is 0x%X\n",
                  static_cast<int>(location), static_cast<unsigned>(style));
    m_api_p->EvtLogPost(text);
}

void BBMgr_ReadBack::SummaryPost()
{
    m_api_p->EvtLogPost("\nAccording the default settings and/or the special feature settings, \n");
    m_api_p->EvtLogPost("This BBM will work as below information: \n");
    if (m_rb_read_bad) {
        m_api_p->EvtLogPost(
            "As enabled to read the bad block, Please pay attention to the below settings:\n");
        m_api_p->EvtLogPost(
            "___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware "
            "ECC';\n");
        m_api_p->EvtLogPost("___2nd, Verify may have errors because of the error-bits;\n\n");
    }
    const int from = static_cast<int>(m_rb_from);
    const int last = static_cast<int>(m_rb_from + m_rb_total - 1);
    char text[160];
    std::snprintf(text, sizeof text,
                  "Only blocks #%dth ~ #%dth of the chip will be read and other location of the "
                  "image file is meaningless\n",
                  from, last);
    m_api_p->EvtLogPost(text);
    if (m_rb_move)
        std::snprintf(text, sizeof text,
                      "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of "
                      "the image file.\n",
                      from, last, static_cast<int>(m_rb_total - 1));
    else
        std::snprintf(text, sizeof text,
                      "#%dth ~ #%dth blocks of the chip will located at the same location of the "
                      "image file.\n",
                      from, last);
    m_api_p->EvtLogPost(text);
    m_api_p->EvtLogPost("\nPlease Note that this BBM may automatically adjust some parameters if "
                        "you settings had been over range!\n");
}

void BBMgr_ReadBack::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    const u32 chip = ChipBlock(blk);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = chip;
        if (!m_rb_read_bad && IsListedBad(s, chip)) {
            phys[s] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", s,
                      static_cast<int>(chip));
        }
    }
}

u32 BBMgr_ReadBack::NumBlocksProgGet()
{
    return m_rb_move ? m_rb_total : DefaultTotal();
}

void BBMgr_ReadBack::PageDataGetRead(u32 blk, u32 page, u8*& dst, ImagePageInfo& img)
{
    const u64 offset = (u64(blk) * m_pages_per_blk + page) * m_page_sz_bytes;
    // A page outside the window, on either side, has no place to go.
    dst = WindowPage(offset, img);
    if (dst == nullptr) {
        SchemeError(40, __LINE__, nullptr);
        return;
    }

    if (!m_rb_move && (blk < m_rb_from || u64(blk) >= u64(m_rb_from) + m_rb_total)) {
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%d over range A\n", static_cast<int>(blk));
        dst = nullptr;
        return;
    }
    if (m_rb_move && blk >= m_rb_total) {
        if (page == 0)
            dbgprintf("PageDataGetRead Block #%d over range B\n", static_cast<int>(blk));
        dst = nullptr;
        return;
    }
    if (m_rb_read_bad)
        return;
    // The lists hold chip blocks; a moved window reads chip block blk + from.
    const int bad = BadSocketFind(ChipBlock(blk));
    if (bad >= 0) {
        if (page == 0)
            dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", bad,
                      static_cast<int>(ChipBlock(blk)));
        dst = nullptr;
    }
}

void BBMgr_ReadBack::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 ImagePageInfo& img)
{
    u8* dst = nullptr;
    PageDataGetRead(blk, page, dst, img);
    mode = DATA_MODE_GANG;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = dst;
}
