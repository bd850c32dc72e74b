// "Monahans with InternalECC": the relocation table; the device's on-chip
// ECC codes every block, so the table page's code bytes are left erased.
#include "schemes/soc/MonahansSettings.h"

class BBMgr_Monahans_InternalECC : public MonahansSettings {
    BB_SCHEME(BBMgr_Monahans_InternalECC, MonahansSettings, 0xE6);

public:
    int QueryExpOnChipECCState(int) override { return 15; }

protected:
    void TableSpareCode(u8* page) override { InternalEccSpare(page); }
    bool TableSpareFits() const override { return InternalEccSpareFits(); }
};
