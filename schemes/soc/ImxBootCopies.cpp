#include "schemes/soc/ImxBootCopies.h"

#include <cstring>

#include "frame/LM_Phapi.h"
#include "schemes/skip/ByteOrder.h"

namespace {
const u8 kSignature[4] = {0xB1, 0xB1, 0x0D, 0x40};
}  // namespace

ImxBootCopies::~ImxBootCopies()
{
    if (m_image_area != nullptr)
        m_api_p->Free(m_image_area);
    m_image_area = nullptr;
}

u32 ImxBootCopies::Get32(const u8* p, u32 at) const
{
    return GetLe32(p + at);
}

void ImxBootCopies::Put32(u8* p, u32 at, u32 v) const
{
    PutLe32(p + at, v);
}

void ImxBootCopies::SignatureWrong(u16 line)
{
    SchemeError(ERR_BLOCK_RANGE, line, nullptr);
}

bool ImxBootCopies::BootPagesRead(u32 areaBytes, u16 line)
{
    if (!m_map.Alloc(*this, m_dev_blocks, line))
        return false;
    SelectionEdit();
    // The copies of the boot block are the scheme's own buffers: one for
    // the image's pages and one per socket.
    if (m_image_area == nullptr || m_area_bytes != areaBytes) {
        if (m_image_area != nullptr)
            m_api_p->Free(m_image_area);
        m_image_area = static_cast<u8*>(m_api_p->Malloc(areaBytes));
        if (m_image_area == nullptr) {
            SchemeError(ERR_GENERAL, line, "No Enough memory allocated\n");
            return false;
        }
    }
    m_area_bytes = areaBytes;
    if (!m_copy.Alloc(*this, areaBytes, line, "No Enough memory allocated\n"))
        return false;
    std::memset(m_image_area, 0xFF, areaBytes);
    void* dst = m_image_area;
    const u64 offset =
        static_cast<u64>(m_page_sz_bytes) * m_pages_per_blk * (m_dev_blocks - COPIES);
    // The image must hold the boot block's pages; like a boot block without
    // its signature, that is the image's fault.
    if (offset > 0xFFFFFFFFu ||
        m_api_p->ImageBufGet(static_cast<u32>(offset), &dst, areaBytes) != areaBytes) {
        SchemeError(ERR_BLOCK_RANGE, line, "Image shorter than the boot block");
        return false;
    }
    if (std::memcmp(m_image_area, kSignature, 4) != 0) {
        SignatureWrong(line);
        return false;
    }
    for (u32 j = 0; j < RECORDS; ++j) {
        const u32 at = RawOffset(96 + 48 * j);
        m_rec_type[j] = Get32(m_image_area, at + 4);
        m_rec_block[j] = Get32(m_image_area, at + 8);
        // A record's block indexes the block maps.
        if (m_rec_type[j] != RECORD_UNUSED && m_rec_block[j] >= m_dev_blocks) {
            SchemeError(ERR_BLOCK_RANGE, line, nullptr);
            return false;
        }
    }
    return true;
}

bool ImxBootCopies::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    if (!m_map.Ready() || !m_copy.Ready() || m_image_area == nullptr)
        return false;
    const u8 active = LM_Phapi::ActiveDUTMaskGet();
    bool none_left = false;
    SkipMapBuild();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_socket_ok[s] = false;
        // Logical D - 1 on the highest good block, D - 2 on the next one
        // below it, and so on.
        u32 b = m_dev_blocks;
        bool placed = true;
        for (u32 k = 1; k <= COPIES; ++k) {
            do {
                --b;
            } while (b > 0 && IsListedBad(s, b));
            if (IsListedBad(s, b))
                placed = false;
            m_map.Set(s, m_dev_blocks - k, b);
        }
        // A selected image block on a copy's block would be overwritten.
        if (placed && ImageReaches(s, b))
            placed = false;
        if (!placed) {
            for (u32 k = 1; k <= COPIES; ++k)
                m_map.Set(s, m_dev_blocks - k, SocketBlockMap::NO_BLOCK);
            if ((active & (1u << s)) && NoGoodBlocksReport(s, "boot block copies"))
                none_left = true;
            continue;
        }
        u8* copy = m_copy[s];
        std::memcpy(copy, m_image_area, m_area_bytes);
        for (u32 j = 0; j < RECORDS; ++j) {
            if (m_rec_type[j] == RECORD_UNUSED)
                continue;
            Put32(copy, RawOffset(96 + 48 * j) + 8, m_map.Get(s, m_rec_block[j]));
        }
        // Where the image's last four skip-ruled blocks begin, and how many
        // blocks the socket lists bad.
        Put32(copy, 52, m_map.Get(s, ImageBlocks() - 4));
        Put32(copy, 68, m_bad_blk_listed[s]);
        CopyComplete(s, copy);
        m_socket_ok[s] = true;
    }
    return none_left;
}

void ImxBootCopies::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img)
{
    if (blk + COPIES >= m_dev_blocks && blk < m_dev_blocks && page < CopyPages() &&
        m_copy.Ready()) {
        mode = DATA_MODE_PER_DUT;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = m_socket_ok[s] ? m_copy[s] + page * m_page_sz_bytes : nullptr;
        return;
    }
    ImagePageGet(blk, page, mode, data, img);
    if (OwnPage(blk, page, data))
        mode = DATA_MODE_PER_DUT;
}
