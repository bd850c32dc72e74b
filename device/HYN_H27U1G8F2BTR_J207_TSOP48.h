// Device definition of the Hynix H27U1G8F2BTR (1 Gbit, 8-bit bus, TSOP48)
// on socket adapter J207, and the function that builds its algorithm.
#ifndef HYN_H27U1G8F2BTR_J207_TSOP48_H
#define HYN_H27U1G8F2BTR_J207_TSOP48_H

#include "DevParms.h"
#include "ZelAlgorithm.h"

extern const char HYN_H27U1G8F2BTR_J207_TSOP48_Name[];
extern DEVPARMS HYN_H27U1G8F2BTR_J207_TSOP48_DevParms;
extern DEVPINS (&HYN_H27U1G8F2BTR_J207_TSOP48_DevPins)[48];
extern DEVSECTORS (&HYN_H27U1G8F2BTR_J207_TSOP48_DevSectors)[1024];
extern StdNandParamsPins HYN_H27U1G8F2BTR_J207_TSOP48_Params;

// Builds the engine for this device in the pool; its algorithm view, or
// null when no engine was built.
ZelAlgorithm* AlgoCreate();

#endif
