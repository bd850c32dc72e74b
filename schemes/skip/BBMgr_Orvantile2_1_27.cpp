// "Orvantile2", later layout: one 398-block copy per language (4 or 5) at
// the device end, and two dynamic regions of four blocks whose address
// tables follow them.
#include <cstdio>

#include "schemes/skip/Orvantile2Layout.h"

namespace {
const char* const kLangCnt = "Orvantile2 - language cnt";
}  // namespace

class BBMgr_Orvantile2_1 : public BBMgr_Orvantile2Layout {
    BB_SCHEME(BBMgr_Orvantile2_1, BBMgr_Orvantile2Layout, 0x41);

protected:
    ORVANTILE2_LAYOUT_HOOKS;

private:
    // First block of the language copies.
    u32 Base() const { return m_dev_blocks - 398 * m_lang_cnt; }
};

bool BBMgr_Orvantile2_1::LayoutPrepare()
{
    if (!RequiredSettingGet(kLangCnt, &m_lang_cnt, __LINE__))
        return false;
    if (m_lang_cnt != 4 && m_lang_cnt != 5) {
        SchemeError(553, __LINE__, "Parameter out of range: Orvantile2 - language cnt ");
        return false;
    }
    // The copies start above the range from block 449.
    if (m_dev_blocks < 398 * m_lang_cnt + 449) {
        SchemeError(552, __LINE__, "Device too small for the Orvantile2 layout");
        return false;
    }
    return true;
}

void BBMgr_Orvantile2_1::WorkSetsBuild(std::vector<WorkSet>& sets, std::vector<Relocation>& moves,
                                       u32& work_blocks) const
{
    sets.push_back({80, 0, 2, 2});
    sets.push_back({81, 1, 3, 2});
    sets.push_back({84, 10, 12, 2});
    sets.push_back({85, 11, 13, 2});
    moves.push_back({0, 1, 8});
    moves.push_back({2, 3, 9});
    for (u32 n = 0; n < m_lang_cnt; ++n)
        CopyGroupAdd(sets, moves, Base() + 398 * n, 20 + 30 * n);
    work_blocks = 20 + 30 * m_lang_cnt;
}

void BBMgr_Orvantile2_1::ConstantSlotsStore(u32 s)
{
    Store_Address_Into_Managment_Block(s, 1, 65);
    Store_Address_Into_Managment_Block(s, 22, 129);
    Store_Address_Into_Managment_Block(s, 24, 385);
    Store_Address_Into_Managment_Block(s, 26, 449);
}

void BBMgr_Orvantile2_1::SlotsCompute(u32 s)
{
    u32* r = m_region_start[s];
    Store_Address_Into_Managment_Block(s, 0, Search_Valid_Block(s, 1));
    r[0] = Search_Valid_Block(s, 65);
    Store_Address_Into_Managment_Block(s, 2, r[0]);
    for (u32 i = 1; i <= 7; ++i) {
        r[i] = Assign_Dynamic_Region(s, i == 1 ? r[0] + 1 : r[i - 1] + 2, 2);
        Store_Address_Into_Managment_Block(s, 1 + 2 * i, r[i]);
        Store_Address_Into_Managment_Block(s, 2 + 2 * i, r[i] + 2);
    }
    r[8] = Assign_Dynamic_Region(s, r[7] + 2, 4);
    Store_Address_Into_Managment_Block(s, 17, r[8]);
    Store_Address_Into_Managment_Block(s, 18, r[8] + 4);
    r[9] = Assign_Dynamic_Region(s, r[8] + 4, 4);
    Store_Address_Into_Managment_Block(s, 19, r[9]);
    Store_Address_Into_Managment_Block(s, 20, r[9] + 4);
    Store_Address_Into_Managment_Block(s, 21, r[9] + 4);
    Store_Address_Into_Managment_Block(s, 23, Search_Valid_Block(s, 129));
    Store_Address_Into_Managment_Block(s, 25, Search_Valid_Block(s, 385));
    CopySlotsCompute(s, Base(), m_lang_cnt);
}

u32 BBMgr_Orvantile2_1::Translate(u32 s, u32 blk) const
{
    const u32* r = m_region_start[s];
    if (blk == 0)
        return SkipIn(s, 0, 0, m_dev_blocks - 1);
    if (blk <= 64)
        return SkipIn(s, blk, 1, 64);
    if (blk == 65)
        return r[0];
    if (blk <= 79)
        return r[(blk - 64) / 2] + (blk % 2 == 1 ? 1 : 0);
    if (blk <= 83)
        return r[8] + (blk - 80);
    if (blk <= 87)
        return r[9] + (blk - 84);
    if (blk <= 128)
        return 128;
    if (blk <= 384)
        return SkipIn(s, blk, 129, 384);
    if (blk <= 448)
        return SkipIn(s, blk, 385, 448);
    if (blk < Base())
        return SkipIn(s, blk, 449, Base() - 1);
    return CopyTranslate(s, blk, Base());
}
