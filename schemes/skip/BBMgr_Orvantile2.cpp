// "Orvantile2", first layout: three copies of a 398-block region from
// device blocks - 1524 on, and a final 330-block area.
#include "schemes/skip/Orvantile2Layout.h"

namespace {
const u32 kCopies = 3;
const u32 kRegions = 8;
}  // namespace

class BBMgr_Orvantile2 : public BBMgr_Orvantile2Layout {
    BB_SCHEME(BBMgr_Orvantile2, BBMgr_Orvantile2Layout, 0x33);

protected:
    ORVANTILE2_LAYOUT_HOOKS;

private:
    // First block of the copies.
    u32 Z() const { return m_dev_blocks - 1524; }
};

bool BBMgr_Orvantile2::LayoutPrepare()
{
    // The copies start above the range from block 513.
    if (m_dev_blocks < 1524 + 513) {
        SchemeError(552, __LINE__, "Device too small for the Orvantile2 layout");
        return false;
    }
    return true;
}

void BBMgr_Orvantile2::WorkSetsBuild(std::vector<WorkSet>& sets, std::vector<Relocation>& moves,
                                     u32& work_blocks) const
{
    for (u32 n = 0; n < kCopies; ++n)
        CopyGroupAdd(sets, moves, Z() + 398 * n, 30 * n);
    const u32 i = static_cast<u32>(sets.size());
    sets.push_back({79, 90, 92, 2});
    sets.push_back({80, 91, 93, 2});
    moves.push_back({i, i + 1, 7});
    work_blocks = 100;
}

void BBMgr_Orvantile2::ConstantSlotsStore(u32 s)
{
    Store_Address_Into_Managment_Block(s, 1, 65);
    Store_Address_Into_Managment_Block(s, 19, 193);
    Store_Address_Into_Managment_Block(s, 21, 449);
    Store_Address_Into_Managment_Block(s, 23, 513);
    Store_Address_Into_Managment_Block(s, 24, m_dev_blocks - 330);
    Store_Address_Into_Managment_Block(s, 25, m_dev_blocks);
}

void BBMgr_Orvantile2::SlotsCompute(u32 s)
{
    u32* r = m_region_start[s];
    Store_Address_Into_Managment_Block(s, 0, Search_Valid_Block(s, 1));
    for (u32 i = 0; i + 1 < kRegions; ++i) {
        r[i] = Assign_Dynamic_Region(s, i == 0 ? 65 : r[i - 1] + 2, 2);
        Store_Address_Into_Managment_Block(s, 2 + 2 * i, r[i]);
        Store_Address_Into_Managment_Block(s, 3 + 2 * i, r[i] + 2);
    }
    r[7] = Assign_Dynamic_Region(s, r[6] + 2, 3);
    Store_Address_Into_Managment_Block(s, 16, r[7]);
    Store_Address_Into_Managment_Block(s, 17, r[7] + 3);
    Store_Address_Into_Managment_Block(s, 18, r[7] + 3);
    Store_Address_Into_Managment_Block(s, 20, Search_Valid_Block(s, 193));
    Store_Address_Into_Managment_Block(s, 22, Search_Valid_Block(s, 449));
    CopySlotsCompute(s, Z(), kCopies);
}

u32 BBMgr_Orvantile2::Translate(u32 s, u32 blk) const
{
    const u32 D = m_dev_blocks;
    const u32* r = m_region_start[s];
    if (blk == 0)
        return SkipIn(s, 0, 0, D - 1);
    if (blk <= 64)
        return SkipIn(s, blk, 1, 64);
    if (blk <= 78)
        return r[(blk - 65) / 2] + (blk % 2 == 0 ? 1 : 0);
    if (blk <= 81)
        return r[7] + (blk - 79);
    if (blk <= 192)
        return 192;
    if (blk <= 448)
        return SkipIn(s, blk, 193, 448);
    if (blk <= 512)
        return SkipIn(s, blk, 449, 512);
    if (blk < Z())
        return SkipIn(s, blk, 513, Z() - 1);
    if (blk < D - 330)
        return CopyTranslate(s, blk, Z());
    return SkipIn(s, blk, D - 330, D - 1);
}
