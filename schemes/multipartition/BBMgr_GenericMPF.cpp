#include "schemes/multipartition/BBMgr_GenericMPF.h"

BB_SCHEME_SOURCE(BBMgr_GenericMPF, 0x74);

void BBMgr_GenericMPF::Initialize()
{
    BadBlockMgr::Initialize();
    PartitionsRead();
    for (u32 p = 0; p < QMP_PARTITIONS; ++p) {
        if (!IsPartitionUsed(p))
            continue;
        const s32 start = static_cast<s32>(m_part_start[p]);
        const s32 end = static_cast<s32>(m_part_start[p] + m_part_len[p]);
        if (start < 0 || m_part_start[p] > m_dev_blocks) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition Start Address is invalid value.");
            return;
        }
        if (end < 0 || static_cast<u32>(end) > m_dev_blocks) {
            SchemeError(ERR_GENERAL, __LINE__, "Partition Length is invalid value.");
            return;
        }
    }
    PartitionsCheck(true);
    ImageBlocksSelect();
    MapsAlloc();
    MarkArrayWords0And5();
}

bool BBMgr_GenericMPF::HasSpecialBBmark()
{
    return m_page_size <= 512;
}

BBMgr_GenericMPF::~BBMgr_GenericMPF()
{
    SchemeDtorLine("BBMgr_GenericMPF");
}

const char* BBMgr_GenericMPF::ShortOfBlocksText() const
{
    return DUT_SHORT_TEXT;
}
