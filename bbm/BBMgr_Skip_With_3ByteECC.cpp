// "Skip With 3 ByteECC" is the plain skip scheme under its own name.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_ROW(0x116, BBMgr_Skip::Construct);
