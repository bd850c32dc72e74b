// The GBBM family's set-up that every member shares: the layout settings
// and their checks, the page geometries, the host's selection of the
// control blocks and the partition list. The replacement of bad blocks and
// the translation are in GbbmRemap.cpp, the control pages in
// GbbmControlPages.cpp, the members' page sets in Gbbm2PageSet.cpp,
// Gbbm22PageSet.cpp and PiaPageSet.cpp.
#include "schemes/samsung/GbbmScheme.h"

#include <cstdio>

#include "bbm/RbaLayout.h"
#include "platform/Runtime.h"

namespace {
const char* const kUnlockedStart = "Unlocked area: Start block";
}  // namespace

bool GbbmScheme::LayoutSettingsBegin(u32* unlocked)
{
    *unlocked = 0;
    if (!RequiredSettingGet(kUnlockedStart, unlocked, __LINE__))
        return false;
    u32 rba = 0;
    if (!RequiredSettingGet(m_spec_func_RBA_size, &rba, __LINE__))
        return false;
    // The lists are sized from the reserve left after the control blocks, so
    // a reserve the device cannot hold is refused before they are made; the
    // layout checks judge its place later.
    if (rba < m_slots) {
        SchemeError(ERR_GENERAL, __LINE__, "RBA area is smaller than the control blocks");
        return false;
    }
    if (rba > m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "RBA area exceeds device size.");
        return false;
    }
    m_blk_bad_max = rba - m_slots;
    BadBlockMgr::Initialize();
    m_pcb_buf_bytes = (m_page_size + m_spare_sz_words) * m_dev_word_size;
    return true;
}

bool GbbmScheme::LayoutSettingsRba()
{
    if (!RequiredSettingGet(m_spec_func_RBA_start, &m_usRBAStartNo, __LINE__) ||
        !RequiredSettingGet(m_spec_func_RBA_size, &m_usRBABlkAmount, __LINE__))
        return false;
    char line[96];
    std::snprintf(line, sizeof line, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
                  static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount));
    m_api_p->EvtLogPost(line);
    if (!RequiredSettingGet(m_spec_func_UBA_start, &m_usUBAStartNo, __LINE__))
        return false;
    std::snprintf(line, sizeof line, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    m_api_p->EvtLogPost(line);
    return true;
}

void GbbmScheme::UnlockedStartSet(u32 unlocked)
{
    m_UnlockedAreaStartBlk = unlocked;
    char line[64];
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(unlocked));
    m_api_p->EvtLogPost(line);
}

bool GbbmScheme::LayoutCheck()
{
    if (!RbaLayoutCheck(*this, m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo, RBA_CHECKS_AT_END,
                        __LINE__))
        return false;
    const char* text = nullptr;
    if (m_UnlockedAreaStartBlk < m_usUBAStartNo)
        text = "Start of second partition is below UBA start";
    else if (m_UnlockedAreaStartBlk >= m_usRBAStartNo)
        text = "Start of second partition overlaps with RBA area";
    else if (m_img_blocks < static_cast<u64>(m_usUBAStartNo) + m_usRBABlkAmount)
        // The image would end before the UBA holds a single block.
        text = "Image blks below UBA start and RBA area";
    if (text != nullptr) {
        SchemeError(ERR_GENERAL, __LINE__, text);
        return false;
    }
    m_usUBABlkAmount = m_img_blocks - m_usUBAStartNo - m_usRBABlkAmount;
    return true;
}

void GbbmScheme::ControlBlocksSelect(u32 first, u32 count)
{
    for (u32 b = first; b < first + count; ++b) {
        m_api_p->BlockSelectSet(1, b, 1);
        m_api_p->BlockSelectSet(0, b, 1);
    }
    m_api_p->BlockSelectCommit();
}

