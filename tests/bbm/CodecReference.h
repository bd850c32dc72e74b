// Slow, definition-level computations that the codec tests check the codecs
// against: field arithmetic, generators rebuilt from their roots, division
// one bit at a time, syndromes, and the Hamming parities by their
// definitions; and the bytes and published vectors the codec tests of
// several folders write.
#ifndef TESTS_BBM_CODEC_REFERENCE_H
#define TESTS_BBM_CODEC_REFERENCE_H

#include <initializer_list>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "nand_types.h"

namespace ref {

using Bytes = std::vector<u8>;

inline Bytes Hex(const std::string& text)
{
    Bytes out;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<u8>(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// A published vector: the input and the parity it gives.
struct Vector {
    const char* name;
    Bytes input;
    Bytes parity;
};

inline Bytes Fill(size_t n, u8 v)
{
    return Bytes(n, v);
}

inline Bytes Ascii(const char* s)
{
    return Bytes(s, s + std::char_traits<char>::length(s));
}

inline Bytes Random(size_t n, u32 seed)
{
    std::mt19937 rng(seed);
    Bytes out(n);
    for (u8& b : out)
        b = static_cast<u8>(rng());
    return out;
}

// GF(2^m) by shift-and-reduce multiplication, no tables.
struct Field {
    u32 m, poly;
    u32 Mul(u32 a, u32 b) const
    {
        u32 r = 0;
        while (b) {
            if (b & 1u)
                r ^= a;
            b >>= 1;
            a <<= 1;
            if (a >> m)
                a ^= poly;
        }
        return r;
    }
    u32 Pow(u32 a, u64 e) const
    {
        u32 r = 1;
        for (; e; e >>= 1, a = Mul(a, a))
            if (e & 1u)
                r = Mul(r, a);
        return r;
    }
    u32 Alpha(u64 e) const { return Pow(2, e); }
    u32 Order() const { return (1u << m) - 1; }
};

// prod (x + a_i) over the given field elements; coefficient i at index i.
inline std::vector<u32> ProductOfLinearFactors(const Field& f, const std::vector<u32>& roots)
{
    std::vector<u32> g(1, 1);
    for (u32 r : roots) {
        std::vector<u32> next(g.size() + 1, 0);
        for (size_t k = 0; k < g.size(); ++k) {
            next[k + 1] ^= g[k];
            next[k] ^= f.Mul(g[k], r);
        }
        g.swap(next);
    }
    return g;
}

// The generator whose roots are the given powers of alpha and all their
// conjugates, coefficients in the field (each 0 or 1 for a binary code);
// coefficient i at index i.
inline std::vector<u32> ConjugateClosureGenerator(const Field& f, const std::vector<u32>& exponents)
{
    std::set<u32> closure;
    for (u32 e : exponents) {
        u32 c = e % f.Order();
        do {
            closure.insert(c);
            c = (2 * c) % f.Order();
        } while (c != e % f.Order());
    }
    std::vector<u32> roots;
    for (u32 e : closure)
        roots.push_back(f.Alpha(e));
    return ProductOfLinearFactors(f, roots);
}

// Remainder of bits(x) * x^n mod g(x), bits taken first = highest degree;
// r[i] = coefficient of x^i.
inline std::vector<u8> DivideBits(const std::vector<u8>& gen, const std::vector<u8>& bits)
{
    const size_t n = gen.size() - 1;
    std::vector<u8> r(n, 0);
    for (u8 in : bits) {
        const u8 fb = static_cast<u8>(r[n - 1] ^ in);
        for (size_t i = n - 1; i > 0; --i)
            r[i] = static_cast<u8>(r[i - 1] ^ (fb & gen[i]));
        r[0] = static_cast<u8>(fb & gen[0]);
    }
    return r;
}

// Bits of bytes, most or least significant bit of each byte first.
inline std::vector<u8> BitsOf(const Bytes& bytes, bool msb_first)
{
    std::vector<u8> bits;
    for (u8 b : bytes)
        for (int k = 0; k < 8; ++k)
            bits.push_back(static_cast<u8>((b >> (msb_first ? 7 - k : k)) & 1u));
    return bits;
}

// c(alpha^e) for a binary polynomial given highest degree first.
inline u32 EvaluateBits(const Field& f, const std::vector<u8>& bits, u32 e)
{
    const u32 x = f.Alpha(e);
    u32 acc = 0;
    for (u8 b : bits)
        acc = f.Mul(acc, x) ^ b;
    return acc;
}

// The Hamming parities by their definitions over a block.
inline u32 LP(const Bytes& d, u32 k, u32 v)
{
    u32 p = 0;
    for (size_t i = 0; i < d.size(); ++i)
        if (((i >> k) & 1u) == v)
            for (int b = 0; b < 8; ++b)
                p ^= (d[i] >> b) & 1u;
    return p;
}
inline u32 CP(const Bytes& d, std::initializer_list<int> positions)
{
    u32 p = 0;
    for (u8 byte : d)
        for (int b : positions)
            p ^= (byte >> b) & 1u;
    return p;
}
inline u32 Parities(const Bytes& d)
{
    u32 p = 0;
    for (u8 byte : d)
        for (int b = 0; b < 8; ++b)
            p ^= (byte >> b) & 1u;
    return p;
}

// The SmartMedia ECC of 256 bytes from its definition: LP(2k) / LP(2k + 1)
// the parity of the bytes whose index has bit k clear / set, CP0..CP5 the
// column parities of bits {0,2,4,6}, {1,3,5,7}, {0,1,4,5}, {2,3,6,7},
// {0..3}, {4..7}; bytes LP7..LP0, LP15..LP8, CP5..CP0 1 1, complemented.
inline Bytes SmartMediaByDefinition(const u8* d)
{
    u32 lp[16] = {};
    u8 all = 0;
    for (u32 i = 0; i < 256; ++i) {
        u32 par = 0;
        for (int b = 0; b < 8; ++b)
            par ^= (d[i] >> b) & 1u;
        for (u32 k = 0; k < 8; ++k)
            lp[2 * k + ((i >> k) & 1u)] ^= par;
        all ^= d[i];
    }
    auto cp = [&](std::initializer_list<int> bits) {
        u32 p = 0;
        for (int b : bits)
            p ^= (all >> b) & 1u;
        return p;
    };
    const u32 c[6] = {cp({0, 2, 4, 6}), cp({1, 3, 5, 7}), cp({0, 1, 4, 5}),
                      cp({2, 3, 6, 7}), cp({0, 1, 2, 3}), cp({4, 5, 6, 7})};
    u32 lo = 0, hi = 0, col = 0;
    for (u32 n = 0; n < 8; ++n) {
        lo |= lp[n] << n;
        hi |= lp[8 + n] << n;
    }
    for (u32 n = 0; n < 6; ++n)
        col |= c[n] << (2 + n);
    return {static_cast<u8>(~lo), static_cast<u8>(~hi), static_cast<u8>(~col | 0x03)};
}

}  // namespace ref

#endif
