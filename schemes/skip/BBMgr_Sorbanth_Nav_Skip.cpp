// "Sorbanth Navigation large blocks": "Skip Bad Blocks" whose factory mark is
// spare byte 5 alone. x8 devices only.
#include "bbm/SchemeKit.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {
const u32 kCodes = 64;
}

class BBMgr_Sorbanth_Nav_Skip : public SkipSchemeBase {
    BB_SCHEME(BBMgr_Sorbanth_Nav_Skip, SkipSchemeBase, 0x96);

public:
    void Initialize() override
    {
        if (!m_bbmark_codes.Built()) {
            if (m_dev_word_size != 1) {
                SchemeError(553, __LINE__, "device data width specified niether 16 nor 8!?");
                return;
            }
            static const MarkCode kMark[] = {{5, BBMARK_LO8_AND}};
            m_bbmark_codes.Build(*this, kCodes, kMark, 1, __LINE__);
        }
        BadBlockMgr::Initialize();
    }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }

    SpecialMarkArray m_bbmark_codes;
};