bool GbbmScheme::PageGeometryCheck(bool large8, bool large16, bool small8, bool small16,
                                   const char* largeText)
{
    const u32 words = m_page_size;
    const bool bus16 = m_dev_word_size == 2;
    if (words == 256) {
        SchemeError(ERR_LAYOUT, __LINE__, "Under development.");
        return false;
    }
    if ((words == 512 && (bus16 ? small16 : small8)) || (words == 2048 && !bus16 && large8) ||
        (words == 1024 && bus16 && large16))
        return true;
    if (words == 2048 && largeText != nullptr) {
        SchemeError(ERR_LAYOUT, __LINE__, largeText);
        return false;
    }
    dbgprintf("m_page_size = %d\n", static_cast<int>(words));
    SchemeError(ERR_LAYOUT, __LINE__, "Not defined spare area.");
    return false;
}

bool GbbmScheme::InitializePartInfo()
{
    if (!RequiredSettingGet("NumOfPartEntry", &m_part.count, __LINE__))
        return false;
    // The list and the partition page hold 31 entries.
    if (m_part.count > kPartMax) {
        SchemeError(ERR_GENERAL, __LINE__, "NumOfPartEntry is larger than 31");
        return false;
    }
    for (u32 i = 0; i < m_part.count; ++i) {
        u32* const fields[4] = {&m_part.ID[i], &m_part.Attribute[i], &m_part.Start[i],
                                &m_part.Length[i]};
        static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
        for (u32 f = 0; f < 4; ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "Partition %d %s", static_cast<int>(i + 1), kField[f]);
            if (!RequiredSettingGet(name, fields[f], __LINE__))
                return false;
        }
    }
    return true;
}

void GbbmScheme::PartitionsUntilMissing()
{
    static const char* const kField[4] = {"ID", "Attribute", "Start", "Length"};
    u32 n = 0;
    for (; n < kPartMax; ++n) {
        u32 v[4] = {};
        bool whole = true;
        for (u32 f = 0; f < 4 && whole; ++f) {
            char name[48];
            std::snprintf(name, sizeof name, "Partition %d %s", static_cast<int>(n + 1), kField[f]);
            whole = m_api_p->SFValueGet(name, &v[f]);
        }
        if (!whole)
            break;
        m_part.ID[n] = v[0];
        m_part.Attribute[n] = v[1];
        m_part.Start[n] = v[2];
        m_part.Length[n] = v[3];
    }
    m_part.count = n;
    if (n == kPartMax)
        return;
    char line[160];
    std::snprintf(line, sizeof line, "Partition info number is %d \n", static_cast<int>(n));
    m_api_p->EvtLogPost(line);
    if (n == 0)
        return;
    std::snprintf(line, sizeof line,
                  "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = "
                  "%4X, \n",
                  static_cast<int>(n), m_part.ID[n - 1], m_part.Attribute[n - 1],
                  m_part.Start[n - 1], m_part.Length[n - 1]);
    m_api_p->EvtLogPost(line);
}

bool GbbmScheme::StagingFill(u32 stage[][4], u32 n)
{
    const u32 blockBytes = m_pages_per_blk * m_mainarea_sz_bytes;
    for (u32 j = 0; j < n; ++j) {
        u32 format = 0;
        if (!RequiredSettingGet("Partition Table Format start size", &format, __LINE__))
            return false;
        // Only the page's copy is divided: the settings stay as given for
        // the next power-up.
        const u32 div = format != 0 ? blockBytes : 1;
        stage[j][0] = m_part.ID[j];
        stage[j][1] = m_part.Attribute[j];
        stage[j][2] = m_part.Start[j] / div;
        stage[j][3] = m_part.Length[j] / div;
    }
    return true;
}

void GbbmScheme::PartitionNumFromStarts()
{
    u32 rule = 1;
    for (u32 i = 0; i < m_part.count; ++i)
        rule += m_part.Start[i] != 0;
    m_partition_num = rule < m_part.count ? rule : m_part.count;
    if (rule != m_part.count) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Warning: %d partitions counted from their Start values, %d read; %d written",
                      static_cast<int>(rule), static_cast<int>(m_part.count),
                      static_cast<int>(m_partition_num));
        m_api_p->EvtLogPost(line);
    }
    dbgprintf("m_partition_num = %d\n", static_cast<int>(m_partition_num));
}
