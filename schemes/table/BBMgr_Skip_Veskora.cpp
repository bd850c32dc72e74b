// "Skip Veskora": skip placement, with page 15 of the first logical block
// replaced by each device's table page: head marker, the count and the
// listed bad blocks, tail marker, and a CRC of the main area in the spare
// area. A device with more than two bad blocks among its first four fails.
#include <cstdio>
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/Crc32.h"
#include "bbm/SchemeKit.h"

class BBMgr_Skip_Veskora : public BBMgr_Skip {
    BB_SCHEME(BBMgr_Skip_Veskora, BBMgr_Skip, 0x27);

public:
    enum : u32 { TABLE_PAGE = 15 };

    void Initialize() override
    {
        m_head_magic = 0xCEFAADBA;
        m_tail_magic = 0xAFDEFECA;
        if (!m_table_pages.Alloc(*this, m_page_buf_sz_bytes, __LINE__))
            return;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            m_table_count[s] = 0;
        // The mark sits in spare byte 0 of 2048-byte pages and in byte 5 of
        // the others; the CRC keeps clear of it.
        m_bbmark_offset = m_page_size == 2048 ? 0 : 5;
        BadBlockMgr::Initialize();
    }

    bool BadBlocksReadNotify() override
    {
        bool r = BadBlockMgr::BadBlocksReadNotify();
        if (MapBlocks())
            r = true;
        return r;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (blk != 0 || page != TABLE_PAGE) {
            BadBlockMgr::PageDataGet(blk, page, mode, data, img);
            return;
        }
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u8* p = m_table_pages[s];
            TablePageBuild(s, p);
            data[s] = p;
        }
    }

    // The CRC of the page's main area as the format computes it: the first
    // four bytes start the register (inverted), the rest are shifted in.
    // That is CRC-32/BZIP2 of all but the last four bytes, XOR those four
    // read most significant byte first.
    static u32 calc_crc(const u8* data, int n)
    {
        if (n < 4)
            return 0;
        const u8* last = data + n - 4;
        const u32 tail = static_cast<u32>(last[0]) << 24 | static_cast<u32>(last[1]) << 16 |
                         static_cast<u32>(last[2]) << 8 | last[3];
        return Crc32Bzip2(data, static_cast<u32>(n - 4)) ^ tail;
    }

private:
    // Per socket: the early-bad-block rule and the table count.
    // true = no socket is left.
    bool MapBlocks()
    {
        bool noneLeft = false;
        char text[48];
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u32 early = 0;
            for (u32 i = 0; m_bad_blk_table[s] != nullptr && i < m_bad_blk_listed[s]; ++i) {
                if (m_bad_blk_table[s][i].blk_num >= 4 || early++ <= 1)
                    continue;
                std::snprintf(text, sizeof text, "Too many early bad blocks on Skt%d",
                              static_cast<int>(s));
                m_api_p->EvtLogPost(text);
                if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
                    noneLeft = true;
            }
            m_table_count[s] = m_bad_blk_listed[s];
        }
        return noneLeft;
    }

    static void PutLe32(u8* p, u32 v)
    {
        for (u32 k = 0; k < 4; ++k)
            p[k] = static_cast<u8>(v >> (8 * k));
    }
    static void PutBe32(u8* p, u32 v)
    {
        for (u32 k = 0; k < 4; ++k)
            p[k] = static_cast<u8>(v >> (24 - 8 * k));
    }

    void TablePageBuild(u32 s, u8* p)
    {
        std::memset(p, 0xFF, m_page_buf_sz_bytes);
        // A socket with more entries than the main area holds has been
        // failed by the base check; its page keeps to the buffer.
        u32 count = m_table_count[s];
        const u32 room = (m_mainarea_sz_bytes - 12) / 4;
        if (count > room)
            count = room;
        PutBe32(p, m_head_magic);
        PutLe32(p + 4, count);
        for (u32 i = 0; i < count; ++i)
            PutLe32(p + 8 + 4 * i, m_bad_blk_table[s][i].blk_num);
        PutBe32(p + 8 + 4 * count, m_tail_magic);
        const u32 crc = calc_crc(p, static_cast<int>(m_mainarea_sz_bytes));
        PutLe32(p + m_mainarea_sz_bytes + (m_bbmark_offset == 0 ? 1 : 0), crc);
    }

    u32 m_head_magic = 0;
    u32 m_tail_magic = 0;
    SocketPageBuffers m_table_pages;
    u32 m_table_count[MAX_SOCKET_NUM] = {};
};
