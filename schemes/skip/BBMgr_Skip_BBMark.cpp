// "Skip with Specail Bad Block Mark": the placement of "Skip Bad Blocks",
// with the factory mark judged on spare words 0 and 5 and a third word that
// the job names. All marked words must disagree for a block to be bad.
#include "bbm/SchemeKit.h"
#include "schemes/skip/SkipSchemeBase.h"

namespace {
const u32 kCodes = 32;  // the last entry always ends the array
}

class BBMgr_Skip_BBMark : public SkipSchemeBase {
    BB_SCHEME(BBMgr_Skip_BBMark, SkipSchemeBase, 0x3C);

public:
    void Initialize() override;
    bool HasSpecialBBmark() override { return true; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }

    SpecialMarkArray m_bbmark_codes;
};

void BBMgr_Skip_BBMark::Initialize()
{
    BadBlockMgr::Initialize();
    if (m_bbmark_codes.Built())
        return;

    u32 offset = 0;
    u32 masks = 0;
    RequiredSettingGet("Bad Block Marker Offset", &offset, __LINE__);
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

    // On x16 the words 1 to 4 never carry the mark, whatever the offset;
    // the last word always ends the array.
    const bool x16 = m_dev_word_size == 2;
    const MarkCode table[] = {{0, code},
                              {5, code},
                              {offset, x16 && offset >= 1 && offset <= 4 ? u16(BBMARK_SKIP) : code},
                              {kCodes - 1, BBMARK_END}};
    m_bbmark_codes.Build(*this, kCodes, table, 4, __LINE__);
}
