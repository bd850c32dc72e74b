// "Skip_iMX51_2Kpage": the skip rule over the whole device for an i.MX51
// system with 2048-byte pages; the partition settings (in bytes) decide only
// which blocks are programmed. The last two logical blocks carry a flash
// bad-block table page each ("1tbB" and "Bbt0", 2 bits per block), coded
// with the controller's 4-bit BCH in the first sector's spare bytes; they
// land on the socket's two highest good blocks.
#include <cstdio>
#include <cstring>

#include "bbm/SchemeKit.h"
#include "frame/LM_Phapi.h"
#include "platform/Runtime.h"
#include "schemes/soc/Mx51Bch.h"
#include "schemes/soc/SkipMapScheme.h"

namespace {
const u32 kParts = 16;
const u32 kNone = 0xFFFFFFFFu;
const u32 kMarkBytes = 512;  // 2 bits for each of up to 2048 blocks
const u8 kTable0[8] = {'1', 't', 'b', 'B', 0x01, 0xFF, 0xFF, 0xFF};
const u8 kTable1[8] = {'B', 'b', 't', '0', 0x01, 0xFF, 0xFF, 0xFF};
}  // namespace

class BBMgr_Skip_iMX51_2Kpage : public SkipMapScheme {
    BB_SCHEME(BBMgr_Skip_iMX51_2Kpage, SkipMapScheme, 0xC5);

public:
    void Constructed() override
    {
        SkipMapScheme::Constructed();
        m_api_p->SFValueGet("Bad Block Marker Offset", &m_bbmark_offset);
    }
    void Initialize() override;
    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override;
    bool BadBlocksReadNotify() override;

    // Byte and keep-mask of a block's two bits in the marks.
    static void ParseBlockNum(u32 blk, u32& byte, u8& mask)
    {
        static const u8 masks[4] = {0xFC, 0xF3, 0xCF, 0x3F};
        byte = blk / 4;
        mask = masks[blk % 4];
    }

private:
    void PartitionError(u16 line, u32 n, const char* what);
    void TablePageWrite(u8* page, const u8 pattern[8], u32 s);
    u32 BlockBytes() const { return m_pages_per_blk * m_mainarea_sz_bytes; }

    u32 m_part_count = 0;
    u32 m_part_start[kParts] = {};
    u32 m_part_end[kParts] = {};
    u32 m_part_len[kParts] = {};
    SocketPageBuffers m_table_bbt1;  // logical block D - 2: "1tbB"
    SocketPageBuffers m_table_bbt0;  // logical block D - 1: "Bbt0"
};

void BBMgr_Skip_iMX51_2Kpage::PartitionError(u16 line, u32 n, const char* what)
{
    char text[64];
    std::snprintf(text, sizeof text, "Invalid setting for \"SMP Partition %u %s\"",
                  static_cast<unsigned>(n), what);
    SchemeError(ERR_GENERAL, line, text);
}

