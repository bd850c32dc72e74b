// "Skip with Required Good Blocks": skip placement; the blocks of the
// required-good area must be good on every socket.
#include "platform/Runtime.h"
#include "schemes/skip/ProtectedAreaSkip.h"

namespace {
const char* const kFile = "BBMgr_Skip_RGB";
}

class BBMgr_Skip_RGB : public ProtectedAreaSkip {
public:
    using ProtectedAreaSkip::ProtectedAreaSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_RGB>(p);
    }
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

protected:
    const char* SchemeFile() const override { return kFile; }
    void ProtectedAreaSet() override
    {
        RequiredFeatureGet(m_spec_func_needed_good_blk_start, &m_rgb_start, __LINE__);
        RequiredFeatureGet(m_spec_func_needed_good_blk_size, &m_rgb_count, __LINE__);
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n",
                  static_cast<int>(m_rgb_start), static_cast<int>(m_rgb_count));
    }
    void ByteMarkCodesPlace(u16* codes) override { codes[5] = BBMARK_LO8_AND; }
};

BB_SCHEME_REGISTRATION("Skip with Required Good Blocks", kFile, 0x5E,
                       BBMgr_Skip_RGB::Construct)
