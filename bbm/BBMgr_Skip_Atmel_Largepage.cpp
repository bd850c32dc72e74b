// "Skip with Atmel BBM Largepage" is the plain skip scheme under its own name.
#include "bbm/BBMgr_Skip.h"

BB_SCHEME_ROW(0xB5, BBMgr_Skip::Construct);
