#include "schemes/samsung/GbbmScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/PageLayout.h"
#include "bbm/RbaLayout.h"
#include "platform/Runtime.h"

namespace {
const char* const kUnlockedStart = "Unlocked area: Start block";
const u32 kSector = 512;

// Header page: version 1, the named block, eight zero bytes.
const PageField kHeaderFields[] = {
    {8, 2, FIELD_LE, 1, 0},
    {10, 2, FIELD_LE, 1, 0},
    {12, 4, FIELD_LE, 2, 4},
};
const PageLayout kHeaderPage = {kHeaderFields, 3, nullptr, PAGE_SWAP_NONE};

// EPIA page: ID and size; the information strings follow at byte 8.
const PageField kEpiaFields[] = {
    {0, 4, FIELD_LE, 1, 0},
    {4, 4, FIELD_LE, 1, 0},
};
const PageLayout kEpiaPage = {kEpiaFields, 2, nullptr, PAGE_SWAP_NONE};

const u32 kPartitionVersion = 0x00011000;
}  // namespace

// ---- layout ----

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

bool GbbmScheme::ControlBuffersAlloc(u32 kinds, SocketPageBuffers* sectors)
{
    const char* text = "No memory for the control pages";
    for (u32 k = 0; k < kinds; ++k) {
        if (!m_own[k].Alloc(*this, m_pcb_buf_bytes, __LINE__, text))
            return false;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            m_kind[k][s] = m_own[k][s];
    }
    return m_comp.Alloc(*this, m_pcb_buf_bytes, __LINE__, text) &&
           m_blank.Alloc(*this, m_pcb_buf_bytes, __LINE__, text) &&
           (sectors == nullptr || sectors->Alloc(*this, kSector, __LINE__, text));
}

void GbbmScheme::MapTooSmall(u32 s, bool* none_left)
{
    char line[80];
    std::snprintf(line, sizeof line, "Map table is too small for %d blocks on DUT%d \n",
                  static_cast<int>(m_bad_blk_listed[s]), static_cast<int>(s + 1));
    m_api_p->EvtLogPost(line);
    if (!m_api_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), 0, 1))
        *none_left = true;
}

bool GbbmScheme::PlacedByBase(u32 blk, u32 page, u32 firstSlot, DATA_MODE_E& mode,
                              u8* data[MAX_SOCKET_NUM], ImagePageInfo& img)
{
    if (blk >= NumBlocksProgGet() || page >= m_pages_per_blk) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return true;
    }
    if (blk < firstSlot) {
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
        return true;
    }
    return false;
}

void GbbmScheme::KindFinish(u8* buf, u32 kind, u32 spareKind, u32 lastKind)
{
    if (m_page_size == 512 && !Bus16()) {
        SetSpareAreaValues(buf, Spare(buf), spareKind);
    } else if (m_page_size == 512) {
        Spare(buf)[5] = 0xFE;
        Spare(buf)[21] = 0xFE;
    } else {
        SetSpareAreaValuesLargeDW(Spare(buf), kind, lastKind);
        LargeSpareCode(buf, Spare(buf));
    }
    if (SwapDue())
        PageSwap16(buf, m_pcb_buf_bytes, 2);
}

void GbbmScheme::SmallControlPage(bool upcb, u32 map, u32 page, DATA_MODE_E& mode,
                                  u8* data[MAX_SOCKET_NUM])
{
    const u32 none = 0xFF;
    const u32 head = upcb ? 0 : 2;
    const u32 second = upcb ? none : 1;
    u32 kind = none;
    DATA_MODE_E blankMode = DATA_MODE_PER_DUT;
    if (!Bus16()) {
        kind = page < 2 ? head : page < 4 ? second : map;
    } else {
        kind = page == 0 ? head : page == 1 ? second : page < 4 ? map : none;
        if (page >= 4)
            blankMode = DATA_MODE_GANG;
    }
    if (kind == none) {
        BlankGet(mode, data, blankMode);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        data[s] = Kind(s, kind);
        if (Bus16()) {
            std::memcpy(m_comp[s], Kind(s, kind), m_pcb_buf_bytes);
            std::memcpy(m_comp[s] + kSector, Kind(s, kind), kSector);
            data[s] = m_comp[s];
        }
    }
}

