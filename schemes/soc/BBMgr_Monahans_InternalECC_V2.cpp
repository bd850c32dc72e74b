// "Monahans with InternalECC V2": the relocation table; the first "OMAP ECC
// Block Cnt" blocks carry the software code (the table page its 6-byte
// sector codes), the device's on-chip ECC codes the blocks after them.
#include "schemes/soc/MonahansSettings.h"

class BBMgr_Monahans_InternalECC_V2 : public MonahansSettings {
    BB_SCHEME(BBMgr_Monahans_InternalECC_V2, MonahansSettings, 0xE9);

public:
    void Initialize() override
    {
        u32 v = 1;
        m_api_p->SFValueGet("OMAP ECC Block Cnt", &v);
        m_sw_ecc_blocks = static_cast<s32>(v);
        MonahansSettings::Initialize();
    }
    int QueryExpOnChipECCState(int blk) override { return blk < m_sw_ecc_blocks ? 0 : 15; }

protected:
    void TableSpareCode(u8* page) override
    {
        if (m_sw_ecc_blocks > 0)
            SixByteSpare(page, SixByteCodeOfBus(), false);
        else
            InternalEccSpare(page);
    }
    bool TableSpareFits() const override
    {
        return m_sw_ecc_blocks > 0 ? SixByteSpareFits() : InternalEccSpareFits();
    }

    s32 m_sw_ecc_blocks = 1;
};
