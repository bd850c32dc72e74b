// The checks of a layout with a reserved block area (RBA) beside a user
// block area (UBA), shared by the schemes that keep one: the image has to
// fit the device and the two areas must not overlap.
#ifndef BBM_RBA_LAYOUT_H
#define BBM_RBA_LAYOUT_H

#include "bbm/BadBlockMgr.h"
#include "nand_types.h"

// Error 553 naming the scheme's file, in this order: image blocks above the
// device "Image blks exceed device blks"; UBA start at or beyond the device
// "UBA area exceeds device size."; RBA beyond the device "RBA area exceeds
// device size."; rbaStart <= ubaStart <= rbaStart + rbaSize "UBA start block
// is in RBA area.". true when the layout passes.
bool RbaLayoutCheck(BadBlockMgr& scheme, u32 rbaStart, u32 rbaSize, u32 ubaStart, u16 line);

#endif
