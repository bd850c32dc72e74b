// The control pages the GBBM family writes: their buffers, the header,
// partition and block-map page formats, the spare bytes by page size, the
// composed large pages, the 512-word placement of the control blocks and
// the page hand-out that sends each block to the image or to its slot.
#include "schemes/samsung/GbbmScheme.h"

#include <cstdio>
#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/PageLayout.h"
#include "platform/Runtime.h"

namespace {
const u32 kSector = 512;

// Header page: version 1, the named block, eight zero bytes.
const PageField kHeaderFields[] = {
    {8, 2, FIELD_LE, 1, 0},
    {10, 2, FIELD_LE, 1, 0},
    {12, 4, FIELD_LE, 2, 4},
};
const PageLayout kHeaderPage = {kHeaderFields, 3, nullptr, PAGE_SWAP_NONE};

const u32 kPartitionVersion = 0x00011000;
}  // namespace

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
    if (SocketFailReport(s, line))
        *none_left = true;
}

void GbbmScheme::PageDataGet(u32 blk, u32 page, DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM],
                             ImagePageInfo& img)
{
    if (!PageInRange(blk, page, __LINE__))
        return;
    if (blk < m_usUBABlkAmount)
        BadBlockMgr::PageDataGet(blk, page, mode, data, img);
    else
        ControlPageGet(blk - m_usUBABlkAmount, page, mode, data, img);
    FailedSocketsNoPage(mode, data);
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

void GbbmScheme::BlankGet(DATA_MODE_E& mode, u8* data[MAX_SOCKET_NUM], DATA_MODE_E want)
{
    mode = want;
    for (u32 s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = m_blank[0];
}
