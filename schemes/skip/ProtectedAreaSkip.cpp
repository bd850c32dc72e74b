#include "schemes/skip/ProtectedAreaSkip.h"

#include <cstdio>

#include "platform/Runtime.h"

void ProtectedAreaSkip::Initialize()
{
    BadBlockMgr::Initialize();
    LargePageRequire(__LINE__);
    ProtectedAreaSet();
    if (m_bbmark_codes.Built())
        return;
    if (m_dev_word_size != 1 && m_dev_word_size != 2) {
        SchemeError(ERR_GENERAL, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }
    static const MarkCode kWordMark[] = {{0, BBMARK_W16_AND}};
    u32 count = 1;
    const MarkCode* table = m_dev_word_size == 1 ? ByteMarkCodes(count) : kWordMark;
    m_bbmark_codes.Build(*this, m_spare_sz_words, table, count, __LINE__);
}

int ProtectedAreaSkip::ReportBadBlock(u16 dutMask, u32 blk)
{
    if (!m_bInitialized) {
        SchemeError(ERR_ASSERT, __LINE__, "not intialized");
        return 0;
    }
    int none_left = 0;
    for (u32 i = 0; i < MAX_SOCKET_NUM; ++i) {
        if ((dutMask & (1u << i)) == 0)
            continue;
        ++m_bad_blk_found[i];
        if (blk - m_rgb_start < m_rgb_count) {
            // The user reads why in the event log too, and the report names
            // the block's first page (block * 4096 + 0x800 named page 2048)
            // with the value 1 of the other schemes' socket failures.
            char text[160];
            std::snprintf(text, sizeof text,
                          "%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is "
                          "not allowed\n",
                          SchemeFile(), static_cast<int>(blk), static_cast<int>(m_rgb_start),
                          static_cast<int>(m_rgb_start + m_rgb_count - 1));
            dbgprintf("%s", text);
            m_api_p->EvtLogPost(text);
            if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << i), blk << 12, 1))
                none_left = 1;
            continue;
        }
        if (m_bad_blk_listed[i] <= m_blk_bad_max) {
            m_bad_blk_table[i][m_bad_blk_listed[i]].blk_num = blk;
            ++m_bad_blk_listed[i];
        }
    }
    return none_left;
}
