// "MPF IECC": the strict multi-partition map; from the internal-ECC start
// block on, every socket's device is expected to correct its own pages.
#include "schemes/multipartition/StrictPartitionMap.h"

class BBMgr_MPF_IECC : public StrictPartitionMap {
    BB_SCHEME(BBMgr_MPF_IECC, StrictPartitionMap, 0x101);

public:
    // Table pages: page 0 of each of the last four blocks.
    int BB_TableQueryPage(int i, int& blk, int& page) override
    {
        if (i < 0 || i >= 4)
            return false;
        blk = static_cast<int>(m_dev_blocks - 4 + static_cast<u32>(i));
        page = 0;
        return true;
    }
    int QueryExpOnChipECCState(int blk) override
    {
        return static_cast<u32>(blk) >= m_block_setting ? 0xF : 0;
    }

protected:
    const char* BlockSettingName() const override { return "Internal ECC Starting Block #"; }
    u32 BlockSettingDefault() const override { return 0; }
    const char* BuildLineFormat() const override
    {
        return "BBMgr_MPF_IECC was built on %s %s  Int. ECC Block# :%d dbg:%d";
    }
};
