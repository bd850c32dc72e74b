// "Skip BCH24-EC": "Skip Bad Blocks" under the name its target system expects.
#include "bbm/BBMgr_Skip.h"

class BBMgr_Skip_BCH24EC : public BBMgr_Skip {
    BB_SCHEME(BBMgr_Skip_BCH24EC, BBMgr_Skip, 0xFB);
};
