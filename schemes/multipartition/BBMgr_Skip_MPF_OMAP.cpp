// "Qualcomm Multiple Partition style" (0xD9): the multi-partition map whose
// mark array is sized by the main area alone (16, 64 or 224 entries).
#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_Skip_MPF_OMAP : public QmpPartitionMap {
    BB_SCHEME(BBMgr_Skip_MPF_OMAP, QmpPartitionMap, 0xD9);

public:
    void Initialize() override
    {
        GapSchemeSetUp();
        // Other main areas have no array length of their own.
        const u32 mainBytes = m_dev_word_size * m_page_size;
        const u32 entries = mainBytes == 512    ? 16
                            : mainBytes == 2048 ? 64
                            : mainBytes == 4096 ? 224
                                                : 0;
        if (entries == 0) {
            SchemeError(ERR_GENERAL, __LINE__, "Page Size is not supported");
            return;
        }
        MarkArrayBuild(entries);
    }
};
