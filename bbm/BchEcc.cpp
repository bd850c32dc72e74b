#include "bbm/BchEcc.h"

#include <cstring>

#include "bbm/BitReverse.h"

namespace {

// Binary polynomial product; coefficient i at index i.
std::vector<u8> PolyMul(const std::vector<u8>& a, const std::vector<u8>& b)
{
    std::vector<u8> r(a.size() + b.size() - 1, 0);
    for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i])
            continue;
        for (size_t j = 0; j < b.size(); ++j)
            r[i + j] ^= b[j];
    }
    return r;
}

}  // namespace

BchEncoder::BchEncoder(u32 m, u32 prim_poly, u32 t, u32 first_root)
    : m_deg(0), m_code_bits(m >= 3 && m <= 16 ? (1u << m) - 1 : 0), m_words(0)
{
    // Outside the supported sizes the encoder stays empty and encodes nothing.
    if (m_code_bits == 0 || t == 0 || m * t > 8 * MAX_PARITY_BYTES)
        return;
    const u32 q = m_code_bits;
    std::vector<u32> exp(q), log(q + 1, 0);
    u32 x = 1;
    for (u32 i = 0; i < q; ++i) {
        exp[i] = x;
        log[x] = i;
        x <<= 1;
        if (x & (1u << m))
            x ^= prim_poly;
    }
    auto mul = [&](u32 a, u32 b) -> u32 {
        return (a == 0 || b == 0) ? 0 : exp[(log[a] + log[b]) % q];
    };

    // g = product of the minimal polynomials of the roots; each cyclotomic
    // coset enters once.
    std::vector<bool> done(q, false);
    m_gen.assign(1, 1);
    for (u32 i = first_root; i < first_root + 2 * t; ++i) {
        if (done[i % q])
            continue;
        std::vector<u32> minimal(1, 1);  // coefficients in GF(2^m)
        u32 c = i % q;
        do {
            done[c] = true;
            // minimal *= (x + alpha^c)
            std::vector<u32> next(minimal.size() + 1, 0);
            for (size_t k = 0; k < minimal.size(); ++k) {
                next[k + 1] ^= minimal[k];
                next[k] ^= mul(minimal[k], exp[c]);
            }
            minimal.swap(next);
            c = (c * 2) % q;
        } while (c != i % q);
        std::vector<u8> binary(minimal.size());
        for (size_t k = 0; k < minimal.size(); ++k)
            binary[k] = static_cast<u8>(minimal[k] & 1);
        m_gen = PolyMul(m_gen, binary);
    }
    m_deg = static_cast<u32>(m_gen.size() - 1);
    if (m_deg > 8 * MAX_PARITY_BYTES) {
        // Roots other than the narrow-sense ones can need more cosets than
        // m * t bits hold.
        m_deg = 0;
        m_gen.clear();
        return;
    }

    // Byte-wise division: the register is N = 8 * ParityBytes() bits wide
    // and divides by g(x) * x^(N - n), which leaves the parity left-aligned.
    const u32 nbytes = ParityBytes();
    const u32 nbits = 8 * nbytes;
    const u32 shift = nbits - m_deg;
    u8 low[MAX_PARITY_BYTES] = {};  // g(x) * x^shift without its x^N term
    for (u32 i = 0; i < m_deg; ++i) {
        if (m_gen[i]) {
            const u32 bit = i + shift;  // 0 .. N-1, big-endian in the bytes
            low[nbytes - 1 - bit / 8] |= static_cast<u8>(1u << (bit % 8));
        }
    }
    m_table.assign(256u * nbytes, 0);
    for (u32 v = 0; v < 256; ++v) {
        u8 r[MAX_PARITY_BYTES] = {};
        r[0] = static_cast<u8>(v);
        for (int b = 0; b < 8; ++b) {
            const bool top = (r[0] & 0x80) != 0;
            for (u32 k = 0; k < nbytes; ++k)
                r[k] = static_cast<u8>(r[k] << 1 | (k + 1 < nbytes ? r[k + 1] >> 7 : 0));
            if (top) {
                for (u32 k = 0; k < nbytes; ++k)
                    r[k] ^= low[k];
            }
        }
        std::memcpy(&m_table[v * nbytes], r, nbytes);
    }

    // Word-wise division, 32 message bits per step, for registers of four
    // bytes or more: the top word of the register plus the next message word
    // w gives w(x) * x^N mod G, which is the sum of the four bytes of w each
    // shifted to its place, x^N, x^(N+8), ... Each of those comes from the
    // byte table by running the byte steps on with zero input.
    if (nbytes < 4)
        return;
    m_words = (nbytes + 3) / 4;
    m_wtable.assign(4u * 256u * m_words, 0);
    for (u32 v = 0; v < 256; ++v) {
        u8 r[4 * MAX_WORDS] = {};  // v(x) * x^N mod G, then times x^8, ...
        std::memcpy(r, &m_table[v * nbytes], nbytes);
        for (int j = 3; j >= 0; --j) {
            u32* row = &m_wtable[(static_cast<u32>(j) * 256u + v) * m_words];
            for (u32 k = 0; k < m_words; ++k)
                row[k] = static_cast<u32>(r[4 * k]) << 24 | static_cast<u32>(r[4 * k + 1]) << 16 |
                         static_cast<u32>(r[4 * k + 2]) << 8 | r[4 * k + 3];
            // One byte step with input 0: times x^8, mod G.
            const u8* t = &m_table[static_cast<u32>(r[0]) * nbytes];
            for (u32 k = 0; k + 1 < nbytes; ++k)
                r[k] = static_cast<u8>(r[k + 1] ^ t[k]);
            r[nbytes - 1] = t[nbytes - 1];
        }
    }
}

