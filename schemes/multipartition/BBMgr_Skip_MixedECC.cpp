// "Skip with mixed ECC": the multi-partition map without a mark array,
// where the blocks from partition 2 on are written with the device's
// on-chip ECC and those before it without.
#include "schemes/multipartition/QmpPartitionMap.h"

namespace {
const int kOnChipEcc = 15;
}

class BBMgr_Skip_MixedECC : public QmpPartitionMap {
    BB_SCHEME(BBMgr_Skip_MixedECC, QmpPartitionMap, 0x103);

public:
    void Initialize() override { GapSchemeSetUp(); }
    // An unused partition 2 starts at 0xFFFFFFFF, so no block reaches it.
    int QueryExpOnChipECCState(int blk) override
    {
        return static_cast<u32>(blk) < m_part_start[1] ? 0 : kOnChipEcc;
    }
};
