// "Skip_Galdruss": skip placement; blocks 0 to 9 must be good on every
// socket. The target keeps its mark at bytes 5, 21, 37 and 53 of the spare
// area (one per 512-byte sector).
#include "schemes/skip/ProtectedAreaSkip.h"

class BBMgr_Skip_Galdruss : public ProtectedAreaSkip {
    BB_SCHEME(BBMgr_Skip_Galdruss, ProtectedAreaSkip, 0x58);

public:
    bool NeedBadBlockMarkPattern() override { return true; }

protected:
    void ProtectedAreaSet() override
    {
        m_rgb_start = 0;
        m_rgb_count = 10;
    }
    const MarkCode* ByteMarkCodes(u32& count) const override
    {
        static const MarkCode kCodes[] = {
            {5, BBMARK_LO8_OR}, {21, BBMARK_LO8_OR}, {37, BBMARK_LO8_OR}, {53, BBMARK_LO8_OR}};
        count = 4;
        return kCodes;
    }
};
