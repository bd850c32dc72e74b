#include "bbm/EccGen.h"

#include "bbm/HammingCore.h"

u8 ecc_gen[3];

namespace {

constexpr u8 parity8(u8 v)
{
    v ^= static_cast<u8>(v >> 4);
    v ^= static_cast<u8>(v >> 2);
    v ^= static_cast<u8>(v >> 1);
    return v & 1u;
}

struct ColumnTable {
    u8 entries[256];
};

constexpr ColumnTable MakeColumnTable()
{
    ColumnTable t{};
    for (u32 b = 0; b < 256; ++b) {
        const u8 x = static_cast<u8>(b);
        t.entries[b] = static_cast<u8>(
            parity8(x & 0xF0) << 7 | parity8(x & 0x0F) << 6 | parity8(x & 0xCC) << 5 |
            parity8(x & 0x33) << 4 | parity8(x & 0xAA) << 3 | parity8(x & 0x55) << 2 | parity8(x));
    }
    return t;
}

constexpr ColumnTable kColumns = MakeColumnTable();
static_assert(kColumns.entries[1] == 0x55 && kColumns.entries[7] == 0x69,
              "the published table starts 00 55 59 0C 65 30 3C 69");

// Bits 0-8 of v to the even bits 0-16.
u32 SpreadToEvenBits(u32 v)
{
    v = (v | v << 8) & 0x00FF00FFu;
    v = (v | v << 4) & 0x0F0F0F0Fu;
    v = (v | v << 2) & 0x33333333u;
    return (v | v << 1) & 0x55555555u;
}

}  // namespace

const u8* YaffsColumnParityTable()
{
    return kColumns.entries;
}

void EccHamming512(const u8* data, u8 out[3])
{
    // A byte with odd parity flips LP(2k+1) when bit k of its index is set
    // and LP(2k) otherwise, so the odd bytes' indices XORed together give the
    // odd-numbered line parities and the overall parity gives the rest. The
    // column table holds CP5..CP0 in the bits byte 2 keeps them in.
    const HammingSums sums = HammingSumsOf(data, 512);
    const u8 columns = kColumns.entries[sums.column_xor];
    const u32 set = sums.odd_index_xor & 0x1FFu;
    const u32 clear = set ^ ((0u - (columns & 1u)) & 0x1FFu);
    const u32 lp = SpreadToEvenBits(set) << 1 | SpreadToEvenBits(clear);  // bit n = LP(n)
    out[0] = static_cast<u8>(lp);
    out[1] = static_cast<u8>(lp >> 8);
    out[2] = static_cast<u8>((columns & 0xFCu) | (lp >> 16 & 0x3u));
}

void EccGen3(const u8* data, bool inverted) {
    EccHamming512(data, ecc_gen);
    if (inverted) {
        for (u8& b : ecc_gen)
            b = static_cast<u8>(~b);
    }
}

void make_ecc_512(u8* data) {
    EccHamming512(data, ecc_gen);
    // Byte 0 as LP7 LP6 LP5 LP4 LP2 LP3 LP0 LP1.
    const u8 b = ecc_gen[0];
    ecc_gen[0] = static_cast<u8>((b & 0xF0) | ((b & 0x05) << 1) | ((b & 0x0A) >> 1));
}

void EccGen_S(u8* data, u8* out)
{
    EccHamming512(data, out);
    for (int i = 0; i < 3; ++i)
        out[i] = static_cast<u8>(~out[i]);
}

void LineParityPair512(const u8* sector, u32* p, u32* p_prime)
{
    // Complementing every address of an odd number of one bits complements
    // the XOR; of an even number, leaves it.
    const HammingSums sums = HammingSumsOf(sector, 512);
    const u32 a = HammingBitAddressXor(sums) & 0xFFFu;
    *p = a;
    *p_prime = HammingTotalParity(sums) ? a ^ 0xFFFu : a;
}

void EccYaffs256(const u8* data, u8 out[3])
{
    // The table gives each byte's column parities and, in bit 0, whether
    // it flips the line parities of its index.
    HammingSums sums = {0, 0};
    u8 columns = 0;
    for (u32 i = 0; i < 256; ++i) {
        const u8 c = kColumns.entries[data[i]];
        columns ^= c;
        sums.column_xor ^= data[i];
        if (c & 1u)
            sums.odd_index_xor ^= i;
    }
    u32 lp = 0;  // bit n = LP(n)
    for (u32 k = 0; k < 8; ++k) {
        lp |= HammingLineParity(sums, k, 0) << (2 * k);
        lp |= HammingLineParity(sums, k, 1) << (2 * k + 1);
    }
    out[0] = static_cast<u8>(~lp & 0xFF);
    out[1] = static_cast<u8>(~(lp >> 8) & 0xFF);
    out[2] = static_cast<u8>(~columns | 0x03);
}

void SmartMediaEcc21(const u8* data, u8* ecc0, u8* ecc1, u8* ecc2)
{
    u8 out[3];
    EccYaffs256(data, out);
    *ecc0 = out[1];
    *ecc1 = out[0];
    *ecc2 = out[2];
}

void trans_result(u8 a, u8 b, u8* out0, u8* out1)
{
    u32 o0 = 0, o1 = 0;
    for (u32 k = 0; k < 4; ++k) {
        o0 |= ((b >> (7 - k)) & 1u) << (7 - 2 * k) | ((a >> (7 - k)) & 1u) << (6 - 2 * k);
        o1 |= ((b >> (3 - k)) & 1u) << (7 - 2 * k) | ((a >> (3 - k)) & 1u) << (6 - 2 * k);
    }
    *out0 = static_cast<u8>(o0);
    *out1 = static_cast<u8>(o1);
}

void EccGen16Spare(const u8* data, u8 out[16])
{
    u8 odd[256];
    u8 even[256];
    for (u32 w = 0; w < 256; ++w) {
        const u32 word = static_cast<u32>(data[2 * w]) | static_cast<u32>(data[2 * w + 1]) << 8;
        u8 o = 0, e = 0;
        for (u32 n = 0; n < 8; ++n) {
            o |= static_cast<u8>(((word >> (2 * n + 1)) & 1u) << n);
            e |= static_cast<u8>(((word >> (2 * n)) & 1u) << n);
        }
        odd[w] = o;
        even[w] = e;
    }
    for (u32 k = 0; k < 16; ++k)
        out[k] = 0xFF;
    EccYaffs256(odd, out + 8);
    EccYaffs256(even, out + 11);
}
