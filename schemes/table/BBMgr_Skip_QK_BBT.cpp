// "Skip_QK_BBT": skip placement from block 0, and each device's mirrored
// QK table (header and two-bit map pages) in pages 0 and 1 of its last good
// block and of the good block below it. The factory mark is read at spare
// byte 48.
#include <cstring>

#include "bbm/BBMgr_Skip.h"
#include "bbm/SchemeKit.h"
#include "schemes/skip/SmpPartitionSkip.h"
#include "schemes/table/QkBbtTables.h"
#include "schemes/table/TableBlocks.h"

using QkBbtSkip = QkBbtScheme<BBMgr_Skip>;

class BBMgr_QK_BBT : public QkBbtSkip {
    BB_SCHEME(BBMgr_QK_BBT, QkBbtSkip, 0xE3);

public:
    BB_MAP_OPERATIONS;
    bool BadBlocksReadNotify() override;

private:
    u32 ImageBlocks() const { return m_dev_blocks - m_blk_bad_max; }
    SocketBlockMap m_blk_map;
};

void BBMgr_QK_BBT::Initialize()
{
    BadBlockMgr::Initialize();
    if (!m_blk_map.Alloc(*this, m_dev_blocks, __LINE__))
        return;
    // The logical blocks between the image and the two table blocks have no
    // place on any device.
    for (u32 b = ImageBlocks(); b + 2 < m_dev_blocks; ++b)
        m_api_p->BlockSelectSet(1, b, 0);
    TableBlocksSelect();
}

bool BBMgr_QK_BBT::BadBlocksReadNotify()
{
    bool r = BadBlockMgr::BadBlocksReadNotify();
    if (r)
        return r;
    m_blk_map.SkipRuleBuild(*this, ImageBlocks());
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        u32 tables[2];
        QkBbtTables::TableBlocksPlace(*this, s, m_dev_blocks, tables);
        m_blk_map.Set(s, m_dev_blocks - 1, tables[0]);
        m_blk_map.Set(s, m_dev_blocks - 2, tables[1]);
        m_tables.Build(s, m_bad_blk_table[s], m_bad_blk_listed[s], m_dev_blocks);
        // An image block skipped onto a table copy would be overwritten.
        TableBlockClashFail(*this, m_blk_map, s, ImageBlocks(), tables, 2, &r,
                            [this](u32 lb) { return m_api_p->BlockSelectedGet(1, lb); });
    }
    return r;
}

void BBMgr_QK_BBT::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    m_blk_map.Lookup(blk, phys);
}

u32 BBMgr_QK_BBT::NumBlocksProgGet()
{
    return m_dev_blocks;
}

void BBMgr_QK_BBT::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& img)
{
    if (m_tables.TablePage(m_blk_map, m_dev_blocks, blk, page, mode, data))
        return;
    BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    PartitionNoBlockPagesDrop(m_blk_map, m_dev_blocks, blk, mode, data);
}
