#include "bbm/ReedSolomon.h"

#include <cstddef>

GaloisField::GaloisField(u32 m, u32 prim_poly)
    : m_bits(m >= 2 && m <= 16 ? m : 0), m_order(m_bits ? (1u << m_bits) - 1 : 0)
{
    if (m_order == 0)
        return;
    m_exp.assign(2u * m_order, 0);
    m_log.assign(m_order + 1u, 0);
    u32 x = 1;
    for (u32 i = 0; i < m_order; ++i) {
        m_exp[i] = static_cast<u16>(x);
        m_exp[i + m_order] = static_cast<u16>(x);
        m_log[x] = i;
        x <<= 1;
        if (x >> m_bits)
            x = (x ^ prim_poly) &
                m_order;  // the mask keeps a malformed polynomial inside the tables
    }
}

ReedSolomon::ReedSolomon(u32 m, u32 prim_poly, u32 first_root, u32 r)
    : m_field(m, prim_poly), m_gen(1, 1)
{
    if (m_field.Order() == 0 || r == 0 || r >= m_field.Order() || r > MAX_PARITY_SYMBOLS)
        return;
    // g *= (x + alpha^(b+j)) for each root; minus is plus in GF(2^m).
    for (u32 j = 0; j < r; ++j) {
        const u16 root = m_field.Exp(first_root + j);
        std::vector<u16> next(m_gen.size() + 1, 0);
        for (std::size_t k = 0; k < m_gen.size(); ++k) {
            next[k + 1] ^= m_gen[k];
            next[k] ^= m_field.Mul(m_gen[k], root);
        }
        m_gen.swap(next);
    }
}

void ReedSolomon::Encode(const u16* msg, u32 len, u16* parity) const
{
    const u32 r = ParitySymbols();
    if (r == 0)
        return;
    // Shift register: s[0] holds the coefficient of x^(r-1).
    u16 s[MAX_PARITY_SYMBOLS] = {};
    const u32 mask = m_field.Order();
    for (u32 i = 0; i < len; ++i) {
        const u16 f = static_cast<u16>((msg[i] & mask) ^ s[0]);
        for (u32 k = 0; k + 1 < r; ++k)
            s[k] = static_cast<u16>(s[k + 1] ^ m_field.Mul(f, m_gen[r - 1 - k]));
        s[r - 1] = m_field.Mul(f, m_gen[0]);
    }
    for (u32 k = 0; k < r; ++k)
        parity[k] = s[k];
}
