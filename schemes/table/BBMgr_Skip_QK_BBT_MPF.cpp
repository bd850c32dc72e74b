// "Skip_QK_BBT_MPF": the generic multi-partition map (16 partitions, each
// with an Attribute setting that is kept), and each device's mirrored QK
// table in its last two good blocks as "Skip_QK_BBT" writes it.

#include "schemes/multipartition/AttributedGenericMPF.h"
#include "schemes/table/QkBbtTables.h"
#include "schemes/table/TableBlocks.h"

using QkBbtMpf = QkBbtScheme<AttributedGenericMPF>;

class BBMgr_QK_BBT_MPF : public QkBbtMpf {
    BB_SCHEME_OWN_DTOR(BBMgr_QK_BBT_MPF, QkBbtMpf, 0xF4);

public:
    ~BBMgr_QK_BBT_MPF() override { SchemeDtorLine("BBMgr_QK_BBT_MPF"); }

    void Initialize() override
    {
        AttributedSetUp();
        TableBlocksSelect();
    }

    bool BadBlocksReadNotify() override
    {
        bool r = AttributedGenericMPF::BadBlocksReadNotify();
        if (r)
            return r;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            u32 tables[2];
            QkBbtTables::TableBlocksPlace(*this, s, m_dev_blocks, tables);
            // A partition block skipped onto a table copy would be
            // overwritten.
            TableBlockClashFail(*this, m_blk_map, s, m_dev_blocks - 2, tables, 2, &r,
                                [this](u32 lb) { return PartitionImageBlock(*this, lb); });
            m_blk_map.Set(s, m_dev_blocks - 1, tables[0]);
            m_blk_map.Set(s, m_dev_blocks - 2, tables[1]);
            m_tables.Build(s, m_bad_blk_table[s], m_bad_blk_listed[s], m_dev_blocks);
        }
        return r;
    }

    void PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                     ImagePageInfo& img) override
    {
        if (m_tables.TablePage(m_blk_map, m_dev_blocks, blk, page, mode, data))
            return;
        AttributedGenericMPF::PageDataGet(blk, page, mode, data, img);
    }
};
