// "Monahans with BCH ECC": the relocation table with the boot ROM's BCH
// check bytes in the table page's spare area.
#include "schemes/soc/MonahansSettings.h"

class BBMgr_Monahans_with_BCH_ECC : public MonahansSettings {
    BB_SCHEME(BBMgr_Monahans_with_BCH_ECC, MonahansSettings, 0xF8);

protected:
    // The boot ROM reads a 16-bit bus's words low byte first.
    void TableSpareCode(u8* page) override { BootRomSpare(page, true); }
    bool TableSpareFits() const override { return BootRomSpareFits(); }
};
