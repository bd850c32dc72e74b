// "Skip with Specail Bad Block Mark": the placement of "Skip Bad Blocks",
// with the factory mark judged on spare words 0 and 5 and a third word that
// the job names. All marked words must disagree for a block to be bad.
#include "platform/Runtime.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {
const char* const kFile = "BBMgr_Skip_BBMark";
const u32 kCodes = 32;  // the last entry always ends the array
}

class BBMgr_Skip_BBMark : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_BBMark>(p);
    }

    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes; }
    ~BBMgr_Skip_BBMark() override;

    u16* m_bbmark_codes = nullptr;

protected:
    const char* SchemeFile() const override { return kFile; }
};

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_bbmark_codes != nullptr)
        return;

    u32 offset = 0;
    u32 masks = 0;
    SFValueGetPrivate("Bad Block Marker Offset", &offset, __LINE__, kFile);
    m_api_p->SFValueGet("Bad Block Mark Masks", &masks);
    // The offset indexes the array; masks choose one of three codes. A value
    // beyond either would leave the marks unread.
    if (offset >= kCodes) {
        SchemeError(553, __LINE__, "Invalid setting for \"Bad Block Marker Offset\"");
        return;
    }
    u16 code = BBMARK_LO8_AND;
    if (m_dev_word_size == 2) {
        static const u16 kMaskCodes[] = {BBMARK_W16_AND, BBMARK_LO8_AND,
                                         BBMARK_HI8_AND};
        if (masks > 2) {
            SchemeError(553, __LINE__, "Invalid setting for \"Bad Block Mark Masks\"");
            return;
        }
        code = kMaskCodes[masks];
    } else if (m_dev_word_size != 1) {
        SchemeError(553, __LINE__, "device data width specified niether 16 nor 8!?");
        return;
    }

    u16* codes = SpecialBBmarkAlloc(m_api_p, kCodes, kCodes * 2, __LINE__, kFile);
    if (codes == nullptr)
        return;
    codes[0] = code;
    codes[5] = code;
    codes[offset] = code;
    // On x16 the words 1 to 4 never carry the mark, whatever the offset.
    if (m_dev_word_size == 2) {
        for (u32 n = 1; n <= 4; ++n)
            codes[n] = BBMARK_SKIP;
    }
    codes[kCodes - 1] = BBMARK_END;
    m_bbmark_codes = codes;
}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark()
{
    dbgprintf("BBMgr_Skip_BBMark: dtor\n");
    if (m_bbmark_codes != nullptr) {
        m_api_p->Free(m_bbmark_codes);
        m_bbmark_codes = nullptr;
    }
}

BB_SCHEME_REGISTRATION("Skip with Specail Bad Block Mark", kFile, 0x3C,
                       BBMgr_Skip_BBMark::Construct)
