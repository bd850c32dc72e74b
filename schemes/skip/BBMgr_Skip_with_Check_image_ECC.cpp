// "Skip with Check image ECC": skip placement, except that logical block 0
// always goes to physical block 0 (the target boots from it and checks the
// image's own ECC there). Erase walks the scheme's blocks instead of the
// whole device.
//
// A bad block 0 fails no socket: the image still goes there and the target
// checks it by its own ECC. Should block 0 not take the data, program or
// verify reports that socket as for any other block.
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
    BB_SCHEME(BBMgr_Skip_with_Check_image_ECC, BBMgr_Skip, 0xFE);

public:
    using BBMgr_Skip::BlockNumTranslate;

    bool NeedBBMStyleErase() override { return true; }
    bool BadBlocksReadNotify() override { return BadBlocksCheck(true); }

    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start) override
    {
        if (blk == 0) {
            for (int s = 0; s < MAX_SOCKET_NUM; ++s)
                phys[s] = 0;
            return;
        }
        SkipRuleApply(blk, phys, start);
        for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (phys[s] >= m_dev_blocks) {
                SchemeError(40, __LINE__, nullptr);
                return;
            }
        }
    }
};
