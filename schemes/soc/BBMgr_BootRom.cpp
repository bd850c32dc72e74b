// "Boot Rom": the relocation table for a boot ROM that checks the table page
// with its BCH code; the reserve is set by the "RBA area" settings and its
// replacements may be counted upward from its first block.
#include "schemes/soc/MonahansReloc.h"

class BBMgr_BootRom : public MonahansReloc {
    BB_SCHEME(BBMgr_BootRom, MonahansReloc, 0xE1);

public:
    void Constructed() override
    {
        MonahansReloc::Constructed();
        m_reserved_blks = 2 * m_dev_blocks / 100;
        m_update_ecc = true;
    }

protected:
    void SettingsRead() override
    {
        if (!ReserveCountRead(m_spec_func_RBA_size, __LINE__))
            return;
        u32 v = 0;
        if (m_api_p->SFValueGet("Reserved block direction", &v))
            m_reserve_down = v == 1;
        // A start whose reserve would run past the device leaves the reserve
        // at the device's top.
        u32 start = 0;
        if (m_api_p->SFValueGet(m_spec_func_RBA_start, &start) &&
            static_cast<u64>(start) + m_reserved_blks < m_dev_blocks)
            m_reserve_top = start + m_reserved_blks;
    }
    // Computed over the page as the bus carries it.
    void TableSpareCode(u8* page) override { BootRomSpare(page, false); }
    bool TableSpareFits() const override { return BootRomSpareFits(); }
    bool OddWidthIsError() const override { return true; }
};
