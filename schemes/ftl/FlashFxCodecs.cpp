/*
 * Computes parity bits and Hamming codes and packs them into the byte orders the layouts store.
 * Both InsertParityBit overloads share one template. The other functions come in pairs of steps:
 * one builds a code word, and another picks, inverts or shifts its bits into spare bytes. No state
 * is kept between calls.
 */
#include "schemes/ftl/FlashFxCodecs.h"

#include <cstring>

#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"

namespace {

template <typename T>
bool SetParityBit(T& value, int mode, int bit)
{
    const int width = static_cast<int>(8 * sizeof(T));
    if (bit < 0 || bit >= width)
        return false;
    const u32 mask = 1u << bit;
    // The target bit is cleared before counting, so its old value has no influence: 0111 with bit
    // 0 and mode 1 becomes 0110, two ones, and the bit is set again.
    u32 v = static_cast<u32>(value) & ~mask;
    u32 ones = 0;
    for (u32 x = v; x != 0; x &= x - 1)
        ++ones;
    const bool odd_wanted = mode == 1;
    if ((ones % 2 == 0) == odd_wanted)
        v |= mask;
    value = static_cast<T>(v);
    return true;
}

}  // namespace

bool InsertParityBit(u32& value, int mode, int bit)
{
    return SetParityBit(value, mode, bit);
}

bool InsertParityBit(u16& value, int mode, int bit)
{
    return SetParityBit(value, mode, bit);
}

u32 DclEccGenerate(const u8* data, u32 length)
{
    const HammingSums sums = HammingSumsOf(data, length);
    const u32 total = HammingTotalParity(sums);
    // Bit t of odd_index_xor is the parity of the bytes whose index has bit t set.
    const u32 rows_set = ~sums.odd_index_xor;
    // Each odd byte XORs NOT i into the clear rows.
    const u32 rows_clear = total ? sums.odd_index_xor : ~sums.odd_index_xor;
    static const u8 kColumns[6] = {0x55, 0xAA, 0x33, 0xCC, 0x0F, 0xF0};
    u32 r = 0;
    for (u32 c = 0; c < 6; ++c)
        r |= (HammingColumnParity(sums, kColumns[c]) ^ 1u) << c;
    for (u32 t = 0; t < 13; ++t) {
        r |= ((rows_clear >> t) & 1u) << (6 + 2 * t);
        r |= ((rows_set >> t) & 1u) << (7 + 2 * t);
    }
    return r;
}

void DclSectorEcc(const u8* sector, u8 out[3])
{
    const u32 r = DclEccGenerate(sector, 512);
    // Bits 14-21 are the row pairs t = 4 .. 7, bits 6-13 the pairs t = 0 .. 3.
    out[0] = static_cast<u8>(r >> 14);
    out[1] = static_cast<u8>(r >> 6);
    out[2] = static_cast<u8>(r << 2 | 3u);
}

u32 NANDCalcSwEcc(const u8* sector)
{
    u32 p, p_prime;
    LineParityPair512(sector, &p, &p_prime);
    return p_prime << 12 | p;
}

void SwEccSectorBytes(const u8* sector, u8 out[3])
{
    const u32 r = ~NANDCalcSwEcc(sector);
    out[0] = static_cast<u8>(r);
    out[1] = static_cast<u8>(r >> 8);
    out[2] = static_cast<u8>(r >> 16);
}

void SwEccTagBytes(const u8* spare, u32 t, u8 out[2])
{
    u8 block[512];
    std::memset(block, 0xFF, sizeof block);
    std::memcpy(block, spare, t < sizeof block ? t : sizeof block);
    const u32 r = ~NANDCalcSwEcc(block);
    out[0] = static_cast<u8>(r);
    // Joins bits 12-15 and 16-19, the low eight bits of P'; the cast drops the rest.
    out[1] = static_cast<u8>((r >> 8 & 0xFFu) >> 4 | (r >> 16 & 0xFFu) << 4);
}
