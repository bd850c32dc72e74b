/*
 * Computes the checksums, CRCs and error-correcting codes of several flash file-system layouts,
 * working only on the buffers passed in. The Icera page functions share one walk over the page's
 * fragments and write into the page itself, while the others return a value or fill an output
 * array. The Icera BCH, ZEPFS Reed-Solomon and EFFS CRC engines are built at first use and kept
 * for later calls.
 */
#include "schemes/ftl/FsCodecs.h"

#include <cstring>

#include "bbm/BitReverse.h"
#include "bbm/Crc32.h"
#include "bbm/EccGen.h"
#include "bbm/HammingCore.h"

namespace {

// fn(f, field offset, last) for the page_bytes / 528 fragments in order,
// while the fragment's field of field_bytes fits the page.
template <typename Fn>
void ForEachIceraFragment(u32 main_bytes, u32 page_bytes, u32 field_bytes, Fn fn)
{
    const u32 fragments = page_bytes / 528;
    for (u32 f = 0; f < fragments; ++f) {
        // A 2112-byte page with 2048 main bytes has four fragments, with fields at 2056, 2072,
        // 2088 and 2104. The last fragment, 1584 to 2111, covers the fields of the others, so they
        // must be written first.
        const u32 at = main_bytes + 8 + 16 * f;
        if (at + field_bytes > page_bytes)
            break;
        fn(f, at, f + 1 == fragments);
    }
}

}  // namespace

u32 HiFFSMapChecksum(const u8* sector)
{
    u32 sum = 0;
    // Adds 127 little-endian words modulo 2^32 and leaves out the last four bytes. A blank sector
    // gives 0xFFFFFF81.
    for (u32 i = 0; i < 508; i += 4)
        sum += static_cast<u32>(sector[i]) | static_cast<u32>(sector[i + 1]) << 8 |
               static_cast<u32>(sector[i + 2]) << 16 | static_cast<u32>(sector[i + 3]) << 24;
    return sum;
}

u32 CalculateChecksumI4(const u8* data, int len)
{
    u32 sum = 0;
    // A tail of one to three bytes is not counted.
    for (int i = 0; i + 4 <= len; i += 4)
        sum += static_cast<u32>(data[i + 1]) << 16 | static_cast<u32>(data[i]) << 8 | data[i + 2];
    while (sum > 0xFFFFu)
        sum = (sum & 0xFFFFu) | sum >> 16;
    return ~sum;
}

u32 mphalnand_ECCCalculate(const u8* data, u32 len)
{
    const HammingSums sums = HammingSumsOf(data, len & ~3u);
    const u32 c = sums.column_xor;
    auto bit = [c](u32 k) { return (c >> k) & 1u; };
    // Each data bit enters its own mix of h3..h0: bits 0 to 7 give 13, 7, 12, 10, 6, 9, 5 and 3. A
    // single flipped bit k in byte i therefore changes the result by i << 4 with that value below
    // it, which locates it.
    const u32 h0 = bit(0) ^ bit(1) ^ bit(5) ^ bit(6) ^ bit(7);
    const u32 h1 = bit(1) ^ bit(3) ^ bit(4) ^ bit(7);
    const u32 h2 = bit(0) ^ bit(1) ^ bit(2) ^ bit(4) ^ bit(6);
    const u32 h3 = bit(0) ^ bit(2) ^ bit(3) ^ bit(5);
    return sums.odd_index_xor << 4 | h3 << 3 | h2 << 2 | h1 << 1 | h0;
}

void IceraPageEcc2Byte(u8* page, u32 main_bytes, u32 page_bytes)
{
    ForEachIceraFragment(main_bytes, page_bytes, 2, [page](u32 f, u32 at, bool) {
        // The last fragment contains its own field, so the field is zeroed to make the code
        // independent of what was there. For 528 bytes the result has 14 bits and fits the two
        // bytes.
        page[at] = 0;
        page[at + 1] = 0;
        const u32 ecc = mphalnand_ECCCalculate(page + 528 * f, 528);
        page[at] = static_cast<u8>(ecc);
        page[at + 1] = static_cast<u8>(ecc >> 8);
    });
}

