// Binary BCH encoders for the spare-area codes that schemes write.
//
// One engine serves every binary BCH code: the field, its primitive
// polynomial and the number of correctable bits give the generator, and the
// callers' packings (byte order, bit order) sit in thin wrappers. Encoders
// only: nothing here corrects data.
#ifndef BBM_BCH_ECC_H
#define BBM_BCH_ECC_H

#include <vector>

#include "nand_types.h"

// Systematic encoder of a shortened binary BCH code over GF(2^m): the parity
// of a message M(x) is M(x) * x^n mod g(x), g the product of the distinct
// minimal polynomials of the 2t consecutive roots alpha^b .. alpha^(b+2t-1),
// n its degree. b is 1 for the narrow-sense codes; b = 0 adds the factor
// x + 1 (an overall parity bit) to the same code.
class BchEncoder {
public:
    enum { MAX_PARITY_BYTES = 32 };

    // prim_poly carries the x^m term (0x201B for x^13 + x^4 + x^3 + x + 1).
    // m from 3 to 16 and the generator's degree within MAX_PARITY_BYTES
    // bytes; otherwise the encoder has no parity bits and Encode writes
    // nothing.
    BchEncoder(u32 m, u32 prim_poly, u32 t, u32 first_root = 1);

    u32 ParityBits() const { return m_deg; }
    u32 ParityBytes() const { return (m_deg + 7) / 8; }
    // Longest message the code length 2^m - 1 leaves room for.
    u32 MaxMessageBits() const { return m_code_bits - m_deg; }
    // Coefficient of x^i of the generator.
    bool GeneratorBit(u32 i) const;

    // The parity of msg[0..len-1] read as one big-endian bit string (bit 7
    // of msg[0] is the highest coefficient) into ecc[0..ParityBytes()-1],
    // big-endian; when the degree is not a multiple of 8 the parity stands
    // left-aligned and the low bits of the last byte are 0.
    void Encode(const u8* msg, u32 len, u8* ecc) const;
    // The same parity a byte per step: the form Encode is checked against.
    void EncodeBytewise(const u8* msg, u32 len, u8* ecc) const;

private:
    enum { MAX_WORDS = MAX_PARITY_BYTES / 4 };
    template <u32 W>
    void EncodeWords(const u8* msg, u32 len, u8* ecc) const;

    u32 m_deg;
    u32 m_code_bits;
    u32 m_words;              // 32-bit words of the register (0: byte steps only)
    std::vector<u8> m_gen;    // coefficient i at index i
    std::vector<u8> m_table;  // 256 rows of ParityBytes(): v(x) * x^N mod g(x) * x^(N-n)
    // Four tables of 256 rows of m_words words: row v of table j is
    // v(x) * x^(N + 8 (3 - j)) mod g(x) * x^(N-n), the register's words high first.
    std::vector<u32> m_wtable;
};

// The code over GF(2^13) on x^13 + x^4 + x^3 + x + 1 with t = 8 (degree 104).
const BchEncoder& Bch13T8();

// 13 parity bytes of a 512-byte sector: the sector as one big-endian 4096-bit
// number, the parity big-endian. Returns 0; -1 without writing ecc when len,
// eccBytes and t are not those of this code (len must be
// (4096 + 8 * eccBytes - 13 * t) / 8, with eccBytes 13 and t 8).
int bch_ecc(const u8* data, int len, u8* ecc, int eccBytes, int t);

// The same code over 512 data bytes and 3 spare bytes (len 515) in the order
// of the paired-block table pages: data bytes swapped in pairs, the three
// spare bytes reversed, each byte least significant bit first; the parity
// little-endian. Returns 0; -1 without writing ecc for another length.
int Ecc_13B_BCH(const u8* src, u8* ecc, int len);

// The code over GF(2^14) on x^14 + x^12 + x^11 + x + 1 with t = 4 (degree
// 56, 7 bytes).
const BchEncoder& Bch14T4();

// That code over 521 bytes (a 512-byte chunk and 9 spare bytes), as one
// big-endian bit string, the 7 parity bytes big-endian. Returns 0; -1
// without writing ecc for any other m, n, k, t or sizes (m 14, n 4224,
// k 4168, t 4, 521 data bytes, 7 ECC bytes).
int nand_calculate_ecc_BRCM_bch(const u8* data, u8* ecc, int m, int n, int k, int t, int dataBytes,
                                int eccBytes);

#endif
