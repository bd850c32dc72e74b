// Independent forms of the flash bad-block table's codes and pages for the
// tests: the Reed-Solomon sector code by the register division it is
// described by, and whole table pages in the controller's sector order.
#ifndef TESTS_KIT_FLASH_BBT_REFERENCE_H
#define TESTS_KIT_FLASH_BBT_REFERENCE_H

#include <cstring>
#include <vector>

#include "tests/bbm/CodecReference.h"

namespace table_test {

using ref::Bytes;

// The sector code as its description gives it: dec2gf / gf2dec tables of
// alpha = x over x^9 + x^4 + 1, the generator by the logs of its
// coefficients, a register division and the inverted little-endian packing.
inline Bytes Rs9ByRegisters(const Bytes& sector)
{
    const ref::Field f{9, 0x211};
    u32 dec2gf[512], gf2dec[512] = {};
    for (u32 i = 0; i < 511; ++i) {
        dec2gf[i] = f.Alpha(i);
        gf2dec[dec2gf[i]] = i;
    }
    dec2gf[511] = 1;
    gf2dec[1] = 511;
    const u32 glog[8] = {36, 427, 227, 130, 112, 121, 209, 400};
    std::vector<u32> bits;
    for (size_t k = 0; k < 519; ++k)
        for (u32 n = 0; n < 8; ++n)
            bits.push_back((~sector[k] >> n) & 1u);
    u32 r[8] = {};
    for (u32 j = 0; j < 462; ++j) {
        u32 sym = 0;
        for (u32 n = 0; n < 9 && 9 * j + n < bits.size(); ++n)
            sym |= bits[9 * j + n] << n;
        const u32 fb = sym ^ r[7];
        for (int k = 7; k > 0; --k)
            r[k] = r[k - 1] ^ (fb ? dec2gf[(gf2dec[fb] + glog[k]) % 511] : 0);
        r[0] = fb ? dec2gf[(gf2dec[fb] + glog[0]) % 511] : 0;
    }
    Bytes out(9, 0);
    for (u32 k = 0; k < 8; ++k)
        for (u32 n = 0; n < 9; ++n)
            if ((r[7 - k] >> n) & 1u)
                out[(9 * k + n) / 8] |= static_cast<u8>(1u << ((9 * k + n) % 8));
    for (auto& b : out)
        b = static_cast<u8>(~b);
    return out;
}

// The published two-bit convention: block b's bits at byte b >> 2, shift
// (b & 3) << 1; 00 bad.
inline Bytes TwoBitTable(const std::vector<u32>& bad, u32 bytes)
{
    Bytes t(bytes, 0xFF);
    for (u32 b : bad)
        if ((b >> 2) < bytes)
            t[b >> 2] = static_cast<u8>(t[b >> 2] & ~(3u << ((b & 3) << 1)));
    return t;
}

// The table page of a 2048 + 64-byte device as it lies on the flash: four
// 528-byte sectors, the table from byte 0 on, signature and version at
// 512..516, each sector's code in its last nine bytes.
inline Bytes Rs9TablePage(const std::vector<u32>& bad, u32 blocks, const char* sig)
{
    Bytes page(2112, 0xFF);
    const Bytes t = TwoBitTable(bad, (blocks + 3) / 4);
    for (size_t k = 0; k < t.size(); ++k)
        page[k + (k / 512) * 16] = t[k];
    std::memcpy(&page[512], sig, 4);
    page[516] = 0x01;
    for (u32 i = 0; i < 4; ++i) {
        const Bytes sector(page.begin() + 528 * i, page.begin() + 528 * i + 519);
        const Bytes code = Rs9ByRegisters(sector);
        std::copy(code.begin(), code.end(), page.begin() + 528 * i + 519);
    }
    return page;
}

// The BCH code with m = 13, t = 4 of 512 bytes by long division by the
// published generator, as the 64-bit big-endian number r << 12.
inline Bytes Bch4ByDivision(const u8* data)
{
    const u64 published = 0x1381A10BDA2D8Full;
    std::vector<u8> gen(53);
    for (u32 k = 0; k < 53; ++k)
        gen[k] = static_cast<u8>((published >> k) & 1u);
    const std::vector<u8> r = ref::DivideBits(gen, ref::BitsOf(Bytes(data, data + 512), true));
    u64 v = 0;
    for (u32 k = 0; k < 52; ++k)
        v |= static_cast<u64>(r[k]) << k;
    v <<= 12;
    Bytes out(8);
    for (u32 m = 0; m < 8; ++m)
        out[m] = static_cast<u8>(v >> (56 - 8 * m));
    return out;
}

// The BCH-protected table page of a 2048 + 64-byte device as it lies on the
// flash: four sectors of 512 table bytes and their 8 code bytes, then spare
// bytes 32..63 with the signature at 2104..2107 and the version at 2108.
inline Bytes Bch4TablePage(const std::vector<u32>& bad, u32 blocks, const char* sig, u8 version)
{
    Bytes main(2048, 0xFF);
    const Bytes t = TwoBitTable(bad, (blocks + 3) / 4);
    std::copy(t.begin(), t.end(), main.begin());
    Bytes page(2112, 0xFF);
    for (u32 i = 0; i < 4; ++i) {
        std::copy(main.begin() + 512 * i, main.begin() + 512 * (i + 1), page.begin() + 520 * i);
        const Bytes code = Bch4ByDivision(&main[512 * i]);
        std::copy(code.begin(), code.end(), page.begin() + 520 * i + 512);
    }
    std::memcpy(&page[2104], sig, 4);
    page[2108] = version;
    return page;
}

// Page pg of image block blk as the job fixture's window_make builds it on
// the H27U1G8F2BTR, whatever window is current.
inline Bytes ImagePage(u32 blk, u32 pg)
{
    Bytes p(2112, 0xFF);
    const size_t abs = static_cast<size_t>(blk) * 64 + pg;
    for (u32 k = 0; k < 2048; ++k)
        p[k] = static_cast<u8>(abs * 7 + k * 3 + (k >> 8));
    p[2111] = static_cast<u8>(abs);
    return p;
}

}  // namespace table_test

#endif
