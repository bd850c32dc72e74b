#include "schemes/skip/SkipSectorEcc.h"

#include "bbm/EccGen.h"

namespace {

// Line parity LP(n) and column parity CP(n) out of EccHamming512's bytes.
u32 LineParity(const u8 raw[3], u32 n)
{
    return n < 16 ? (raw[n / 8] >> (n % 8)) & 1u : (raw[2] >> (n - 16)) & 1u;
}
u32 ColumnParity(const u8 raw[3], u32 n)
{
    return (raw[2] >> (n + 2)) & 1u;
}

u8 BitReverse(u8 v)
{
    v = static_cast<u8>((v & 0xF0) >> 4 | (v & 0x0F) << 4);
    v = static_cast<u8>((v & 0xCC) >> 2 | (v & 0x33) << 2);
    v = static_cast<u8>((v & 0xAA) >> 1 | (v & 0x55) << 1);
    return v;
}

u32 Parity8(u32 v)
{
    v ^= v >> 4;
    v ^= v >> 2;
    v ^= v >> 1;
    return v & 1u;
}

}  // namespace

void make_ecc_256word(const u8* sector, u8 out[3])
{
    u8 raw[3];
    EccHamming512(sector, raw);
    u32 v = 0;
    for (u32 j = 0; j < 16; ++j)
        v |= LineParity(raw, j + 2) << j;
    for (u32 c = 0; c < 6; ++c)
        v |= ColumnParity(raw, c) << (16 + c);
    v |= LineParity(raw, 0) << 22;
    v |= LineParity(raw, 1) << 23;
    v = ~v & 0xFFFFFFu;
    out[0] = static_cast<u8>(v);
    out[1] = static_cast<u8>(v >> 8);
    out[2] = static_cast<u8>(v >> 16);
}

u32 tools_calculate_ecc(const u8* data, u32 len)
{
    const u32 index_bits = len == 4 ? 2 : 7;
    u32 x = 0;
    u32 odd[7] = {}, even[7] = {};
    for (u32 i = 0; i < len; ++i) {
        x ^= data[i];
        const u32 p = Parity8(data[i]);
        for (u32 k = 0; k < index_bits; ++k) {
            if (i & (1u << k))
                odd[k] ^= p;
            else
                even[k] ^= p;
        }
    }
    auto bit = [x](u32 j) { return (x >> j) & 1u; };
    const u32 column = (bit(0) ^ bit(2) ^ bit(4) ^ bit(6)) << 7 | (bit(1) ^ bit(3) ^ bit(5) ^ bit(7)) << 6 |
                       (bit(0) ^ bit(1) ^ bit(4) ^ bit(5)) << 5 | (bit(2) ^ bit(3) ^ bit(6) ^ bit(7)) << 4 |
                       (bit(0) ^ bit(1) ^ bit(2) ^ bit(3)) << 3 | (bit(4) ^ bit(5) ^ bit(6) ^ bit(7)) << 2;
    u32 low = 0, high = 0;
    for (u32 k = 0; k < 4; ++k)
        low |= (even[k] << (7 - 2 * k)) | (odd[k] << (6 - 2 * k));
    for (u32 k = 4; k < 7; ++k)
        high |= (even[k] << (7 - 2 * (k - 4))) | (odd[k] << (6 - 2 * (k - 4)));
    return static_cast<u32>(BitReverse(static_cast<u8>(column))) << 16 |
           static_cast<u32>(BitReverse(static_cast<u8>(high))) << 8 | BitReverse(static_cast<u8>(low));
}
