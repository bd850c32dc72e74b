/*
 * Fills the reserve, spare-code and force-fill settings that MonahansReloc::Initialize checks
 * next, and picks the six-byte sector code for the bus width.
 */
#include "schemes/soc/MonahansSettings.h"

#include "schemes/soc/MonahansEcc.h"

namespace {
void SixByteX8(const u8* sector, u8* ecc)
{
    ECC_Monahans_6BYTE(sector, ecc, 1);
}
void SixByteX16(const u8* sector, u8* ecc)
{
    ECC_Monahans_6BYTE(sector, ecc, 2);
}
}  // namespace

void MonahansSettings::SettingsRead()
{
    if (!ReserveCountRead("MON: Number of Reserved blocks", __LINE__))
        return;
    u32 v = 0;
    m_update_ecc = m_api_p->SFValueGet("Spare area", &v) && v != 0;
    // Reset so that the previous setting's value cannot leak in. Force-fill needs exactly 1,
    // unlike the spare setting above.
    v = 0;
    m_force_ff =
        m_api_p->SFValueGet("MON: Force filling FF to reserved bad block tables", &v) && v == 1;
    m_api_p->SFValueGet("MON: Next Block of Reserved Area", &m_reserve_top);
}

MonahansSettings::SectorCode MonahansSettings::SixByteCodeOfBus() const
{
    return m_dev_word_size == 2 ? SixByteX16 : SixByteX8;
}
