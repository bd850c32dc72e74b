// "Skip With ReedSolomonECC": "Skip Bad Blocks" that walks one logical block
// more than it does.
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_With_ReedSolomonECC : public BBMgr_Skip {
    BB_SCHEME(BBMgr_Skip_With_ReedSolomonECC, BBMgr_Skip, 0xF2);

public:
    u32 NumBlocksProgGet() override { return BBMgr_Skip::NumBlocksProgGet() + 1; }
};