const BchEncoder& IceraBch()
{
    // Four correctable errors over GF(2^13) take 52 parity bits, which fill six and a half of the
    // seven bytes written by Encode.
    static const BchEncoder code(13, 0x25AF, 4);
    return code;
}

int IceraFragmentBch(const u8* data, u32 len, u8 ecc[8])
{
    const BchEncoder& code = IceraBch();
    // A codeword has 8191 bits, leaving 8139 for the message, or 1017 whole bytes, the size of
    // msg. Longer input returns -1 with ecc untouched.
    if (8 * len > code.MaxMessageBits())
        return -1;
    // The stream takes each byte least significant bit first; the engine
    // reads most significant first, so both sides are bit-reversed.
    u8 msg[1017];
    for (u32 i = 0; i < len; ++i)
        msg[i] = BitReverse8(data[i]);
    u8 be[7];
    code.Encode(msg, len, be);
    for (u32 i = 0; i < 7; ++i)
        ecc[i] = BitReverse8(be[i]);
    ecc[7] = 0;
    return 0;
}

int Calculate4bitECC(u8* page, u32 main_bytes, u32 page_bytes)
{
    ForEachIceraFragment(main_bytes, page_bytes, 8, [page](u32 f, u32 at, bool last) {
        // The last message stops at 520 bytes, just before its own field in a 2112-byte page.
        // Neither length can exceed the limit of IceraFragmentBch.
        IceraFragmentBch(page + 528 * f, last ? 520 : 528, page + at);
    });
    return 0;
}

namespace {

const ReflectedCrc32& EffsCrc()
{
    static const ReflectedCrc32 crc(0x84088000u);
    return crc;
}

void PutLe32(u8 out[4], u32 v)
{
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<u8>(v >> (8 * i));
}

}  // namespace

u32 CRC32Helper(u32 crc, u8 byte)
{
    return EffsCrc().Step(crc, byte);
}

void CalculateECC_Page63_CRC32(u8 out[4], const u8* data, u32 len)
{
    // The register starts at 1, and a null pointer yields that start value.
    PutLe32(out, data ? EffsCrc().Update(1u, data, len) : 1u);
}

void CalculateECC_SpareArea(u8 out[4], const u8* data, u32 len)
{
    u32 ecc = 0;
    u32 position = 0xFFFFu;  // bit k is worth 0xFFFF x (k + 1)
    for (u32 i = 0; i < (len & ~3u); ++i) {
        // The position advances for clear bits too. If only bit 0 of byte 1 is set, k is 8 and the
        // result is 9 x 0xFFFF = 0x8FFF7.
        for (u32 b = 0; b < 8; ++b, position += 0xFFFFu) {
            if ((data[i] >> b) & 1u)
                ecc ^= position;
        }
    }
    PutLe32(out, ecc);
}

int ECC_Hamming_3BYTE(const u8* data, u8* ecc, u8 type)
{
    if (type != 1 && type != 2)
        return -1;
    u32 p, q;
    LineParityPair512(data, &p, &q);
    // Exchanging the bytes of each pair moves every bit address a to a ^ 8.
    if (type == 2 && HammingTotalParity(HammingSumsOf(data, 512))) {
        // One XOR is enough: for an even number of set bits the eights cancel, for an odd number a
        // single one remains.
        p ^= 8u;
        q ^= 8u;
    }
    ecc[0] = static_cast<u8>(q);
    ecc[1] = static_cast<u8>(p);
    ecc[2] = static_cast<u8>((p >> 8) << 4 | q >> 8);
    return 0;
}

const ReedSolomon& ZepfsRs()
{
    static const ReedSolomon code(10, 0x409, 0, 6);
    return code;
}

