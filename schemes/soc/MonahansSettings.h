// The settings of the "MON:" members of the relocation-table family: the
// reserve's size and top, the table page's spare code and the force-fill
// rule.
#ifndef SCHEMES_SOC_MONAHANS_SETTINGS_H
#define SCHEMES_SOC_MONAHANS_SETTINGS_H

#include "schemes/soc/MonahansReloc.h"

class MonahansSettings : public MonahansReloc {
public:
    using MonahansReloc::MonahansReloc;

protected:
    void SettingsRead() override;
    // ECC_Monahans_6BYTE with the type of this bus (bytes per word).
    typedef void (*SectorCode)(const u8* sector, u8* ecc);
    SectorCode SixByteCodeOfBus() const;
};

#endif
