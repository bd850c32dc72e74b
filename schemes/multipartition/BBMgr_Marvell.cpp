// "Marvell File System": the multi-partition map with the fixed mark array
// of spare words 0 and 5; a used partition 16 keeps the blocks behind its
// image selected.
#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_Marvell : public QmpPartitionMap {
    BB_SCHEME(BBMgr_Marvell, QmpPartitionMap, 0x69);

public:
    void Initialize() override
    {
        GapSchemeSetUp(false);
        MarkArrayWords0And5();
    }

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};