// ---- replacement and translation ----

GbbmScheme::POOL_E GbbmScheme::Pool(u32 b) const
{
    return b < m_UnlockedAreaStartBlk ? POOL_TOP : b < m_usRBAStartNo ? POOL_BOTTOM : POOL_SELF;
}

bool GbbmScheme::InMap(bool unlockedArea, u32 b) const
{
    return unlockedArea ? (b >= m_UnlockedAreaStartBlk && b < m_usRBAStartNo)
                        : b < m_UnlockedAreaStartBlk;
}

bool GbbmScheme::CalculateReplacementBlks()
{
    const u32 top = m_slots == 6 ? 2 : 1;
    const u32 bottom = m_slots - top;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Top slots from the device end down, bottom slots from the RBA start up.
        u32 t = m_dev_blocks;
        for (u32 k = 0; k < top; ++k) {
            --t;
            while (t > m_usRBAStartNo && IsListedBad(s, t))
                --t;
            m_ctl_blk[s][bottom + k] = t;
        }
        --t;
        u32 u = m_usRBAStartNo - 1;
        for (u32 k = 0; k < bottom; ++k) {
            ++u;
            while (u + 1 < m_dev_blocks && IsListedBad(s, u))
                ++u;
            m_ctl_blk[s][k] = u;
        }
        ++u;
        const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
        BadBlkTable* list = m_bad_blk_table[s];
        for (u32 e = 0; e < n; ++e) {
            const u32 b = list[e].blk_num;
            const POOL_E pool = Pool(b);
            if (pool == POOL_TOP) {
                while (t > m_usRBAStartNo && IsListedBad(s, t))
                    --t;
                list[e].replace_blk = t--;
            } else if (pool == POOL_BOTTOM) {
                while (u + 1 < m_dev_blocks && IsListedBad(s, u))
                    ++u;
                list[e].replace_blk = u++;
            } else if (pool == POOL_SELF) {
                list[e].replace_blk = b;
            }
        }
        if (static_cast<u64>(u) >= static_cast<u64>(t) + 2) {
            SchemeError(ERR_LAYOUT, __LINE__, "RBA table overflow");
            return false;
        }
        if (m_slots == 6)
            dbgprintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", static_cast<int>(s),
                      static_cast<int>(m_ctl_blk[s][2]), static_cast<int>(s),
                      static_cast<int>(m_ctl_blk[s][4]));
    }
    return false;
}

void GbbmScheme::BlockNumTranslate(u32 blk, u32 phys[MAX_SOCKET_NUM])
{
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        phys[s] = SocketBlockMap::NO_BLOCK;
    if (blk >= NumBlocksProgGet()) {
        SchemeError(ERR_BLOCK_RANGE, __LINE__, nullptr);
        return;
    }
    if (blk >= m_usUBABlkAmount) {
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            phys[s] = m_ctl_blk[s][blk - m_usUBABlkAmount];
        return;
    }
    u32 p = blk + m_usUBAStartNo;
    if (m_usUBAStartNo <= m_usRBAStartNo && m_usRBAStartNo <= p)
        p += m_usRBABlkAmount;
    if (p >= m_dev_blocks) {
        SchemeError(ERR_GENERAL, __LINE__, "effective block number exceeds device size");
        return;
    }
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        phys[s] = p;
        const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
        for (u32 e = 0; e < n; ++e) {
            if (m_bad_blk_table[s][e].blk_num == p) {
                phys[s] = m_bad_blk_table[s][e].replace_blk;
                break;
            }
        }
    }
}

u32 GbbmScheme::NumWordsProgPerPageGet(u32 blk, u32)
{
    const bool spare = m_spare_area_enabled != 0 || blk >= m_usUBABlkAmount;
    return spare ? m_page_size + m_spare_sz_words : m_page_size;
}

