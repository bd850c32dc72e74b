/*
 * Tests a block area, and optionally a UBA start block, against the device size and reports only
 * the first broken rule through SchemeError.
 */
#include "bbm/RbaLayout.h"

bool RbaLayoutCheck(BadBlockMgr& scheme, u32 rbaStart, u32 rbaSize, u32 ubaStart,
                    RBA_CHECKS_E checks, u16 line)
{
    // Summed in 64 bits so a large start plus size cannot wrap to a small end and pass.
    const u64 rbaEnd = static_cast<u64>(rbaStart) + rbaSize;
    const bool atEnd = (checks & RBA_CHECKS_AT_END) != 0;
    // Setting this bit of checks turns off both tests of ubaStart.
    const bool uba = (checks & 4) == 0;
    const char* text = nullptr;
    // The order decides which text is reported when several rules fail.
    if ((checks & RBA_CHECKS_START_FIRST) != 0 && rbaStart >= scheme.m_dev_blocks)
        text = "RBA area exceeds device size.";
    else if (scheme.m_img_blocks > scheme.m_dev_blocks)
        text = "Image blks exceed device blks";
    else if (uba && ubaStart >= scheme.m_dev_blocks)
        text = "UBA area exceeds device size.";
    else if (rbaEnd > scheme.m_dev_blocks)
        text = "RBA area exceeds device size.";
    else if (atEnd && rbaEnd != scheme.m_dev_blocks)
        text = "RBA area is not at the end of the device";
    else if (uba && rbaStart <= ubaStart && ubaStart <= rbaEnd)
        text = "UBA start block is in RBA area.";
    if (text == nullptr)
        return true;
    scheme.SchemeError(ERR_GENERAL, line, text);
    return false;
}
