// "Sorbanth Navigation large blocks": "Skip Bad Blocks" whose factory mark is
// spare byte 5 alone. x8 devices only.
#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {
const char* const kFile = "BBMgr_Sorbanth_Nav_Skip";
const u32 kCodes = 64;
}

class BBMgr_Sorbanth_Nav_Skip : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Sorbanth_Nav_Skip>(p);
    }

    void Initialize() override
    {
        if (m_bbmark_codes == nullptr) {
            if (m_dev_word_size != 1) {
                SchemeError(553, __LINE__, "device data width specified niether 16 nor 8!?");
                return;
            }
            m_bbmark_codes = SpecialBBmarkAlloc(m_api_p, kCodes, kCodes * 2, __LINE__, kFile);
            if (m_bbmark_codes != nullptr)
                m_bbmark_codes[5] = BBMARK_LO8_AND;
        }
        BadBlockMgr::Initialize();
    }
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes; }
    ~BBMgr_Sorbanth_Nav_Skip() override
    {
        dbgprintf("BBMgr_Sorbanth_Nav_Skip: dtor\n");
        if (m_bbmark_codes != nullptr)
            m_api_p->Free(m_bbmark_codes);
        m_bbmark_codes = nullptr;
    }

    u16* m_bbmark_codes = nullptr;

protected:
    const char* SchemeFile() const override { return kFile; }
};

BB_SCHEME_REGISTRATION("Sorbanth Navigation large blocks", kFile, 0x96,
                       BBMgr_Sorbanth_Nav_Skip::Construct)