void BBMgr_Skip_iMX51_2Kpage::Initialize()
{
    BadBlockMgr::Initialize();
    if (!RequiredSettingGet("SMP Partition Number", &m_part_count, __LINE__))
        return;
    if (m_part_count > kParts) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"SMP Partition Number\"");
        return;
    }
    const u32 bb = BlockBytes();
    for (u32 p = 0; p < m_part_count; ++p) {
        char name[48];
        u32 start = 0, end = 0, len = 0;
        std::snprintf(name, sizeof name, "SMP Partition %u Start", static_cast<unsigned>(p + 1));
        RequiredSettingGet(name, &start, __LINE__);
        std::snprintf(name, sizeof name, "SMP Partition %u End", static_cast<unsigned>(p + 1));
        RequiredSettingGet(name, &end, __LINE__);
        std::snprintf(name, sizeof name, "SMP Partition %u Length", static_cast<unsigned>(p + 1));
        RequiredSettingGet(name, &len, __LINE__);
        if (bb == 0)
            break;
        // End is a byte address: the last byte of its block ends the
        // partition, and an End of -1 (or below the first block's end)
        // converts to -1.
        m_part_start[p] = start / bb;
        m_part_end[p] = static_cast<u32>(end + 1) / bb - 1;
        m_part_len[p] = static_cast<u32>((static_cast<u64>(len) + bb - 1) / bb);
        if (m_part_end[p] != kNone && m_part_end[p] >= m_dev_blocks) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition End Address exceeds device size.");
            return;
        }
        // The selection walk indexes the host's maps with these blocks.
        if (m_part_start[p] >= m_dev_blocks) {
            PartitionError(__LINE__, p + 1, "Start");
            return;
        }
        // The skip rule places logical blocks 0 .. D - B - 1 only: an image
        // block beyond them would be lost on every device.
        if (static_cast<u64>(m_part_start[p]) + m_part_len[p] > ImageBlocks()) {
            PartitionError(__LINE__, p + 1, "Length");
            return;
        }
    }
    if (m_mainarea_sz_bytes != 2048) {
        dbgprintf("BBM Skip_iMX51_2Kpage only support device with 2048 bytes page size.\n");
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    // The marks hold 2 bits for each block in the sector before the patterns.
    if (m_dev_blocks > 4 * kMarkBytes || m_dev_blocks < 2) {
        SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
        return;
    }
    if (!m_map.Alloc(*this, m_dev_blocks, __LINE__))
        return;

    u32 after = 0;
    for (u32 p = 0; p < m_part_count; ++p) {
        const u32 image_end = m_part_start[p] + m_part_len[p];
        for (u32 b = m_part_start[p]; b < image_end; ++b)
            m_api_p->BlockSelectSet(1, b, 1);
        const u32 end = m_part_end[p] == kNone ? image_end - 1 : m_part_end[p];
        for (u32 b = image_end; b <= end && b < m_dev_blocks; ++b)
            m_api_p->BlockSelectSet(1, b, 0);
        after = end + 1 > image_end ? end + 1 : image_end;
    }
    for (u32 b = after; b < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, b + 2 >= m_dev_blocks ? 1 : 0);
    m_api_p->BlockSelectCommit();

    if (!m_table_bbt1.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No Enough memory allocated\n") ||
        !m_table_bbt0.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No Enough memory allocated\n"))
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        TablePageWrite(m_table_bbt1[s], kTable0, kNone);
        TablePageWrite(m_table_bbt0[s], kTable1, kNone);
    }
}

// The marks of socket s (kNone: every block good), the pattern and the
// code of bytes 0 to 519.
void BBMgr_Skip_iMX51_2Kpage::TablePageWrite(u8* page, const u8 pattern[8], u32 s)
{
    std::memset(page, 0xFF, m_page_buf_sz_bytes);
    if (s != kNone) {
        for (u32 j = 0; j < m_bad_blk_listed[s]; ++j) {
            u32 byte = 0;
            u8 mask = 0;
            ParseBlockNum(m_bad_blk_table[s][j].blk_num, byte, mask);
            if (byte < kMarkBytes)
                page[byte] &= mask;
        }
    }
    std::memcpy(page + kMarkBytes, pattern, 8);
    ECC_Skip_iMX51_8BYTE(page, page + kMarkBytes + 8);
}

bool BBMgr_Skip_iMX51_2Kpage::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (!m_map.Ready() || !m_table_bbt0.Ready())
        return false;
    const u8 active = LM_Phapi::ActiveDUTMaskGet();
    bool none_left = false;
    SkipMapBuild();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        TablePageWrite(m_table_bbt1[s], kTable0, s);
        TablePageWrite(m_table_bbt0[s], kTable1, s);
        // The two tables go on the socket's two highest good blocks; a
        // selected image block that lands there would be overwritten.
        u32 top[2] = {kNone, kNone};
        u32 found = 0;
        for (u32 b = m_dev_blocks; b-- > 0 && found < 2;)
            if (!IsListedBad(s, b))
                top[found++] = b;
        const bool clash = found < 2 || ImageReaches(s, top[1]);
        if (clash && (active & (1u << s))) {
            if (NoGoodBlocksReport(s, "bad block tables"))
                none_left = true;
            continue;
        }
        if (!clash) {
            m_map.Set(s, m_dev_blocks - 1, top[0]);
            m_map.Set(s, m_dev_blocks - 2, top[1]);
        }
    }
    return none_left;
}

void BBMgr_Skip_iMX51_2Kpage::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode,
                                          u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (page == 0 && blk + 2 >= m_dev_blocks && blk < m_dev_blocks && m_table_bbt0.Ready()) {
        mode = DATA_MODE_PER_DUT;
        const SocketPageBuffers& t = blk + 1 == m_dev_blocks ? m_table_bbt0 : m_table_bbt1;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_map.Get(s, blk) == SocketBlockMap::NO_BLOCK ? nullptr : t[s];
        return;
    }
    ImagePageGet(blk, page, mode, data, img);
}