u32 GbbmScheme::NumWordsReadPerPageGet(u32, u32)
{
    return m_spare_area_enabled == 1 ? m_page_size + m_spare_sz_words : m_page_size;
}

bool GbbmScheme::BadBlocksReadNotify()
{
    if (BadBlockMgr::BadBlocksReadNotify())
        return true;
    return PCBBufferGenerate();
}

// ---- pages ----

bool GbbmScheme::SwapDue()
{
    return Bus16() && m_api_p->OptionFlagGet(8) == 0;
}

void GbbmScheme::HeaderPageBuild(u8* buf, const char* sig, u32 blk)
{
    std::memcpy(buf, sig, 8);
    PageLayoutWrite(kHeaderPage, buf, m_mainarea_sz_bytes, 1, [&](u32 f, u32) {
        return f == 0 ? 1u : f == 1 ? (blk & 0xFFFFu) : 0u;
    });
}

void GbbmScheme::PartitionPageBuild(u8* buf, const char* sig, const u32 (*entries)[4], u32 n)
{
    std::memcpy(buf, sig, 8);
    const PageField fields[] = {
        {8, 4, FIELD_LE, 1, 0},
        {12, 4, FIELD_LE, 1, 0},
        {16, 4, FIELD_LE, 4 * n, 4},
    };
    const PageLayout page = {fields, 3, nullptr, PAGE_SWAP_NONE};
    PageLayoutWrite(page, buf, m_mainarea_sz_bytes, 1, [&](u32 f, u32 e) {
        return f == 0 ? kPartitionVersion : f == 1 ? n : entries[e / 4][e % 4];
    });
}

u32 GbbmScheme::MapEntries(u32 s, bool unlockedArea) const
{
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
    u32 k = 0;
    for (u32 e = 0; e < n; ++e) {
        k += InMap(unlockedArea, m_bad_blk_table[s][e].blk_num);
    }
    return k;
}

void GbbmScheme::MapBuild(u8* buf, u32 s, bool unlockedArea, u32 sectors, const u8 header[4])
{
    const u32 n = m_bad_blk_listed[s] <= m_blk_bad_max ? m_bad_blk_listed[s] : m_blk_bad_max;
    const BadBlkTable* list = m_bad_blk_table[s];
    u32 e = 0, written = 0;
    for (u32 k = 0; k < sectors; ++k) {
        u8* sector = buf + k * kSector;
        std::memcpy(sector, header, 4);
        // The entries of this sector, in list order from where the last one stopped.
        u32 pairs[kMapSectorEntries][2];
        u32 m = 0;
        for (; e < n && written < kMapSectorEntries * (k + 1); ++e) {
            const u32 b = list[e].blk_num;
            if (!InMap(unlockedArea, b))
                continue;
            pairs[m][0] = b;
            pairs[m][1] = list[e].replace_blk - m_usRBAStartNo;
            ++m;
            ++written;
        }
        const PageField field = {4, 2, FIELD_LE, 2 * m, 2};
        const PageLayout map = {&field, 1, nullptr, PAGE_SWAP_NONE};
        PageLayoutWrite(map, sector, kSector, 1,
                        [&](u32, u32 i) { return pairs[i / 2][i % 2] & 0xFFFFu; });
    }
}

void GbbmScheme::SetSpareAreaValues(u8* main, u8* spare, u32 kind)
{
    if (kind == 1)
        return;
    EccGen3(main, false);
    if (kind == 0 || kind == 2 || kind == 3) {
        const u32 pn = kind == 0   ? m_usRBAStartNo * m_pages_per_blk
                       : kind == 2 ? (m_dev_blocks - 1) * m_pages_per_blk
                                   : m_usRBAStartNo * m_pages_per_blk + 2;
        const u8 head[11] = {static_cast<u8>(pn),
                             static_cast<u8>(pn >> 8),
                             static_cast<u8>(pn >> 16),
                             0xFE,
                             0xFF,
                             0xFF,
                             ecc_gen[0],
                             ecc_gen[1],
                             ecc_gen[2],
                             0x00,
                             0x00};
        std::memcpy(spare, head, sizeof head);
    } else {
        const u8 head[11] = {0xFE, 0xFF, 0xFF, ecc_gen[0], ecc_gen[1], ecc_gen[2],
                             0x00, 0x00, 0xFF, 0xFF,       0xFF};
        std::memcpy(spare, head, sizeof head);
    }
}

