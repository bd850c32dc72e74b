/*
 * Lays out four pages per socket in the host's work space, fills them from the bad-block list, and
 * hands them out as page data. Attach must succeed first, since the pages live in memory it
 * obtains. Reset must run before Build, because Build only clears map bits and writes some of the
 * header fields.
 */
#include "schemes/table/QkBbtTables.h"

#include <cstring>

#include "bbm/HammingCore.h"
#include "frame/LM_Phapi.h"
#include "schemes/table/FlashBbtCodecs.h"

u16 QkChunkCode(const u8* chunk)
{
    const HammingSums sums = HammingSumsOf(chunk, 256);
    u32 c = HammingColumnParity(sums, 0xAA) | HammingColumnParity(sums, 0xCC) << 1 |
            HammingColumnParity(sums, 0xF0) << 2;
    for (u32 k = 0; k < 8; ++k)
        c |= HammingLineParity(sums, k, 1) << (3 + k);
    c |= HammingColumnParity(sums, 0x55) << 12 | HammingColumnParity(sums, 0x33) << 13;
    // Bits 1..8, 9..10 and 13 are folded into the check bit. Bits 0 and 12 stay out of it, and
    // bits 11 and 14 remain 0.
    const u32 check = Parity8(c >> 1 & 0xFF) ^ Parity8(c >> 9 & 0x03) ^ (c >> 13 & 1u);
    c |= check << 15;
    return static_cast<u16>(c);
}

void NAND_m_Ecc1Calculate(const u8* data, u16* out, u32 len)
{
    for (u32 m = 0; m < len / 256; ++m)
        out[m] = QkChunkCode(data + 256 * m);
}

bool QkBbtTables::Attach(BadBlockMgr& mgr, u16 line)
{
    void* ws = nullptr;
    const u32 size = mgr.m_api_p->WorkSpaceGet(&ws);
    if (size < WORK_SPACE || ws == nullptr) {
        mgr.SchemeError(ERR_WORKSPACE, line, "Work Space not large enough, check Database !!!");
        return false;
    }
    // Set only once the size check has passed. While it is null, Reset and Build do nothing and
    // TablePage returns false.
    m_ws = static_cast<u8*>(ws);
    return true;
}

void QkBbtTables::Reset()
{
    for (u32 s = 0; s < MAX_SOCKET_NUM && m_ws; ++s) {
        for (u32 p = 0; p < PAGES; ++p) {
            u8* page = Page(s, p);
            std::memset(page, 0xFF, PAGE_BYTES);
            if (p % 2 == 0)
                std::memset(page, 0x00, 31);
        }
    }
}

namespace {

void PutLe32(u8* p, u32 v)
{
    for (u32 k = 0; k < 4; ++k)
        p[k] = static_cast<u8>(v >> (8 * k));
}

}  // namespace

void QkBbtTables::Build(u32 s, const BadBlockMgr::BadBlkTable* list, u32 count, u32 blocks)
{
    if (!m_ws)
        return;
    for (u32 copy = 0; copy < 2; ++copy) {
        u8* header = Page(s, 2 * copy);
        u8* map = Page(s, 2 * copy + 1);
        const u8 magic[4] = {0x42, 0x42, 0x54, 0x00};
        std::memcpy(header, magic, 4);
        PutLe32(header + 8, copy);
        PutLe32(header + 12, 512);
        PutLe32(header + 16, count);
        // The 2048 map bytes cover 8192 blocks, and marks beyond them are dropped. The header
        // count is written even when list is null.
        for (u32 k = 0; list != nullptr && k < count; ++k)
            FlashBbtMarkBad(map, FlashBbtBytes(blocks) < MAIN ? FlashBbtBytes(blocks) : MAIN,
                            list[k].blk_num);
    }
    // The codes come last because they cover the finished page contents. Chunk 1 starts at byte
    // 256 and stores its code in bytes 2050 and 2051, low byte first.
    for (u32 p = 0; p < PAGES; ++p) {
        u8* page = Page(s, p);
        for (u32 m = 0; m < MAIN / 256; ++m) {
            const u16 code = QkChunkCode(page + 256 * m);
            page[MAIN + 2 * m] = static_cast<u8>(code);
            page[MAIN + 2 * m + 1] = static_cast<u8>(code >> 8);
        }
    }
}

void QkBbtTables::TableBlocksPlace(const BadBlockMgr& mgr, u32 s, u32 blocks, u32 out[2])
{
    u32 top = blocks - 1;
    for (u32 j = 0; j < 2; ++j) {
        // Down from top past the socket's bad blocks.
        u64 cand = top;
        // Stepping below block 0 sets cand to blocks, which ends the walk and reads as not found.
        // With 1024 blocks and 1023 bad, the results are 1022 and 1021.
        while (cand < blocks && mgr.IsListedBad(s, static_cast<u32>(cand)))
            cand = cand == 0 ? blocks : cand - 1;
        out[j] = cand < blocks ? static_cast<u32>(cand) : SocketBlockMap::NO_BLOCK;
        // Nothing lies below block 0 or a failed walk, so the mirror gets no block either.
        if (out[j] == SocketBlockMap::NO_BLOCK || out[j] == 0) {
            if (j == 0)
                out[1] = SocketBlockMap::NO_BLOCK;
            return;
        }
        top = out[j] - 1;
    }
}

bool QkBbtTables::TablePage(const SocketBlockMap& map, u32 blocks, u32 blk, u32 page,
                            BadBlockMgr::DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM]) const
{
    if (blk + 2 < blocks || blk >= blocks || page > 1 || m_ws == nullptr)
        return false;
    mode = BadBlockMgr::DATA_MODE_PER_DUT;
    // With 1024 blocks, page 1 of block 1023 is workspace page 1, and page 1 of block 1022 is
    // workspace page 3.
    const u32 p = blk == blocks - 1 ? page : page + 2;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = map.Get(s, blk) == SocketBlockMap::NO_BLOCK ? nullptr : Page(s, p);
    return true;
}
