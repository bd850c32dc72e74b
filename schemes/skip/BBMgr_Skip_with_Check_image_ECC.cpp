// "Skip with Check image ECC": skip placement, except that logical block 0
// always goes to physical block 0 (the target boots from it and checks the
// image's own ECC there). Erase walks the scheme's blocks instead of the
// whole device.
//
// A socket whose block 0 is bad fails in the bad-block checks, as it would
// under "Skip Bad Blocks": block 0 must not receive the image when the
// device marks it bad.
#include "bbm/BBMgr_Skip.h"
#include "platform/Runtime.h"

namespace {
const char* const kFile = "BBMgr_Skip_with_Check_image_ECC";
}

class BBMgr_Skip_with_Check_image_ECC : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    using BBMgr_Skip::BlockNumTranslate;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_with_Check_image_ECC>(p);
    }

    bool NeedBBMStyleErase() override { return true; }
    ~BBMgr_Skip_with_Check_image_ECC() override
    {
        dbgprintf("BBMgr_Skip_with_Check_image_ECC: dtor\n");
    }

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
                m_api_p->ExceptionThrow(40, __LINE__, kFile, nullptr);
                return;
            }
        }
    }
};

BB_SCHEME_REGISTRATION("Skip with Check image ECC", kFile, 0xFE,
                       BBMgr_Skip_with_Check_image_ECC::Construct)
