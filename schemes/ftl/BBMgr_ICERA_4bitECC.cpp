// "BBM ICERA 4bit ECC": the ICERA layout whose generated pages carry eight
// bytes of a 4-bit BCH code per fragment; the header page also records the
// last block of the boot area.
#include "schemes/ftl/FsCodecs.h"
#include "schemes/ftl/IceraHeaderScheme.h"

class BBMgr_ICERA_4bitECC : public IceraHeaderScheme {
    BB_SCHEME(BBMgr_ICERA_4bitECC, IceraHeaderScheme, 0xF0);

protected:
    void EccStage(u8* page) override { Calculate4bitECC(page, m_mainarea_sz_bytes, PageBytes()); }
    u32 HeaderFieldCount() const override { return 5; }
};
