// "BroadCom XOR Remapping": the multi-partition map over a remapped block
// numbering. The byte address of a remapped block plus a start offset that
// depends on the device size, with bits 22 to 28 inverted, is the byte
// address of the physical block. Partitions, selection and the skip walk
// are in the remapped numbering: each socket's bad blocks are converted
// into it, and every mapped block is converted back.
#include <algorithm>
#include <cstring>

#include "platform/Runtime.h"
#include "schemes/multipartition/QmpPartitionMap.h"

namespace {
const u32 kXorMask = 0x1FC00000;
// The inverted bits cover a window of 512 MiB.
const u32 kWindowBytes = 0x20000000;
}  // namespace

class BBMgr_RZ400_Broadcom : public QmpPartitionMap {
    BB_SCHEME_OWN_DTOR(BBMgr_RZ400_Broadcom, QmpPartitionMap, 0x56);

public:
    void Initialize() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_RZ400_Broadcom() override;

    // Remapped block -> physical block, and back (u32 arithmetic).
    u32 ToPhysical(u32 m) const
    {
        return ((m * BlockBytes() + m_dwStartOffset) ^ kXorMask) / BlockBytes();
    }
    u32 ToRemapped(u32 b) const
    {
        return (((b * BlockBytes()) ^ kXorMask) - m_dwStartOffset) / BlockBytes();
    }

    // Per socket the listed bad blocks in the remapped numbering, ascending.
    u32* m_remap_bad[MAX_SOCKET_NUM] = {};
    u32 m_remap_cnt[MAX_SOCKET_NUM] = {};
    u32 m_dwStartOffset = 0;

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
    bool MapBad(u32 s, u32 b) const override;
    u32 MapBadCount(u32 s, u32 first, u32 last) const override;

private:
    u32 BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_blk; }
    void StartOffsetSet();
    void WindowCheck();
};

void BBMgr_RZ400_Broadcom::StartOffsetSet()
{
    const u32 deviceBytes = BlockBytes() * m_dev_blocks;
    if (deviceBytes <= 0x8000000)
        m_dwStartOffset = 0x18000000;
    else if (deviceBytes <= 0x10000000)
        m_dwStartOffset = 0x10000000;
}

// Every block of a used partition must lie inside the window and convert to
// a block of the device: elsewhere the conversion names no block of this
// device, or another partition's.
void BBMgr_RZ400_Broadcom::WindowCheck()
{
    const u32 windowBlocks = kWindowBytes / BlockBytes();
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        for (u32 k = m_part_start[p]; k <= m_part_end[p]; ++k) {
            if (k >= windowBlocks || ToPhysical(k) >= m_dev_blocks) {
                PartitionSettingError(__LINE__, "QMP", p, k == m_part_start[p] ? "Start" : "End");
                return;
            }
        }
    }
}

void BBMgr_RZ400_Broadcom::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead();
    PartitionsCheck(false);
    m_dwStartOffset = 0;
    StartOffsetSet();
    dbgprintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n", static_cast<int>(m_dev_blocks),
              static_cast<unsigned>(m_dwStartOffset));
    WindowCheck();
    GapsDeselect(true);
    MapsAlloc();
    const u32 entries = m_blk_bad_max > 0 ? m_blk_bad_max : 1;
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_remap_bad[s] != nullptr)
            continue;
        m_remap_bad[s] = static_cast<u32*>(m_api_p->Malloc(entries * 4));
        if (m_remap_bad[s] == nullptr) {
            SchemeError(ERR_GENERAL, __LINE__, "No memory for the converted bad-block lists");
            return;
        }
        std::memset(m_remap_bad[s], 0, entries * 4);
    }
}

bool BBMgr_RZ400_Broadcom::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    StartOffsetSet();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        m_remap_cnt[s] = 0;
        if (m_remap_bad[s] == nullptr || m_bad_blk_table[s] == nullptr)
            continue;
        // The base check leaves at most m_blk_bad_max entries listed.
        const u32 n = std::min(m_bad_blk_listed[s], m_blk_bad_max);
        for (u32 i = 0; i < n; ++i)
            m_remap_bad[s][i] = ToRemapped(m_bad_blk_table[s][i].blk_num);
        // Ascending physical blocks are not ascending remapped ones.
        std::sort(m_remap_bad[s], m_remap_bad[s] + n);
        m_remap_cnt[s] = n;
    }
    const bool noneLeft = MapBlocks();
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32* map = m_blk_map.Table(s);
        for (u32 k = 0; map != nullptr && k < m_dev_blocks; ++k) {
            if (map[k] != SocketBlockMap::NO_BLOCK)
                map[k] = ToPhysical(map[k]);
        }
    }
    return noneLeft;
}

bool BBMgr_RZ400_Broadcom::MapBad(u32 s, u32 b) const
{
    return std::binary_search(m_remap_bad[s], m_remap_bad[s] + m_remap_cnt[s], b);
}

u32 BBMgr_RZ400_Broadcom::MapBadCount(u32 s, u32 first, u32 last) const
{
    const u32* begin = m_remap_bad[s];
    const u32* end = begin + m_remap_cnt[s];
    return static_cast<u32>(std::upper_bound(begin, end, last) -
                            std::lower_bound(begin, end, first));
}

BBMgr_RZ400_Broadcom::~BBMgr_RZ400_Broadcom()
{
    SchemeDtorLine("BBMgr_RZ400_Broadcom");
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_remap_bad[s] != nullptr) {
            m_api_p->Free(m_remap_bad[s]);
            m_remap_bad[s] = nullptr;
        }
    }
}
