// "Skip_MX31": the i.MX31 boot-block copies. The page is a row of 528-byte
// sectors (512 data bytes, 16 spare bytes); spare bytes 6 to 8 carry the
// Hamming code of the data and bytes 9 and 10 that of spare bytes 0 to 2.
// The copies' first twelve sectors are coded again after the rewrite.
#include "bbm/PageLayout.h"
#include "schemes/soc/ImxBootCopies.h"
#include "schemes/soc/ImxNfcBbt.h"

namespace {
// The boot code's copy area: eight pages of 2112 bytes, the same bytes on
// any other page size.
const u32 kAreaBytes = 16896;
const u32 kCodedSectors = 12;

void SectorCode(const u8* in, u32, u8* code)
{
    ImxSectorCodeWrite(in, in + 512, code);
}
}  // namespace

class BBMgr_Skip_MX31 : public ImxBootCopies {
    BB_SCHEME(BBMgr_Skip_MX31, ImxBootCopies, 0x86);

public:
    void Constructed() override
    {
        ImxBootCopies::Constructed();
        u32 v = 0;
        if (!m_api_p->SFValueGet("Bad Block Marker Offset", &v) || v != 1)
            return;
        if (m_page_size != 2048) {
            SchemeError(ERR_GENERAL, __LINE__, "Invalid setting for \"BB Marker Offset\"");
            return;
        }
        m_bbmark_offset = 48;
    }

    void Initialize() override
    {
        BadBlockMgr::Initialize();
        // Sector n begins a quarter page after sector n - 1.
        const u32 step = m_page_sz_bytes / 4;
        m_code = {kCodedSectors, 0, step, 512, 512, step, 3, 518, step, 5, SectorCode};
        m_layout = {nullptr, 0, &m_code, PAGE_SWAP_NONE};
        // On a large page the twelfth sector would lie past the copy.
        if (!PageLayoutFits(m_layout, kAreaBytes, PageLayoutAllSectors(m_layout))) {
            SchemeError(ERR_LAYOUT, __LINE__, "Unsupported page geometry");
            return;
        }
        BootPagesRead(kAreaBytes, __LINE__);
    }

protected:
    u32 RawOffset(u32 d) const override { return d < 513 ? d : d + 16; }

    // Image blocks below D - B - 4 and the copies in, the rest out.
    void SelectionEdit() override
    {
        const u32 d = m_dev_blocks;
        for (u32 b = 0; b < d; ++b)
            m_api_p->BlockSelectSet(1, b, b + m_blk_bad_max + 4 < d || b + 4 >= d ? 1 : 0);
        m_api_p->BlockSelectCommit();
    }

    void CopyComplete(u32, u8* copy) override
    {
        PageSectorsCode(m_code, copy, PageLayoutAllSectors(m_layout));
    }

private:
    SectorEccFill m_code = {};
    PageLayout m_layout = {};
};
