// The spare codes of the reserved-area table pages, computed here from their
// fields by plain long division (no tables, nothing of the module's
// engines), so the tests judge the pages on their own.
#ifndef TESTS_SCHEMES_TABLE_RBA_CODES_H
#define TESTS_SCHEMES_TABLE_RBA_CODES_H

#include <vector>

#include "tests/bbm/CodecReference.h"

namespace rba_test {

// GF(2^14) on x^14 + x^12 + x^11 + x + 1; the binary generator of the roots
// alpha, alpha^3, alpha^5, alpha^7 and their conjugates.
inline const std::vector<u8>& Bch14T4Generator()
{
    static const std::vector<u8> gen = [] {
        const std::vector<u32> g = ref::ConjugateClosureGenerator({14, 0x5803}, {1, 3, 5, 7});
        return std::vector<u8>(g.begin(), g.end());
    }();
    return gen;
}

// 7 parity bytes of a message, the message's bits most significant first,
// the parity highest power first.
inline ref::Bytes Bch14T4Parity(const ref::Bytes& msg)
{
    const std::vector<u8> r = ref::DivideBits(Bch14T4Generator(), ref::BitsOf(msg, true));
    ref::Bytes out(7, 0);
    for (u32 k = 0; k < 56; ++k)
        out[k / 8] |= static_cast<u8>(r[55 - k] << (7 - k % 8));
    return out;
}

// GF(2^10) on x^10 + x^3 + 1 and (x + alpha)(x + alpha^2)..(x + alpha^8).
inline const ref::Field& Gf1024()
{
    static const ref::Field f{10, 0x409};
    return f;
}
inline const std::vector<u32>& Rs10Generator()
{
    static const std::vector<u32> g = [] {
        std::vector<u32> roots;
        for (u32 i = 1; i <= 8; ++i)
            roots.push_back(Gf1024().Alpha(i));
        return ref::ProductOfLinearFactors(Gf1024(), roots);
    }();
    return g;
}

// The 10 code bytes of a 528-byte unit's 512 data bytes and 6 spare bytes:
// symbols from the bytes taken in 16-bit little-endian words, each word's
// high byte first; the eight parity symbols highest power first, as one
// 80-bit string cut into five 16-bit words stored low byte first.
inline ref::Bytes Rs10UnitCode(const u8* unit)
{
    std::vector<u32> msg;
    for (u32 w = 0; w < 259; ++w) {
        msg.push_back(unit[2 * w + 1]);
        msg.push_back(unit[2 * w]);
    }
    // Remainder of msg(x) x^8 mod g(x) by long division.
    const std::vector<u32>& g = Rs10Generator();
    std::vector<u32> r(msg);
    r.resize(msg.size() + 8, 0);
    for (size_t i = 0; i < msg.size(); ++i) {
        const u32 c = r[i];
        if (c == 0)
            continue;
        for (u32 k = 0; k <= 8; ++k)
            r[i + k] ^= Gf1024().Mul(g[8 - k], c);
    }
    std::vector<u8> bits;
    for (size_t i = msg.size(); i < r.size(); ++i)
        for (int b = 9; b >= 0; --b)
            bits.push_back(static_cast<u8>(r[i] >> b & 1u));
    ref::Bytes out(10, 0);
    for (u32 w = 0; w < 5; ++w) {
        u32 v = 0;
        for (u32 b = 0; b < 16; ++b)
            v = v << 1 | bits[16 * w + b];
        out[2 * w] = static_cast<u8>(v);
        out[2 * w + 1] = static_cast<u8>(v >> 8);
    }
    return out;
}

// The inverted 3-byte Hamming code of 512 bytes, from the parities'
// definitions: LP7..LP0, LP15..LP8, CP5..CP0 LP17 LP16, each complemented.
inline ref::Bytes Hamming512Inverted(const ref::Bytes& d)
{
    u32 lp = 0;
    for (u32 k = 0; k < 9; ++k)
        lp |= ref::LP(d, k, 0) << (2 * k) | ref::LP(d, k, 1) << (2 * k + 1);
    const u32 cp = ref::CP(d, {0, 2, 4, 6}) | ref::CP(d, {1, 3, 5, 7}) << 1 |
                   ref::CP(d, {0, 1, 4, 5}) << 2 | ref::CP(d, {2, 3, 6, 7}) << 3 |
                   ref::CP(d, {0, 1, 2, 3}) << 4 | ref::CP(d, {4, 5, 6, 7}) << 5;
    return {static_cast<u8>(~lp), static_cast<u8>(~(lp >> 8)),
            static_cast<u8>(~(cp << 2 | (lp >> 16 & 3u)))};
}

}  // namespace rba_test

#endif
