#include "schemes/soc/ImxSectorBbt.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The code of the signature sector before the table is filled in: 512
// bytes 0xFF, the signature, 0x01, 0xFF, 0xFF.
const u8 kEmptyMainCode[RS9_CODE_BYTES] = {0xC8, 0x7C, 0xA1, 0xAC, 0xF5, 0xD9, 0x62, 0xB7, 0xEB};
const u8 kEmptyMirrorCode[RS9_CODE_BYTES] = {0xC8, 0x2B, 0x8B, 0xC6, 0x30, 0x9A, 0xEB, 0x9B, 0x35};

}  // namespace

bool ImxSectorBbtMap::SectorGeometryCheck(u32 sectors, u16 line)
{
    if (m_mainarea_sz_bytes < sectors * SECTOR_DATA || m_page_sz_bytes < sectors * SECTOR ||
        m_page_buf_sz_bytes < m_page_sz_bytes || m_dev_blocks < 4 ||
        FlashBbtBytes(m_dev_blocks) > sectors * SECTOR_DATA) {
        SchemeError(ERR_LAYOUT, line, "Page Size is not supported");
        return false;
    }
    return true;
}

bool ImxSectorBbtMap::SectorBuffersAlloc(u16 line)
{
    const char* text = "Malloc is not successful.";
    if (!m_page_buf.Alloc(*this, m_page_buf_sz_bytes, line, text))
        return false;
    if (m_bad_map == nullptr)
        m_bad_map.reset(new (std::nothrow) u8[m_dev_blocks]());
    if (m_erased == nullptr) {
        m_erased.reset(new (std::nothrow) u8[m_page_buf_sz_bytes]);
        if (m_erased != nullptr)
            std::memset(m_erased.get(), 0xFF, m_page_buf_sz_bytes);
    }
    if (m_bad_map == nullptr || m_erased == nullptr) {
        SchemeError(ERR_GENERAL, line, text);
        return false;
    }
    return true;
}

void ImxSectorBbtMap::SectorSelectionBuild(u32 first, u32 count)
{
    for (u32 b = 0; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 p = 0; p + 1 < m_part_used; ++p)
        for (u32 n = 0; IsPartitionUsed(p) && n < m_part_len[p]; ++n)
            m_api_p->BlockSelectSet(1, m_part_start[p] + n, 1);
    for (u32 n = 0; n < count; ++n)
        m_api_p->BlockSelectSet(1, first + n, 1);
    m_api_p->BlockSelectCommit();
}

void ImxSectorBbtMap::SectorTablePageBuild(u32 s, bool main)
{
    u8* buf = m_page_buf[s];
    std::memset(buf, 0xFF, m_page_buf_sz_bytes);
    const u8* stored = main ? kEmptyMainCode : kEmptyMirrorCode;
    std::memcpy(buf + SIG_AT, main ? FLASH_BBT_MAIN_SIG : FLASH_BBT_MIRROR_SIG, 4);
    buf[SIG_AT + 4] = FLASH_BBT_VERSION;
    std::memcpy(buf + CODE_AT, stored, RS9_CODE_BYTES);

    // The codec checked on the empty signature sector, its first code byte
    // taken as 0xFF for the computation.
    u8 code[RS9_CODE_BYTES];
    buf[CODE_AT] = 0xFF;
    SectorCode(buf, code);
    buf[CODE_AT] = stored[0];
    SanityLog(code);
    for (u32 k = 0; k < RS9_CODE_BYTES; ++k) {
        if (code[k] == stored[k])
            continue;
        char line[64];
        std::snprintf(line, sizeof line, "BB-TABLE ECC Calculation Error! %X %X %X ",
                      static_cast<unsigned>(k), static_cast<unsigned>(stored[k]),
                      static_cast<unsigned>(code[k]));
        m_api_p->EvtLogPost(line);
        SchemeError(ERR_LAYOUT, __LINE__, "Bbt0 Signature has wrong ECC value.");
        return;
    }

    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max + 1;
    for (u32 e = 0; e < n; ++e) {
        const u32 b = m_bad_blk_table[s][e].blk_num;
        if (b >= m_dev_blocks)
            continue;
        const u32 at = TableByteOffset(b / 4);
        buf[at] &= FLASH_BBT_CLEAR_MASK[b % 4];
        BadBlockAddedLog(s, main ? 1 : 2, b, at, buf[at]);
    }
    if (m_dev_word_size == 2)
        BBMgr_SwapEndian(buf, m_page_sz_bytes, buf, 16);

    // Every sector's code is computed with its code bytes taken as 0xFF
    // (sector 0's first one holds the stored value until then), so the
    // stored code is a codeword of the sector as it lies on the flash.
    for (u32 k = 0; k < CodedSectors(); ++k) {
        u8* sector = buf + SECTOR * k;
        std::memset(sector + CODE_AT, 0xFF, RS9_CODE_BYTES);
        SectorCode(sector, code);
        std::memcpy(sector + CODE_AT, code, RS9_CODE_BYTES);
        SectorCodeLog(k, code);
    }
}