void GbbmScheme::SetSpareAreaValuesLargeDW(u8* spare, u32 kind, u32 lastKind)
{
    if (kind > lastKind) {
        dbgprintf("special_block = %d\n", static_cast<int>(kind));
        SchemeError(ERR_LAYOUT, __LINE__, "Not a special block.");
        return;
    }
    static const u8 kHead[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF};
    std::memcpy(spare, kHead, sizeof kHead);
}

void GbbmScheme::Compose(u8* out, const u8* base, const u8* const sectors[4],
                         const u8* const chunks[4], bool ecc)
{
    if (base != nullptr) {
        const u32 n = m_page_sz_bytes < m_pcb_buf_bytes ? m_page_sz_bytes : m_pcb_buf_bytes;
        std::memcpy(out, base, n);
        if (n < m_pcb_buf_bytes)
            std::memset(out + n, 0xFF, m_pcb_buf_bytes - n);
    } else {
        std::memset(out, 0xFF, m_pcb_buf_bytes);
    }
    for (u32 j = 0; j < 4; ++j) {
        u8* chunk = out + m_mainarea_sz_bytes + 16 * j;
        if (sectors[j] != nullptr)
            std::memcpy(out + j * kSector, sectors[j], kSector);
        if (chunks[j] != nullptr)
            std::memcpy(chunk, chunks[j], 16);
        if (ecc && sectors[j] != nullptr) {
            EccGen3(out + j * kSector, true);
            std::memcpy(chunk + 8, ecc_gen, 3);
        }
    }
}

// ---- GBBM 2 ----

const u8* Gbbm2Scheme::MapHeaderSector()
{
    return m_hdr[0];
}

void Gbbm2Scheme::Initialize()
{
    m_slots = 3;
    if (!PageGeometryCheck(Large2048(), true, true, true,
                           Large2048() ? nullptr : "Under development."))
        return;
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    if (!ControlBuffersAlloc(5, &m_hdr) ||
        !m_extra.Alloc(*this, m_page_sz_bytes > m_pcb_buf_bytes ? m_page_sz_bytes : m_pcb_buf_bytes,
                       __LINE__, "No memory for the control pages"))
        return;
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    std::memcpy(m_hdr[0], kMapHeader, 4);
    if (!LayoutSettingsRba())
        return;
    u32 unused = 0;
    if (!RequiredSettingGet("OS: Start block", &unused, __LINE__) ||
        !RequiredSettingGet("OS: Number of blocks", &unused, __LINE__))
        return;
    UnlockedStartSet(unlocked);
    if (!MoreSettings() || !LayoutCheck())
        return;
    if (SelectsControlBlocks())
        ControlBlocksSelect(m_usUBABlkAmount, 3);
}

bool Gbbm2Scheme::PCBBufferGenerate()
{
    if (CalculateReplacementBlks())
        return true;
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    return EachSocketPages(
        5, kMapSectorEntries, [](u32) { return false; },
        [&](u32 s) {
            HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][1]);
            HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][2]);
            MapBuild(Kind(s, 3), s, true, 1, kMapHeader);
            MapBuild(Kind(s, 4), s, false, 1, kMapHeader);
            for (u32 k = 0; k < 5; ++k) {
                u8* buf = Kind(s, k);
                // Kind 1 is a blank page, spare included.
                if (k != 1) {
                    if (m_page_size == 512) {
                        if (!Bus16() || SmallSpareOn16())
                            SetSpareAreaValues(buf, Spare(buf), k);
                    } else {
                        SetSpareAreaValuesLargeDW(Spare(buf), k, 4);
                    }
                }
                if (SwapDue())
                    PageSwap16(buf, m_pcb_buf_bytes, 2);
            }
        });
}

