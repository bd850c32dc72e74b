// "Skip_MX51": the i.MX51 boot-block copies for 4096 + 224-byte pages. The
// boot block's first page is the DPS, a boot parameter structure; the page
// is a row of 538-byte chunks (512 data bytes, 12 more, 14 BCH bytes over
// the 524 before them). A BADT page of the image also gets each socket's
// list of bad blocks.
#include <cstdio>
#include <cstring>

#include "platform/Runtime.h"
#include "schemes/soc/ImxBootCopies.h"
#include "schemes/soc/Mx51Bch.h"

namespace {
const u32 kChunk = 538;
const u32 kCoded = 524;
const u32 kAreaPages = 4;
const u32 kMarkEntries = 200;
}  // namespace

class BBMgr_Skip_MX51 : public ImxBootCopies {
    BB_SCHEME(BBMgr_Skip_MX51, ImxBootCopies, 0xB1);

public:
    void Constructed() override;
    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_marks.Codes(); }

protected:
    u32 RawOffset(u32 d) const override { return d <= 512 ? d : d + 26; }
    void SelectionEdit() override;
    void CopyComplete(u32 s, u8* copy) override;
    void SignatureWrong(u16 line) override;
    bool OwnPage(u32 blk, u32 page, u8* data[MAX_SOCKET_NUM]) override;

private:
    void MarksBuild();
    // The code routine writes two bytes beyond the 14 it makes.
    static void ChunkCode(u8* chunk)
    {
        u8 code[16];
        ECC_Skip_MX51_14BYTE(chunk, code);
        std::memcpy(chunk + kCoded, code, kChunk - kCoded);
    }

    u32 m_badt_block = 0;
    SpecialMarkArray m_marks;
    SocketPageBuffers m_page_buf;
};

void BBMgr_Skip_MX51::Constructed()
{
    ImxBootCopies::Constructed();
    dbgprintf("page pattern: %d + %d\n", static_cast<int>(m_mainarea_sz_bytes),
              static_cast<int>(m_spare_sz_bytes));
    u32 v = 0xFFFFFFFFu;
    if (!m_api_p->SFValueGet("Bad Block Marker Offset", &v) || v > 3 || v == 1)
        return;
    if (m_page_size != 4096) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"BB Marker Offset\"");
        return;
    }
    static const u32 offsets[4] = {0, 0, 96, 183};
    m_bbmark_offset = offsets[v];
}

void BBMgr_Skip_MX51::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_mainarea_sz_bytes != 4096 || m_spare_sz_bytes != 224) {
        dbgprintf("BBM Skip_MX51 only support device with 4096 + 224 bytes page size.\n");
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    if (!BootPagesRead(kAreaPages * m_page_sz_bytes, __LINE__))
        return;
    // The BADT page: in the block of the last record with a block whose
    // successor has none.
    m_badt_block = 0;
    for (u32 j = 0; j + 1 < RECORDS; ++j)
        if (m_rec_block[j] != 0 && m_rec_block[j + 1] == 0)
            m_badt_block = m_rec_block[j];
    if (m_badt_block >= m_dev_blocks) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    MarksBuild();
    m_page_buf.Alloc(*this, m_page_buf_sz_bytes, __LINE__, "No Enough memory allocated\n");
}

void BBMgr_Skip_MX51::SignatureWrong(u16 line)
{
    m_api_p->EvtLogPost("Wrong DPS Signature in data file");
    dbgprintf("Wrong DPS Signature.\n");
    SchemeError(ERR_BLOCK_RANGE, line, nullptr);
}

// D - B - 3 .. D - 5 out, D - 3 .. D - 1 in; the rest as the host has it.
void BBMgr_Skip_MX51::SelectionEdit()
{
    const u32 d = m_dev_blocks;
    for (u32 b = d > m_blk_bad_max + 3 ? d - m_blk_bad_max - 3 : 0; b + 5 <= d; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    for (u32 b = d >= 3 ? d - 3 : 0; b < d; ++b)
        m_api_p->BlockSelectSet(1, b, 1);
    m_api_p->BlockSelectCommit();
}

void BBMgr_Skip_MX51::MarksBuild()
{
    if (m_marks.Built())
        return;
    MarkSettings m;
    if (!MarkSettingsRead(*this, kMarkEntries, m, "device data width specified neither 16 nor 8!?"))
        return;
    // The masks setting does not apply: an x16 device's mark is the whole word.
    const u16 code = m_dev_word_size == 1 ? BBMARK_LO8_AND : BBMARK_W16_AND;
    const MarkCode table[2] = {{0, code}, {m.offset, code}};
    m_marks.Build(*this, kMarkEntries, table, m.valid != 0 ? 2 : 1, __LINE__);
}

void BBMgr_Skip_MX51::CopyComplete(u32, u8* copy)
{
    const u8 boot[4] = {0x02, 0x00, 0x00, 0xCB};
    std::memcpy(copy + 40, boot, 4);
    Put32(copy, 56, 1);
    Put32(copy, 60, 1);
    ChunkCode(copy);
    ChunkCode(copy + kChunk);
}

bool BBMgr_Skip_MX51::OwnPage(u32 blk, u32 page, u8* data[MAX_SOCKET_NUM])
{
    if (blk != m_badt_block || page != 0 || data[0] == nullptr || !m_page_buf.Ready())
        return false;
    static const u8 kBadt[4] = {'B', 'A', 'D', 'T'};
    const u8* image = data[0];
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u8* buf = m_page_buf[s];
        std::memcpy(buf, image, m_page_buf_sz_bytes);
        data[s] = buf;
        const u32 n = m_bad_blk_listed[s];
        if (n == 0)
            continue;
        if (std::memcmp(buf, kBadt, 4) != 0) {
            char line[64];
            std::snprintf(line, sizeof line, "BBT Signature is not correct in SKT%d",
                          static_cast<int>(SocketNumChange(s + 1)));
            data[s] = nullptr;
            if (SocketFailReport(s, line))
                return true;
            continue;
        }
        // The list stays inside the chunk's coded bytes.
        Put32(buf, 4, n);
        for (u32 j = 0; j < n && 12 + 4 * j <= kCoded; ++j)
            Put32(buf, 8 + 4 * j, m_bad_blk_table[s][j].blk_num);
        ChunkCode(buf);
    }
    return true;
}
