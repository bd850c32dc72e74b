// "Skip with Required Good Blocks": skip placement; the blocks of the
// required-good area must be good on every socket.
#include "platform/Runtime.h"
#include "schemes/skip/ProtectedAreaSkip.h"

class BBMgr_Skip_RGB : public ProtectedAreaSkip {
    BB_SCHEME(BBMgr_Skip_RGB, ProtectedAreaSkip, 0x5E);

protected:
    void ProtectedAreaSet() override
    {
        RequiredSettingGet(m_spec_func_needed_good_blk_start, &m_rgb_start, __LINE__,
                           MISSED_SPECIAL_FEATURE);
        RequiredSettingGet(m_spec_func_needed_good_blk_size, &m_rgb_count, __LINE__,
                           MISSED_SPECIAL_FEATURE);
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  static_cast<int>(m_rgb_start), static_cast<int>(m_rgb_count));
    }
    const MarkCode* ByteMarkCodes(u32& count) const override
    {
        static const MarkCode kCodes[] = {{5, BBMARK_LO8_AND}};
        count = 1;
        return kCodes;
    }
};