bool BchEncoder::GeneratorBit(u32 i) const
{
    return i < m_gen.size() && m_gen[i] != 0;
}

void BchEncoder::EncodeBytewise(const u8* msg, u32 len, u8* ecc) const
{
    if (m_table.empty())
        return;
    const u32 nbytes = ParityBytes();
    u8 r[MAX_PARITY_BYTES] = {};
    for (u32 i = 0; i < len; ++i) {
        const u8* row = &m_table[static_cast<u32>(r[0] ^ msg[i]) * nbytes];
        for (u32 k = 0; k + 1 < nbytes; ++k)
            r[k] = static_cast<u8>(r[k + 1] ^ row[k]);
        r[nbytes - 1] = row[nbytes - 1];
    }
    std::memcpy(ecc, r, nbytes);
}

// The register is W big-endian words, the parity left-aligned in them and
// the bits past it 0. Whole message words first, then the last bytes one at
// a time (the byte step is the word step of table 3 on one byte).
template <u32 W>
void BchEncoder::EncodeWords(const u8* msg, u32 len, u8* ecc) const
{
    const u32* t0 = &m_wtable[0];
    const u32* t1 = t0 + 256 * W;
    const u32* t2 = t1 + 256 * W;
    const u32* t3 = t2 + 256 * W;
    u32 r[W] = {};
    u32 i = 0;
    for (; i + 4 <= len; i += 4) {
        const u32 w = r[0] ^ (static_cast<u32>(msg[i]) << 24 | static_cast<u32>(msg[i + 1]) << 16 |
                              static_cast<u32>(msg[i + 2]) << 8 | msg[i + 3]);
        const u32* a = t0 + (w >> 24) * W;
        const u32* b = t1 + ((w >> 16) & 0xFF) * W;
        const u32* c = t2 + ((w >> 8) & 0xFF) * W;
        const u32* d = t3 + (w & 0xFF) * W;
        for (u32 k = 0; k + 1 < W; ++k)
            r[k] = r[k + 1] ^ a[k] ^ b[k] ^ c[k] ^ d[k];
        r[W - 1] = a[W - 1] ^ b[W - 1] ^ c[W - 1] ^ d[W - 1];
    }
    for (; i < len; ++i) {
        const u32* d = t3 + ((r[0] >> 24) ^ msg[i]) * W;
        for (u32 k = 0; k + 1 < W; ++k)
            r[k] = (r[k] << 8 | r[k + 1] >> 24) ^ d[k];
        r[W - 1] = (r[W - 1] << 8) ^ d[W - 1];
    }
    const u32 nbytes = ParityBytes();
    for (u32 k = 0; k < nbytes; ++k)
        ecc[k] = static_cast<u8>(r[k / 4] >> (24 - 8 * (k % 4)));
}

void BchEncoder::Encode(const u8* msg, u32 len, u8* ecc) const
{
    switch (m_words) {
    case 1:
        return EncodeWords<1>(msg, len, ecc);
    case 2:
        return EncodeWords<2>(msg, len, ecc);
    case 3:
        return EncodeWords<3>(msg, len, ecc);
    case 4:
        return EncodeWords<4>(msg, len, ecc);
    case 5:
        return EncodeWords<5>(msg, len, ecc);
    case 6:
        return EncodeWords<6>(msg, len, ecc);
    case 7:
        return EncodeWords<7>(msg, len, ecc);
    case 8:
        return EncodeWords<8>(msg, len, ecc);
    default:
        return EncodeBytewise(msg, len, ecc);
    }
}

const BchEncoder& Bch13T8()
{
    static const BchEncoder code(13, 0x201B, 8);
    return code;
}

int bch_ecc(const u8* data, int len, u8* ecc, int eccBytes, int t)
{
    // Only the t = 8 code with its 13 bytes exists; another eccBytes or t
    // would ask for a code this encoder does not compute.
    if (eccBytes != 13 || t != 8 || len != (4096 + 8 * eccBytes - 13 * t) / 8)
        return -1;
    Bch13T8().Encode(data, static_cast<u32>(len), ecc);
    return 0;
}

int Ecc_13B_BCH(const u8* src, u8* ecc, int len)
{
    if (len != 515)
        return -1;
    u8 msg[515];
    for (int i = 0; i < 512; i += 2) {
        msg[i] = BitReverse8(src[i + 1]);
        msg[i + 1] = BitReverse8(src[i]);
    }
    for (int i = 0; i < 3; ++i)
        msg[512 + i] = BitReverse8(src[514 - i]);
    u8 be[13];
    Bch13T8().Encode(msg, sizeof msg, be);
    for (int i = 0; i < 13; ++i)
        ecc[i] = be[12 - i];
    return 0;
}

const BchEncoder& Bch14T4()
{
    static const BchEncoder code(14, 0x5803, 4);
    return code;
}

int nand_calculate_ecc_BRCM_bch(const u8* data, u8* ecc, int m, int n, int k, int t, int dataBytes,
                                int eccBytes)
{
    if (m != 14 || n != 4224 || k != 4168 || t != 4 || dataBytes != 521 || eccBytes != 7)
        return -1;
    Bch14T4().Encode(data, static_cast<u32>(dataBytes), ecc);
    return 0;
}
