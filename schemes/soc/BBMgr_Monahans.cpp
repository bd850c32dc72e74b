// "Monahans BBM": the relocation table with the 6-byte Hamming code of each
// sector in the table page's spare area.
#include "schemes/soc/MonahansSettings.h"

class BBMgr_Monahans : public MonahansSettings {
    BB_SCHEME(BBMgr_Monahans, MonahansSettings, 0x6C);

protected:
    void TableSpareCode(u8* page) override { SixByteSpare(page, SixByteCodeOfBus(), false); }
    bool TableSpareFits() const override { return SixByteSpareFits(); }
};
