// Reed-Solomon encoders over GF(2^m) for the sector codes that schemes write.
//
// One engine serves every code: the field (m and its primitive polynomial),
// the first of the consecutive generator roots and their number give the
// generator; how a format cuts its bytes into symbols and packs the parity
// symbols back into bytes sits in its own thin wrapper. Encoders only:
// nothing here corrects data.
#ifndef BBM_REED_SOLOMON_H
#define BBM_REED_SOLOMON_H

#include <vector>

#include "nand_types.h"

// GF(2^m), 2 <= m <= 16, with alpha = x a root of the primitive polynomial.
class GaloisField {
public:
    // prim_poly carries the x^m term (0x409 for x^10 + x^3 + 1). Outside
    // 2..16 the field is empty (Order() 0).
    GaloisField(u32 m, u32 prim_poly);

    u32 Bits() const { return m_bits; }
    // 2^m - 1, the order of alpha.
    u32 Order() const { return m_order; }
    // alpha^i for any i (taken modulo the order).
    u16 Exp(u32 i) const { return m_exp[i % m_order]; }
    // i with alpha^i = a; a must not be 0.
    u32 Log(u16 a) const { return m_log[a]; }
    u16 Mul(u16 a, u16 b) const { return (a == 0 || b == 0) ? 0 : m_exp[m_log[a] + m_log[b]]; }

private:
    u32 m_bits;
    u32 m_order;
    std::vector<u16> m_exp;  // 2 x order entries, so Mul needs no modulo
    std::vector<u32> m_log;
};

// Systematic encoder: the parity of a message m(x) (first symbol the highest
// coefficient) is m(x) * x^r mod g(x), g(x) = (x - alpha^b)(x - alpha^(b+1))
// ... (x - alpha^(b+r-1)).
class ReedSolomon {
public:
    enum { MAX_PARITY_SYMBOLS = 64 };

    // An empty field or r outside 1 .. min(order - 1, MAX_PARITY_SYMBOLS) gives an encoder with no
    // parity symbols, whose Encode writes nothing.
    ReedSolomon(u32 m, u32 prim_poly, u32 first_root, u32 r);

    const GaloisField& Field() const { return m_field; }
    u32 ParitySymbols() const { return static_cast<u32>(m_gen.size()) - 1; }
    // Coefficient of x^i of the monic generator (i = 0 .. r).
    u16 Generator(u32 i) const { return i < m_gen.size() ? m_gen[i] : 0; }

    // parity[0 .. r-1] = the coefficients of x^(r-1) down to x^0. Only the
    // low m bits of each message symbol count.
    void Encode(const u16* msg, u32 len, u16* parity) const;

private:
    GaloisField m_field;
    std::vector<u16> m_gen;  // coefficient i at index i
};

#endif
