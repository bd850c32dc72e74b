// "Ostrum Multiple Partition style": the multi-partition map with a mark
// array of 64 entries whatever the page.
#include "schemes/multipartition/QmpPartitionMap.h"

class BBMgr_OstrumMPF : public QmpPartitionMap {
    BB_SCHEME(BBMgr_OstrumMPF, QmpPartitionMap, 0xBE);

public:
    void Initialize() override
    {
        GapSchemeSetUp();
        MarkArrayBuild(64);
    }

protected:
    const char* ShortOfBlocksText() const override { return DUT_SHORT_TEXT; }
};
