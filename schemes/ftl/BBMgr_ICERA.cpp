// "BBM ICERA": the ICERA header, boot-copy and file-system layout whose
// generated pages carry two bytes of a byte-position code per 528-byte
// fragment.
#include "schemes/ftl/FsCodecs.h"
#include "schemes/ftl/IceraHeaderScheme.h"

class BBMgr_ICERA : public IceraHeaderScheme {
    BB_SCHEME(BBMgr_ICERA, IceraHeaderScheme, 0x98);

protected:
    void EccStage(u8* page) override { IceraPageEcc2Byte(page, m_mainarea_sz_bytes, PageBytes()); }
    u32 HeaderFieldCount() const override { return 4; }
};
