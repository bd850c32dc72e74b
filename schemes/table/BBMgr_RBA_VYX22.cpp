// "RBAVYX22": the fixed reserved-area layout of a 4096-block device: user
// blocks 0..3951, table blocks 3952 and 3953, table area 3952..3967,
// reserved area 3968 to the device end.
#include "schemes/table/BBMgr_RBA_VYX25.h"

class BBMgrRBAVYX22 : public BBMgrRBAVYX25 {
    BB_SCHEME_OWN_DTOR(BBMgrRBAVYX22, BBMgrRBAVYX25, 0x118);

public:
    void Initialize() override { LayoutInitialize(3968, 3952); }
};
