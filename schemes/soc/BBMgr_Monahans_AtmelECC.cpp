// "Monahans with AtmelECC": the relocation table with the SmartMedia code of
// each half sector in the table page's spare area.
#include "schemes/soc/MonahansEcc.h"
#include "schemes/soc/MonahansSettings.h"

class BBMgr_Monahans_AtmelECC : public MonahansSettings {
    BB_SCHEME(BBMgr_Monahans_AtmelECC, MonahansSettings, 0xC9);

protected:
    void SettingsRead() override
    {
        MonahansSettings::SettingsRead();
        u32 v = 0;
        m_ecc_byte_swap = m_api_p->SFValueGet("ECC Byte Swap Enable", &v) && v != 0;
    }
    void TableSpareCode(u8* page) override
    {
        SixByteSpare(page, ECC_Monahans_2_3BByte, m_ecc_byte_swap);
    }
    bool TableSpareFits() const override { return SixByteSpareFits(); }

    bool m_ecc_byte_swap = false;  // on a 16-bit bus the code's bytes stay in order
};
