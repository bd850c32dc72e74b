// "X-Loader Skip": "Generic Multiple Partition" under a second name.
#include "schemes/multipartition/BBMgr_GenericMPF.h"

class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
    BB_SCHEME_OWN_DTOR(BBMgr_XLoader_Skip, BBMgr_GenericMPF, 0x72);
};
