// "Quillaby Mode4 style": the signature table block with "NAND128MMODE4"
// and a one-byte count; the selection maps stay the host's.
#include "schemes/table/SignatureTableSkip.h"

class BBMgr_MODE4 : public SignatureTableSkip {
    BB_SCHEME(BBMgr_MODE4, SignatureTableSkip, 0x35);

protected:
    const char* Signature() const override { return "NAND128MMODE4"; }
    u32 CountBytes() const override { return 1; }
};
