#include "schemes/skip/SkipSchemeBase.h"

#include <cstdio>

void SkipSchemeBase::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    BlockNumTranslate(blk, phys, 0);
}

u32 SkipSchemeBase::NumBlocksProgGet()
{
    const u32 room = m_dev_blocks - m_blk_bad_max;
    return m_img_blocks < room ? m_img_blocks : room;
}

u32 SkipSchemeBase::NumBlocksReadGet()
{
    return NumBlocksProgGet();
}

void SkipSchemeBase::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start)
{
    SkipTranslate(blk, phys, start);
}

void SkipSchemeBase::SkipTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM], u32 start)
{
    SkipRuleApply(blk, phys, start);
    for (int s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (phys[s] >= m_dev_blocks) {
            SchemeError(40, __LINE__, nullptr);
            return;
        }
    }
}

void SkipSchemeBase::SchemeError(u32 code, u16 line, const char* message)
{
    m_api_p->ExceptionThrow(code, line, SchemeFile(), message);
}

void SkipSchemeBase::RequiredFeatureGet(const char* name, u32* value, u16 line)
{
    if (!m_api_p->SFValueGet(name, value)) {
        char text[160];
        std::snprintf(text, sizeof text, "Missed Special Feature '%s'", name);
        SchemeError(553, line, text);
    }
}

void SkipSchemeBase::LargePageRequire(u16 line)
{
    if (m_spare_sz_words != 64)
        SchemeError(553, line, "Only Large page devices supportted by this BBM now");
}

u16* SpecialBBmarkAlloc(FlashProgAPI* api, u32 entries, u32 bytes, u16 line, const char* file)
{
    u16* codes = static_cast<u16*>(api->Malloc(bytes));
    if (codes == nullptr) {
        api->ExceptionThrow(553, line, file, "No memory for the bad block mark array");
        return nullptr;
    }
    for (u32 n = 0; n < entries; ++n)
        codes[n] = BBMARK_SKIP;
    codes[entries - 1] = BBMARK_END;
    return codes;
}
