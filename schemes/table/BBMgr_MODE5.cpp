// "Quillaby Mode5 style": the signature table block with "NAND002GMODE5"
// and a two-byte count; the table block joins both selection maps.
#include "schemes/table/SignatureTableSkip.h"

class BBMgr_MODE5 : public SignatureTableSkip {
    BB_SCHEME(BBMgr_MODE5, SignatureTableSkip, 0x48);

protected:
    const char* Signature() const override { return "NAND002GMODE5"; }
    u32 CountBytes() const override { return 2; }
    bool TableSelected() const override { return true; }
};
