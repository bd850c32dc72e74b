/*
 * Feeds sector bytes as symbols to one shared ten-bit Reed-Solomon code and packs its eight parity
 * symbols into ten bytes. The two packings differ in symbol order and bit order, so their results
 * are not interchangeable.
 */
#include "schemes/table/RbaReedSolomon.h"

#include <cstring>

namespace {
const u32 kSymbols = 518;
const u32 kParity = 8;
}  // namespace

const ReedSolomon& RbaReedSolomon()
{
    static const ReedSolomon code(10, 0x409, 1, kParity);
    return code;
}

void RbaRs10UnitCode(const u8* in, u32 len, u8* code)
{
    // Another length leaves code unwritten.
    if (len != kSymbols)
        return;
    u16 msg[kSymbols];
    for (u32 w = 0; w < kSymbols / 2; ++w) {
        msg[2 * w] = in[2 * w + 1];
        msg[2 * w + 1] = in[2 * w];
    }
    u16 parity[kParity];
    RbaReedSolomon().Encode(msg, kSymbols, parity);
    // 80 bits, parity[0] (the highest power) first, into five words.
    u32 acc = 0, bits = 0, w = 0;
    // Whole words leave as soon as 16 bits are waiting: two symbols make 20 bits, one word goes
    // out and 4 bits stay. After eight symbols nothing remains.
    for (u32 k = 0; k < kParity; ++k) {
        acc = acc << 10 | (parity[k] & 0x3FFu);
        bits += 10;
        while (bits >= 16) {
            const u32 word = acc >> (bits - 16) & 0xFFFFu;
            bits -= 16;
            code[2 * w] = static_cast<u8>(word);
            code[2 * w + 1] = static_cast<u8>(word >> 8);
            ++w;
        }
    }
}

void RbaRs10Code(const u8* data, u8* spare)
{
    u8 in[kSymbols];
    std::memcpy(in, data, 512);
    std::memcpy(in + 512, spare, 6);
    RbaRs10UnitCode(in, kSymbols, spare + 6);
}

void Rs10SectorCodeLsbFirst(const u8* data, u8* code)
{
    u16 msg[512];
    for (u32 k = 0; k < 512; ++k)
        msg[k] = data[k];
    u16 parity[kParity];
    RbaReedSolomon().Encode(msg, 512, parity);
    for (u32 m = 0; m < 10; ++m)
        code[m] = 0;
    for (u32 k = 0; k < kParity; ++k) {
        // Parity arrives highest power first, so the index is reversed to pack c0 first.
        const u32 c = parity[kParity - 1 - k];
        for (u32 b = 0; b < 10; ++b)
            if (c >> b & 1u) {
                const u32 at = 10 * k + b;
                code[at / 8] = static_cast<u8>(code[at / 8] | 1u << (at % 8));
            }
    }
}