// Reverses the bytes within each group of four, so 01 02 03 04 goes out as 04 03 02 01, and codes
// them in the new order. in and out must not overlap, since the first writes of a group would
// destroy bytes still to be read.
void shm_gen_ecc520(const u8* in, u8* out)
{
    u16 symbols[520];
    for (u32 i = 0; i < 520; i += 4) {
        for (u32 j = 0; j < 4; ++j) {
            out[i + j] = in[i + 3 - j];
            // Bit k of the byte is symbol bit 9 - k.
            symbols[i + j] = static_cast<u16>(BitReverse8(out[i + j]) << 2);
        }
    }
    u16 parity[6];
    ZepfsRs().Encode(symbols, 520, parity);
    // 60 bits, r5 bit 0 first, right-aligned in 8 big-endian bytes.
    u64 stream = 0;
    for (u32 k = 0; k < 6; ++k) {
        for (u32 b = 0; b < 10; ++b)
            stream = stream << 1 | ((parity[k] >> b) & 1u);
    }
    for (u32 i = 0; i < 8; ++i)
        out[520 + i] = static_cast<u8>(stream >> (56 - 8 * i));
}

u32 crc32(u32 crc, const u8* buf, int len)
{
    // Without the test a negative length would turn into a huge unsigned one.
    return len > 0 ? Crc32Ieee().Update(crc, buf, static_cast<u32>(len)) : crc;
}

int CalculateECC(const u8* data, u8* ecc, int m, int n, int k, int t, int dataBytes, int eccBytes)
{
    return nand_calculate_ecc_BRCM_bch(data, ecc, m, n, k, t, dataBytes, eccBytes);
}

void CalculateSpareData(const u8* page, u32 main_bytes, u8* spare)
{
    for (u32 k = 0; 512 * k < main_bytes; ++k) {
        u8 msg[521];
        const u32 have = main_bytes - 512 * k < 512 ? main_bytes - 512 * k : 512;
        // The message is 512 data bytes and nine bytes that stay 0xFF whatever the spare holds. A
        // short last sector is padded the same way. The seven code bytes end each 16-byte spare
        // slice: sector 2 gets 41 to 47.
        std::memset(msg, 0xFF, sizeof msg);
        std::memcpy(msg, page + 512 * k, have);
        nand_calculate_ecc_BRCM_bch(msg, spare + 16 * k + 9, 14, 4224, 4168, 4, 521, 7);
    }
}

void AdiXsrGetECC(const u8* data, u8 ecc[3], u32 word_bytes)
{
    static const u16 kByteWide[3][8] = {
        {HammingLP(5, 1), HammingLP(5, 0), HammingLP(4, 1), HammingLP(4, 0), HammingLP(3, 1),
         HammingLP(3, 0), HammingLP(2, 1), HammingLP(2, 0)},
        {HammingCP({1, 3, 5, 7}), HammingCP({0, 2, 4, 6}), HammingLP(8, 1), HammingLP(8, 0),
         HammingLP(7, 1), HammingLP(7, 0), HammingLP(6, 1), HammingLP(6, 0)},
        {HammingLP(1, 1), HammingLP(1, 0), HammingLP(0, 1), HammingLP(0, 0),
         HammingCP({4, 5, 6, 7}), HammingCP({0, 1, 2, 3}), HammingCP({2, 3, 6, 7}),
         HammingCP({0, 1, 4, 5})},
    };
    static const u16 kWordWide[3][8] = {
        {HammingLP(6, 1), HammingLP(6, 0), HammingLP(5, 1), HammingLP(5, 0), HammingLP(4, 1),
         HammingLP(4, 0), HammingLP(3, 1), HammingLP(3, 0)},
        {HammingCP({2, 3, 6, 7}), HammingCP({0, 1, 4, 5}), HammingCP({1, 3, 5, 7}),
         HammingCP({0, 2, 4, 6}), HammingLP(8, 1), HammingLP(8, 0), HammingLP(7, 1),
         HammingLP(7, 0)},
        {HammingLP(2, 1), HammingLP(2, 0), HammingLP(1, 1), HammingLP(1, 0), HammingLP(0, 1),
         HammingLP(0, 0), HammingCP({4, 5, 6, 7}), HammingCP({0, 1, 2, 3})},
    };
    // Both tables hold the same 24 parities in a different order. Any word_bytes other than 2
    // selects the byte-wide one.
    const u16(*layout)[8] = word_bytes == 2 ? kWordWide : kByteWide;
    const HammingSums sums = HammingSumsOf(data, 512);
    for (int i = 0; i < 3; ++i)
        ecc[i] = static_cast<u8>(~HammingByte(sums, layout[i]));
}
