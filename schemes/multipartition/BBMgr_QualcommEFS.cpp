/*
 * Builds a block map per socket for a code partition and an EFS area that both skip bad blocks,
 * then answers address and data requests from it. Initialize checks the three settings and
 * allocates the map, which is filled only once BadBlocksReadNotify has the bad-block lists. That
 * method judges the sockets through the virtual SocketCheck before MapSocket walks them.
 * BlockNumTranslate and PageDataGet read the result, so they depend on both steps.
 */
#include "schemes/multipartition/BBMgr_QualcommEFS.h"

#include <cstdio>

#include "schemes/skip/SmpPartitionSkip.h"

BB_SCHEME_SOURCE(BBMgr_QualcommEFS, 0x9);

BBMgr_QualcommEFS::~BBMgr_QualcommEFS()
{
    SchemeDtorLine("BBMgr_QualcommEFS");
}

bool BBMgr_QualcommEFS::SocketCheck(u32 s)
{
    // A bad start block fails the socket here, because MapSocket alone would quietly move the
    // first EFS image block to the next good one.
    if (IsListedBad(s, m_efs_dev_start)) {
        PostForSocket("Device FS Start block is bad on DUT %d.", s);
        return false;
    }
    return PaddingCheck(s);
}

// The checks leave code size <= image start <= device start < device blocks, an order that the
// later subtraction and walks rely on. A failed check returns before the map is allocated.
void EfsAreaMap::Initialize()
{
    BadBlockMgr::Initialize();
    m_api_p->SFValueGet("EFS: Device Start block", &m_efs_dev_start);
    m_api_p->SFValueGet("EFS: Image Start block", &m_efs_img_start);
    m_api_p->SFValueGet("EFS: Boot/Code Partition Size", &m_code_size);
    if (m_efs_img_start > m_efs_dev_start) {
        SchemeError(ERR_GENERAL, __LINE__, "Device FS start is less than the Image FS start.");
        return;
    }
    // The EFS area must start inside the device, and the code partition
    // before both EFS starts: otherwise the padding would be negative and
    // the code partition would run into the EFS area.
    if (m_efs_dev_start >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"EFS: Device Start block\"");
        return;
    }
    if (m_code_size > m_efs_img_start) {
        SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"EFS: Boot/Code Partition Size\"");
        return;
    }
    // The defaults give 1023 - 900 = 123 reserve blocks.
    m_efs_padding = m_efs_dev_start - m_code_size;
    m_blk_map.Alloc(*this, m_dev_blocks, __LINE__);
    for (u32 b = m_code_size; b < m_efs_img_start; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    m_api_p->BlockSelectCommit();
}

void EfsAreaMap::PostForSocket(const char* format, u32 s)
{
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<int>(SocketNumChange(s + 1)));
    m_api_p->EvtLogPost(text);
}

void EfsAreaMap::PostForSocket(const char* format, u32 value, u32 s)
{
    char text[128];
    std::snprintf(text, sizeof text, format, static_cast<int>(value),
                  static_cast<int>(SocketNumChange(s + 1)));
    m_api_p->EvtLogPost(text);
}

bool EfsAreaMap::PaddingCheck(u32 s)
{
    // This bound keeps the code partition below the EFS area: with 900 code blocks, 123 bad ones
    // push the last from 899 to at most 1022, just under a start of 1023. The count includes the
    // start block itself.
    if (ListedBadCount(s, 0, m_efs_dev_start) <= m_efs_padding)
        return true;
    PostForSocket(
        "There are too many bad blocks before the FS start on the device need:%d "
        "blocks of padding on DUT%d \n",
        m_efs_padding, s);
    return false;
}

bool EfsAreaMap::SocketCheck(u32 s)
{
    return PaddingCheck(s);
}

bool EfsAreaMap::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    bool noneLeft = false;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // The text is null because SocketCheck has already posted its own line.
        if (m_bad_blk_table[s] != nullptr && !SocketCheck(s) && SocketFailReport(s, nullptr))
            noneLeft = true;
    }
    if (noneLeft)
        return true;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_blk_map.Table(s) == nullptr || m_bad_blk_table[s] == nullptr || MapSocket(s))
            continue;
        PostForSocket("EFS area does not fit in the device on DUT%d \n", s);
        if (SocketFailReport(s, nullptr))
            noneLeft = true;
    }
    // The padding walk may have taken blocks out of the erase selection.
    if (PaddingMapped())
        m_api_p->BlockSelectCommit();
    return noneLeft;
}

bool EfsAreaMap::MapSocket(u32 s)
{
    m_blk_map.Clear(s);
    u32 m = 0;
    for (u32 k = 0; k < m_code_size; ++k) {
        // The cursor m runs on across both loops, so each good block is given out once: with block
        // 1 bad, image blocks 0, 1, 2 land on 0, 2, 3.
        while (IsListedBad(s, m))
            ++m;
        m_blk_map.Set(s, k, m++);
    }
    for (u32 k = m_code_size; k < m_efs_img_start && PaddingMapped(); ++k) {
        while (m < m_efs_dev_start && IsListedBad(s, m))
            ++m;
        if (m >= m_efs_dev_start) {
            // Erasing this block would reach the EFS area.
            m_api_p->BlockSelectSet(0, k, 0);
            continue;
        }
        m_blk_map.Set(s, k, m++);
    }
    // The EFS walk restarts at the device start however much padding the code used. With image
    // start 1000, device start 1023 and block 1024 bad, image blocks 1000 and 1001 land on 1023
    // and 1025.
    m = m_efs_dev_start;
    const u32 count = NumBlocksProgGet();
    for (u32 k = m_efs_img_start; k < count; ++k) {
        while (m < m_dev_blocks && IsListedBad(s, m))
            ++m;
        if (m >= m_dev_blocks)
            return false;
        m_blk_map.Set(s, k, m++);
    }
    return true;
}

void EfsAreaMap::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    if (blk >= m_dev_blocks) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    m_blk_map.Lookup(blk, phys);
    if (blk < m_code_size || blk >= m_efs_img_start)
        return;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        if (phys[s] == SocketBlockMap::NO_BLOCK)
            phys[s] = m_blk_map.Get(s, m_efs_img_start - 1);
}

void EfsAreaMap::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                             ImagePageInfo& img)
{
    // The base call fills mode and data first, and the drop then works on that result.
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    PartitionNoBlockPagesDrop(m_blk_map, m_dev_blocks, blk, mode, data);
}
