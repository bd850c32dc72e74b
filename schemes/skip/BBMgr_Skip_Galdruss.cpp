// "Skip_Galdruss": skip placement; blocks 0 to 9 must be good on every
// socket. The target keeps its mark at bytes 5, 21, 37 and 53 of the spare
// area (one per 512-byte sector).
#include "platform/Runtime.h"
#include "schemes/skip/ProtectedAreaSkip.h"

namespace {
const char* const kFile = "BBMgr_Skip_Galdruss";
}

class BBMgr_Skip_Galdruss : public ProtectedAreaSkip {
public:
    using ProtectedAreaSkip::ProtectedAreaSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p)
    {
        return ConstructScheme<BBMgr_Skip_Galdruss>(p);
    }
    ~BBMgr_Skip_Galdruss() override { dbgprintf("BBMgr_Skip_Galdruss: dtor\n"); }

protected:
    const char* SchemeFile() const override { return kFile; }
    void ProtectedAreaSet() override
    {
        m_rgb_start = 0;
        m_rgb_count = 10;
    }
    void ByteMarkCodesPlace(u16* codes) override
    {
        for (u32 n = 5; n < 64; n += 16)
            codes[n] = BBMARK_LO8_OR;
    }
};

BB_SCHEME_REGISTRATION("Skip_Galdruss", kFile, 0x58, BBMgr_Skip_Galdruss::Construct)
