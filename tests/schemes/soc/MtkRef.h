// Reference forms of the MTK codes and spare areas for the tests, written
// bit by bit from their definitions (not from the scheme's code).
#ifndef TESTS_SCHEMES_SOC_MTK_REF_H
#define TESTS_SCHEMES_SOC_MTK_REF_H

#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "nand_types.h"

namespace mtk_ref {

typedef std::vector<u8> Bytes;

// P = XOR of the addresses of the one bits, P' = XOR of their complements.
inline void Parities(const u8* d, u32 len, u32 mask, u32& p, u32& pp)
{
    p = pp = 0;
    for (u32 i = 0; i < len; ++i)
        for (u32 b = 0; b < 8; ++b)
            if (d[i] >> b & 1) {
                p ^= (i * 8 + b) & mask;
                pp ^= ((i * 8 + b) ^ mask) & mask;
            }
}

inline void Ecc4(const u8* d, u8* out)
{
    u32 p, pp;
    Parities(d, 512, 0xFFF, p, pp);
    out[0] = pp & 0xFF;
    out[1] = pp >> 8;
    out[2] = p & 0xFF;
    out[3] = p >> 8;
}

inline void Ecc256(const u8* d, u8* out)
{
    u32 p, pp;
    Parities(d, 256, 0x7FF, p, pp);
    const u32 v = ((~pp & 0x7FF) << 12) | (~p & 0x7FF);
    out[0] = v >> 16;
    out[1] = v >> 8;
    out[2] = v;
}

inline void Ecc8(const u8* d, u8* out)
{
    u32 p, pp;
    Parities(d, 8, 0x7F, p, pp);
    out[0] = ~pp & 0x7F;
    out[1] = ~p & 0x7F;
}

inline void Le32(u8* at, u32 v)
{
    for (int k = 0; k < 4; ++k)
        at[k] = static_cast<u8>(v >> (8 * k));
}

// The boot page's eight block lists: the first of the six u16 `first`, the
// others 0 (a boot partition of two blocks).
inline void BootRecords(Bytes& p, u32 first)
{
    for (u32 k = 0; k < 8; ++k)
        for (u32 j = 0; j < 6; ++j) {
            const u32 v = j == 0 ? first : 0;
            p[64 * k + 50 + 2 * j] = v & 0xFF;
            p[64 * k + 51 + 2 * j] = (v >> 8) & 0xFF;
        }
}

// The space page's checksum: the sum of the 67 u32 words before it.
inline void SpaceChecksum(Bytes& p)
{
    u32 sum = 0;
    for (u32 w = 0; w < 67; ++w)
        sum += p[4 * w] | p[4 * w + 1] << 8 | p[4 * w + 2] << 16 |
               static_cast<u32>(p[4 * w + 3]) << 24;
    Le32(&p[268], sum);
}

inline void FotaHeader(Bytes& p)
{
    std::memcpy(&p[0], "MTK_FOTA_SUPER_BLOCK_HEADER_V01", 31);
}

// List page B: entry e's block value at 16e + 8 (0 past `values`), the
// tags given at 16e + 12, the u32 count at 160.
inline void ListPageB(Bytes& p, const std::vector<u32>& values, u32 count,
                      const std::vector<std::pair<u32, const char*>>& tags)
{
    for (u32 e = 0; e < 10; ++e)
        Le32(&p[16 * e + 8], e < values.size() ? values[e] : 0);
    for (const auto& t : tags)
        std::memcpy(&p[16 * t.first + 12], t.second, 4);
    Le32(&p[160], count);
}

// Space page: the count at 4, the partition entries (start, last, reserve
// end) at 8 + 12n with the 16-byte insert before the eleventh (the values
// given, the rest 0xFF), zeros up to the checksum at 268.
inline void SpacePage(Bytes& p, u32 count, const std::vector<std::array<u32, 3>>& entries,
                      const std::vector<u32>& insert)
{
    Le32(&p[4], count);
    for (u32 b = 8; b < 268; ++b)
        p[b] = 0;
    for (u32 n = 0; n < entries.size(); ++n)
        for (u32 c = 0; c < 3; ++c)
            Le32(&p[(n < 10 ? 8 : 24) + 12 * n + 4 * c], entries[n][c]);
    for (u32 b = 128; b < 144; ++b)
        p[b] = 0xFF;
    for (u32 k = 0; k < insert.size(); ++k)
        Le32(&p[128 + 4 * k], insert[k]);
    SpaceChecksum(p);
}

// The pattern page's value, at 64 and again at 320.
inline void PatternFields(Bytes& p, u32 value)
{
    Le32(&p[64], value);
    Le32(&p[320], value);
}

// Version 1, ordinary form: sector codes at 44 + 4i (four sectors) or 8,
// then the u16 sum of every spare word but the last in the last.
inline void SpareV1(Bytes& pg, u32 main, bool four)
{
    u8* sp = &pg[main];
    const u32 spare = static_cast<u32>(pg.size()) - main;
    for (u32 i = 0; i < (four ? 4u : 1u); ++i)
        Ecc4(&pg[512 * i], sp + (four ? 44 + 4 * i : 8));
    u32 sum = 0;
    for (u32 i = 0; i + 2 < spare; i += 2)
        sum += sp[i] | sp[i + 1] << 8;
    sp[spare - 2] = sum & 0xFF;
    sp[spare - 1] = (sum >> 8) & 0xFF;
}

// Version 1, pattern form: codes of `sectors` sectors at 16i + 8 and the
// value at 4 (four-sector form), or the code at 0 and the value at 12.
inline void SpareV1Pattern(Bytes& pg, u32 main, bool four, u32 sectors, u32 value)
{
    u8* sp = &pg[main];
    if (four) {
        for (u32 i = 0; i < sectors; ++i)
            Ecc4(&pg[512 * i], sp + 16 * i + 8);
        Le32(sp + 4, value);
    } else {
        Ecc4(&pg[0], sp);
        Le32(sp + 12, value);
    }
}

// A mapping-table page: the u16 records (table offset, value), the
// version 1 pattern form without its value (the image's spare bytes 4-7
// stay).
inline void MappingTablePage(Bytes& p, u32 main, const std::vector<std::pair<u32, u32>>& records)
{
    for (const auto& r : records) {
        p[r.first] = r.second & 0xFF;
        p[r.first + 1] = (r.second >> 8) & 0xFF;
    }
    u8 kept[4];
    std::memcpy(kept, &p[main + 4], 4);
    SpareV1Pattern(p, main, true, 4, 0);
    std::memcpy(&p[main + 4], kept, 4);
}

// Version 2: 6 bytes per sector at 16i + 8 for `sectors` sectors; the
// spare-ECC form adds the 2-byte code of spare 16i..16i + 7 at 16i + 14.
inline void SpareV2(Bytes& pg, u32 main, u32 sectors, bool spareEcc)
{
    for (u32 i = 0; i < sectors; ++i) {
        u8* sp = &pg[main + 16 * i];
        Ecc256(&pg[512 * i], sp + 8);
        Ecc256(&pg[512 * i + 256], sp + 11);
        if (spareEcc)
            Ecc8(sp, sp + 14);
    }
}

}  // namespace mtk_ref

#endif
