#include "bbm/RbaLayout.h"

bool RbaLayoutCheck(BadBlockMgr& scheme, u32 rbaStart, u32 rbaSize, u32 ubaStart, u16 line)
{
    const char* text = nullptr;
    if (scheme.m_img_blocks > scheme.m_dev_blocks)
        text = "Image blks exceed device blks";
    else if (ubaStart >= scheme.m_dev_blocks)
        text = "UBA area exceeds device size.";
    // Summed wide: a size that wraps round 32 bits still lies beyond the device.
    else if (static_cast<u64>(rbaStart) + rbaSize > scheme.m_dev_blocks)
        text = "RBA area exceeds device size.";
    else if (rbaStart <= ubaStart &&
             static_cast<u64>(ubaStart) <= static_cast<u64>(rbaStart) + rbaSize)
        text = "UBA start block is in RBA area.";
    if (text == nullptr)
        return true;
    scheme.SchemeError(ERR_GENERAL, line, text);
    return false;
}
