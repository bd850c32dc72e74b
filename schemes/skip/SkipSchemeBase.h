// SkipSchemeBase: the common ground of the skip schemes that stand directly
// on BadBlockMgr rather than on BBMgr_Skip.
//
// They place the image exactly as "Skip Bad Blocks" does, but each reports a
// translation beyond the device under its own source file, and several of
// them check the page geometry and read required settings the same way.
#ifndef SCHEMES_SKIP_SKIP_SCHEME_BASE_H
#define SCHEMES_SKIP_SKIP_SCHEME_BASE_H

#include "bbm/BadBlockMgr.h"
#include "nand_types.h"

class SkipSchemeBase : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    // The three-argument form with start 0, through the table.
    void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM]) override;
    // The smaller of the image blocks and the device blocks less the
    // bad-block allowance.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;

    // The skip rule from `start`.
    virtual void BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start);

protected:
    // The skip rule from `start`; error 40 when a result reaches the device
    // end on any socket, active or not.
    void SkipTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start);
    // The layouts of these schemes exist only on 64-word spare areas.
    void LargePageRequire(u16 line);
};

#endif
