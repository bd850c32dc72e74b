// ProtectedAreaSkip: skip placement with an area of blocks that must hold no
// bad block. A bad block there fails its socket at once and is never listed,
// so nothing is ever placed around it.
#ifndef SCHEMES_SKIP_PROTECTED_AREA_SKIP_H
#define SCHEMES_SKIP_PROTECTED_AREA_SKIP_H

#include "bbm/SchemeKit.h"
#include "schemes/skip/SkipSchemeBase.h"

class ProtectedAreaSkip : public SkipSchemeBase {
public:
    using SkipSchemeBase::SkipSchemeBase;

    void Initialize() override;
    int ReportBadBlock(u16 dutMask, u32 blk) override;
    // The engine reads the marks its own way; the array only records where
    // the target keeps them.
    bool HasSpecialBBmark() override { return false; }
    u16* GetSpecialBBmark() override { return m_bbmark_codes.Codes(); }

    u32 m_rgb_start = 0;
    u32 m_rgb_count = 0;
    SpecialMarkArray m_bbmark_codes;

protected:
    // Sets m_rgb_start and m_rgb_count.
    virtual void ProtectedAreaSet() = 0;
    // The x8 mark codes of the array of m_spare_sz_words entries.
    virtual const MarkCode* ByteMarkCodes(u32& count) const = 0;
};

#endif
