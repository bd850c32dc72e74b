// The checks of a layout with a reserved block area (RBA) beside a user
// block area (UBA), shared by the schemes that keep one: the image has to
// fit the device and the two areas must not overlap.
#ifndef BBM_RBA_LAYOUT_H
#define BBM_RBA_LAYOUT_H

#include "bbm/BadBlockMgr.h"
#include "nand_types.h"

// Which checks a layout gets.
enum RBA_CHECKS_E : int {
    RBA_CHECKS_PLAIN = 0,   // image, user area, reserved area, user start
    RBA_CHECKS_AT_END = 1,  // and the reserved area must end with the device
    // Before all others, a reserve that starts at or beyond the device end
    // (its size, the device end minus the start, has wrapped round).
    RBA_CHECKS_START_FIRST = 2,
    // A layout without a user start of its own: image, reserved area and
    // its end with the device only.
    RBA_CHECKS_AT_END_NO_UBA = 1 | 4
};

// Error 553 naming the scheme's file, in this order: with
// RBA_CHECKS_START_FIRST a reserve start at or beyond the device "RBA area
// exceeds device size."; image blocks above the
// device "Image blks exceed device blks"; UBA start at or beyond the device
// "UBA area exceeds device size."; RBA beyond the device "RBA area exceeds
// device size."; with RBA_CHECKS_AT_END an RBA that does not end with the
// device "RBA area is not at the end of the device"; rbaStart <= ubaStart <=
// rbaStart + rbaSize "UBA start block is in RBA area.". Sums are taken wide,
// so a start or size that wraps round 32 bits is caught as lying beyond the
// device. true when the layout passes.
bool RbaLayoutCheck(BadBlockMgr& scheme, u32 rbaStart, u32 rbaSize, u32 ubaStart,
                    RBA_CHECKS_E checks, u16 line);

#endif
