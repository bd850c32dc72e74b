/*
 * Reads and writes fields in a page buffer, finds the sectors whose coded bytes they touch and
 * recomputes those sectors' codes. Sector sets travel as 64-bit masks, so a sector numbered 64 or
 * higher is never coded. PageLayoutFits has to pass first, because the routines that write fields
 * and codes check no bounds themselves.
 */
#include "bbm/PageLayout.h"

#include <cstring>

namespace {

// Longest sector input a code takes: 2048 data bytes and their spare.
const u32 kSectorInputMax = 2048 + 64;

// Last byte (exclusive) of a row of fields, 64-bit so nothing wraps.
u64 FieldEnd(const PageField& f)
{
    // Needs count of at least 1, since count - 1 is taken in 32 bits and would wrap;
    // PageLayoutFits skips empty rows before calling. Offset 10, count 3, stride 8 and width 4 end
    // at 10 + 16 + 4 = 30.
    return static_cast<u64>(f.offset) + static_cast<u64>(f.count - 1) * f.stride + f.width;
}

bool Overlaps(u64 a, u64 aEnd, u64 b, u64 bEnd)
{
    return a < bEnd && b < aEnd;
}

}  // namespace

void PageFieldPut(u8* page, const PageField& f, u32 e, u32 value)
{
    u8* p = page + f.offset + e * f.stride;
    for (u32 i = 0; i < f.width; ++i) {
        // At width 4 the first byte gets shift 24 in big-endian order and 0 in little-endian;
        // value bits above the width are dropped.
        const u32 shift = 8 * (f.order == FIELD_BE ? f.width - 1 - i : i);
        p[i] = static_cast<u8>(value >> shift);
    }
}

u32 PageFieldGet(const u8* page, const PageField& f, u32 e)
{
    const u8* p = page + f.offset + e * f.stride;
    u32 v = 0;
    for (u32 i = 0; i < f.width; ++i) {
        const u32 shift = 8 * (f.order == FIELD_BE ? f.width - 1 - i : i);
        v |= static_cast<u32>(p[i]) << shift;
    }
    return v;
}

u64 PageLayoutSectors(const PageLayout& layout)
{
    u64 mask = 0;
    const SectorEccFill* ecc = layout.ecc;
    if (ecc == nullptr)
        return 0;
    for (u32 i = 0; i < layout.field_count; ++i) {
        const PageField& f = layout.fields[i];
        for (u32 e = 0; e < f.count; ++e) {
            const u64 a = static_cast<u64>(f.offset) + static_cast<u64>(e) * f.stride;
            for (u32 k = 0; k < ecc->sectors && k < 64; ++k) {
                const u64 d = ecc->data_off + static_cast<u64>(k) * ecc->data_step;
                const u64 c = ecc->cover_off + static_cast<u64>(k) * ecc->cover_step;
                // Data and covered spare bytes both feed the code, so touching either marks the
                // sector. The code bytes are not tested: a field there does not cause a recompute.
                if (Overlaps(a, a + f.width, d, d + ecc->data_len) ||
                    Overlaps(a, a + f.width, c, c + ecc->cover_len))
                    mask |= u64(1) << k;
            }
        }
    }
    return mask;
}

u64 PageLayoutAllSectors(const PageLayout& layout)
{
    if (layout.ecc == nullptr)
        return 0;
    // Shifting a 64-bit value by 64 is undefined, hence the separate all-ones case; 4 sectors give
    // 0xF.
    return layout.ecc->sectors >= 64 ? ~u64(0) : (u64(1) << layout.ecc->sectors) - 1;
}

bool PageLayoutFits(const PageLayout& layout, u32 bytes, u64 sectors)
{
    for (u32 i = 0; i < layout.field_count; ++i) {
        const PageField& f = layout.fields[i];
        if (f.count == 0)
            continue;
        if (f.width == 0 || f.width > 4 || FieldEnd(f) > bytes)
            return false;
    }
    const SectorEccFill* ecc = layout.ecc;
    if (ecc == nullptr)
        return true;
    if (ecc->encode == nullptr || ecc->data_len + ecc->cover_len > kSectorInputMax)
        return false;
    for (u32 k = 0; k < 64; ++k) {
        if ((sectors >> k & 1) == 0)
            continue;
        // PageLayoutWrite masks its set to existing sectors beforehand, so this rejects only a set
        // passed in directly.
        if (k >= ecc->sectors)
            return false;
        const u64 d = ecc->data_off + static_cast<u64>(k) * ecc->data_step + ecc->data_len;
        const u64 c = ecc->cover_off + static_cast<u64>(k) * ecc->cover_step + ecc->cover_len;
        const u64 x = ecc->code_off + static_cast<u64>(k) * ecc->code_step + ecc->code_len;
        if (d > bytes || c > bytes || x > bytes)
            return false;
    }
    return true;
}

void PageSectorsCode(const SectorEccFill& ecc, u8* page, u64 sectors)
{
    u8 in[kSectorInputMax];
    for (u32 k = 0; k < ecc.sectors && k < 64; ++k) {
        if ((sectors >> k & 1) == 0)
            continue;
        // The encoder takes one contiguous input, so the data and the covered spare bytes are
        // joined here first.
        std::memcpy(in, page + ecc.data_off + k * ecc.data_step, ecc.data_len);
        std::memcpy(in + ecc.data_len, page + ecc.cover_off + k * ecc.cover_step, ecc.cover_len);
        ecc.encode(in, ecc.data_len + ecc.cover_len, page + ecc.code_off + k * ecc.code_step);
    }
}

void PageSwap16(u8* page, u32 n, u32 word_size)
{
    if (word_size != 2)
        return;
    // An odd last byte stays in place. A second swap restores the page, which PAGE_SWAP_AROUND
    // relies on.
    for (u32 i = 0; i + 1 < n; i += 2) {
        const u8 t = page[i];
        page[i] = page[i + 1];
        page[i + 1] = t;
    }
}