void Gbbm2Scheme::PerSocket(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], u32 kind)
{
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = Kind(s, kind);
}

void GbbmScheme::BlankGet(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], DATA_MODE_E want)
{
    mode = want;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_blank[0];
}

void Gbbm2Scheme::SmallPlacement(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                 u8* imagePage)
{
    if (slot == 1 || (slot == 0 && (page == 2 || page == 3))) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    if (slot == 2 && (page == 2 || page == 3)) {
        mode = DATA_MODE_GANG;
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
            data[s] = imagePage;
        return;
    }
    const u32 kind = slot == 0 ? (page < 2 ? 0 : 3) : (page < 2 ? 2 : 4);
    PerSocket(mode, data, kind);
}

bool Gbbm2Scheme::PlacedAlready(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                                ImagePageInfo& img, u32* slot)
{
    if (PlacedByBase(blk, page, m_usUBABlkAmount, mode, data, img))
        return true;
    *slot = blk - m_usUBABlkAmount;
    if (m_page_size != 512)
        return false;
    u8* image = nullptr;
    if (*slot == 2 && (page == 2 || page == 3))
        ImagePage(blk, page, img, &image);
    SmallPlacement(*slot, page, mode, data, image);
    return true;
}

void Gbbm2Scheme::ImagePage(u32 blk, u32 page, ImagePageInfo& img, u8** out)
{
    DATA_MODE_E m = DATA_MODE_GANG;
    u8* d[MAX_SOCKET_NUM] = {};
    BadBlockMgr::PageDataGet(blk, page, m, d, img);
    *out = d[0];
}

// ---- GBBM 2.2 ----

void Gbbm22Scheme::Initialize()
{
    m_slots = 6;
    if (!PageGeometryCheck(true, true, true, true, nullptr) || !InitializePartInfo())
        return;
    u32 unlocked = 0;
    if (!LayoutSettingsBegin(&unlocked))
        return;
    // The seven kinds of the four sockets are slices of the host's work space.
    void* space = nullptr;
    const u32 have = m_api_p->WorkSpaceGet(&space);
    if (space == nullptr || have / 28 < m_pcb_buf_bytes) {
        SchemeError(ERR_WORKSPACE, __LINE__, "Work space too small for the control pages");
        return;
    }
    static const u32 kSlice[kKinds] = {0, 1, 4, 2, 3, 6, 5};
    for (u32 k = 0; k < kKinds; ++k)
        for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
            m_kind[k][s] = static_cast<u8*>(space) + (4 * kSlice[k] + s) * m_pcb_buf_bytes;
            std::memset(m_kind[k][s], 0xFF, m_pcb_buf_bytes);
        }
    if (!m_comp.Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages") ||
        !m_blank.Alloc(*this, m_pcb_buf_bytes, __LINE__, "No memory for the control pages"))
        return;
    if (!LayoutSettingsRba())
        return;
    UnlockedStartSet(unlocked);
    if (!RequiredSettingGet("EPIAID", &m_EPIAID, __LINE__) ||
        !RequiredSettingGet("EPIASize", &m_EPIASize, __LINE__))
        return;
    std::memset(m_epia_info, 0xFF, sizeof m_epia_info);
    static const char* const kInf[2] = {"EPIAInf1", "EPIAInf2"};
    for (u32 i = 0; i < 2; ++i) {
        char* text = nullptr;
        if (!m_api_p->SFStringGet(kInf[i], &text) || text == nullptr)
            continue;
        // Up to the string's end; the rest of the field stays 0xFF.
        const size_t n = strnlen(text, 252);
        std::memcpy(m_epia_info + 252 * i, text, n);
    }
    if (!LayoutCheck())
        return;
    ControlBlocksSelect(m_usRBAStartNo, 6);
}

bool Gbbm22Scheme::PCBBufferGenerate()
{
    for (u32 j = 0; j < m_part.count; ++j) {
        m_stage[j][0] = m_part.ID[j];
        m_stage[j][1] = m_part.Attribute[j];
        m_stage[j][2] = m_part.Start[j];
        m_stage[j][3] = m_part.Length[j];
    }
    if (CalculateReplacementBlks())
        return true;
    static const u8 kMapHeader[4] = {0xFE, 0xFC, 0x01, 0x00};
    // Map sectors that fit the page's main area.
    const u32 sectors = m_mainarea_sz_bytes / kSector < 4 ? m_mainarea_sz_bytes / kSector : 4;
    // On pages of one sector, a region beyond one map sector would be lost.
    auto lost = [&](u32 s) {
        return sectors < 2 && (MapEntries(s, true) > kMapSectorEntries ||
                               MapEntries(s, false) > kMapSectorEntries);
    };
    return EachSocketPages(kKinds, 2 * kMapSectorEntries, lost, [&](u32 s) {
        HeaderPageBuild(Kind(s, 0), "ULOCKPCH", m_ctl_blk[s][3]);
        PartitionPageBuild(Kind(s, 1), "XSRPARTI", m_stage, m_part.count);
        HeaderPageBuild(Kind(s, 2), "LOCKPCHD", m_ctl_blk[s][5]);
        MapBuild(Kind(s, 3), s, true, sectors, kMapHeader);
        MapBuild(Kind(s, 4), s, false, sectors, kMapHeader);
        HeaderPageBuild(Kind(s, 5), "ULOCKPCH", m_ctl_blk[s][2]);
        u8* epia = Kind(s, 6);
        PageLayoutWrite(kEpiaPage, epia, m_mainarea_sz_bytes, 1,
                        [&](u32 f, u32) { return f == 0 ? m_EPIAID : m_EPIASize; });
        std::memcpy(epia + 8, m_epia_info, kSector - 8);
        for (u32 k = 0; k < kKinds; ++k)
            KindFinish(Kind(s, k), k, k, kKinds - 1);
    });
}

void Gbbm22Scheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                               ImagePageInfo& img)
{
    if (!PlacedByBase(blk, page, m_usUBABlkAmount, mode, data, img))
        ControlPageGet(blk - m_usUBABlkAmount, page, mode, data);
}

void Gbbm22Scheme::ControlPageGet(u32 slot, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM])
{
    if (slot < 2) {
        BlankGet(mode, data, DATA_MODE_GANG);
        return;
    }
    if (slot == 5) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    const bool narrow = m_page_size == 1024;  // 1024 words on a 16-bit bus
    if (m_page_size == 512) {
        if (slot == 3)
            BlankGet(mode, data, DATA_MODE_PER_DUT);
        else
            SmallControlPage(slot == 2, slot == 2 ? 3 : 4, page, mode, data);
        return;
    }
    if (page >= 2 || (narrow && slot == 3)) {
        BlankGet(mode, data, DATA_MODE_PER_DUT);
        return;
    }
    mode = DATA_MODE_PER_DUT;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s) {
        const u8* sec[4] = {};
        const u8* chk[4] = {};
        auto put = [&](u32 j, u32 kind, u32 sector) {
            sec[j] = Kind(s, kind) + sector * kSector;
            chk[j] = Spare(Kind(s, kind));
        };
        if (page == 0) {
            const u32 head = slot == 2 ? 0 : slot == 3 ? 5 : 2;
            put(0, head, 0);
            put(1, head, 0);
            if (slot == 4) {
                put(2, 1, 0);
                put(3, 1, 0);
            } else if (!narrow) {
                put(2, 6, 0);
                put(3, 6, 0);
            }
        } else {
            const u32 map = slot == 4 ? 4 : 3;
            put(0, map, 0);
            put(1, map, 0);
            put(2, map, 1);
            put(3, map, 1);
        }
        Compose(m_comp[s], nullptr, sec, chk, true);
        data[s] = m_comp[s];
    }
}
